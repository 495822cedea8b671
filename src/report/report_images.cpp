#include "report/report_images.h"

#include <stdexcept>

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include "utils/fitted_image.h"

namespace ReportImages {

namespace {

// The picture's size as shown (upright), from its header: no pixel is decoded here.
QSize shownSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw std::runtime_error(
            "Cannot read the picture '" + path.toStdString() + "' (" + reader.errorString().toStdString() + ")");
    QSize size = reader.size();
    if (!size.isValid()) {
        // A format that cannot tell its size up front: the picture is decoded once to learn it.
        const QImage image = reader.read();
        if (image.isNull())
            throw std::runtime_error(
                "Cannot read the picture '" + path.toStdString() + "' (" + reader.errorString().toStdString() + ")");
        return image.size();
    }
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QImage decoded(const QString& path, QSize pixels)
{
    QImage image = FittedImage::read(path, pixels);
    if (image.isNull())
        throw std::runtime_error("Cannot read the picture '" + path.toStdString() + "'");
    return image;
}

} // namespace

pdf::ImageSource photo(const QString& path)
{
    pdf::ImageSource source;
    source.size = shownSize(path);
    source.load = [path](QSize pixels) {
        pdf::EncodedImage encoded;
        encoded.format = pdf::EncodedImage::Format::Jpeg;
        // A photo has no transparency; it is stored as a JPEG of its drawn size, which keeps a
        // report of hundreds of phone photos small.
        encoded.pixels = decoded(path, pixels).convertToFormat(QImage::Format_RGB32);
        QBuffer buffer(&encoded.data);
        buffer.open(QIODevice::WriteOnly);
        if (!encoded.pixels.save(&buffer, "JPEG", 85))
            throw std::runtime_error("Cannot encode the picture '" + path.toStdString() + "'");
        return encoded;
    };
    return source;
}

pdf::ImageSource shared(const QString& path, const std::string& uniqueId)
{
    pdf::ImageSource source;
    source.size = shownSize(path);
    source.uniqueId = uniqueId;
    source.load = [path](QSize pixels) {
        pdf::EncodedImage encoded;
        encoded.format = pdf::EncodedImage::Format::Png;
        encoded.pixels = decoded(path, pixels);
        return encoded;
    };
    return source;
}

} // namespace ReportImages
