/*
 * Sets the look the whole application shares: the bundled fonts, the style, the palette and the
 * default font. Single widgets add to it with the button style sheet.
 */
#include "my_app/theme.h"

#include <iostream>

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

#include "utils/assets.h"

namespace Theme {

bool registerFonts()
{
    bool ok = true;
    for (const char* file : { "fonts/NotoSansSC-Regular.ttf", "fonts/NotoSansSC-Bold.ttf" }) {
        // A negative id means the font could not be loaded. The loop goes on, so the other file is
        // still registered and each failure is named.
        if (QFontDatabase::addApplicationFont(Assets::path(file)) < 0) {
            std::cout << "Font not found: " << file << std::endl;
            ok = false;
        }
    }
    return ok;
}

void apply(QApplication& app)
{
    app.setStyle(QStyleFactory::create("Fusion"));
    // Roles not set below keep the colours the application palette already has.
    QPalette p = app.palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Button, QColor(0xF4, 0xF4, 0xF4));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x88, 0x88, 0x88));
    p.setColor(QPalette::Link, accent);
    app.setPalette(p);

    QFont font(fontFamily);
    // Pixels rather than points, so the size does not follow the screen's logical DPI.
    font.setPixelSize(14);
    app.setFont(font);
}

QString accentButtonStyle()
{
    // #00AB84 repeats Theme::accent as text, so a change of that colour must be made here too.
    return QStringLiteral("QPushButton { background: #00AB84; color: white; border: none; border-radius: 4px;"
                          " padding: 6px 16px; }"
                          "QPushButton:hover { background: #00997A; }"
                          "QPushButton:pressed { background: #008A6D; }"
                          "QPushButton:disabled { background: #BDBDBD; }");
}

} // namespace Theme
