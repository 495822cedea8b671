/*
 * Draws an SVG icon in the wanted colour by replacing "#000000" in its source text before
 * rendering, so other colours in the file stay.
 */
#include "ui/frame/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "utils/assets.h"

namespace Icons {

QIcon icon(const QString& name, const QColor& color, int size)
{
    static QHash<QString, QByteArray> sources;
    if (!sources.contains(name)) {
        QFile file(Assets::path("images/icons/" + name + ".svg"));
        // A file that cannot be opened is stored as empty and not tried again.
        sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = sources.value(name);
    svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon result;
    // Size 24 gives pixmaps of 24 and 48 pixels, the second for high-density screens.
    for (const int scale : { 1, 2 }) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace Icons
