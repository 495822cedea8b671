#include "utils/fitted_image.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace FittedImage {

QSize fit(QSize size, QSize box)
{
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage read(const QString& path, QSize box)
{
    if (box.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The scaled size applies to the picture as stored, before the reader turns it upright,
        // so a picture stored sideways is fitted into the box turned the same way.
        const bool sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize target = fit(stored, sideways ? box.transposed() : box);
        if (target != stored)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats that cannot tell their size up front, or ignore the scaled size, are scaled here.
    const QSize shown = fit(image.size(), box);
    if (shown != image.size())
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace FittedImage
