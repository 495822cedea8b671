#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace FittedImage {

// `size` fitted into `box` with its aspect kept; a size that already fits is kept (never enlarged).
QSize fit(QSize size, QSize box);

// The picture of the file at `path`, turned upright as its metadata says and fitted into `box`.
// The reader decodes it at that size where the format can (JPEG scales while decoding), so a large
// photo never takes its full size in memory. A null image when the file is missing or unreadable.
// Safe on any thread.
QImage read(const QString& path, QSize box);

} // namespace FittedImage
