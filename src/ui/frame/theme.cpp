/*
 * Gives the application one look in two ways: apply() sets style, palette, scroll bar rules and
 * font for the whole program, while the functions ending in Style return style sheet text for
 * single widgets to set. They keep no state and build the text anew from the colours in the header
 * on each call. registerFonts() loads the family that apply() only asks for by name, so Qt
 * substitutes another font where that family is unavailable. Both need an existing application
 * object.
 */
#include "ui/frame/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "utils/assets.h"
#include "utils/log.h"

namespace Theme {

// HexRgb drops the alpha, so a translucent colour would come out opaque; shades that must let the
// background through are written as rgba() instead, as in barButtonStyle().
QString css(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

bool registerFonts()
{
    bool ok = true;
    for (const char* file : { "fonts/NotoSansSC-Regular.ttf", "fonts/NotoSansSC-Bold.ttf" }) {
        // The call returns -1 on failure and ids from 0 up, so 0 is a success. The loop goes on
        // after a failure: the other weight still loads, and each failing file gets its own log
        // line.
        if (QFontDatabase::addApplicationFont(Assets::path(file)) < 0) {
            Log::line(std::string("Font not found: ") + file);
            ok = false;
        }
    }
    return ok;
}

namespace {

// Thumbs darker than their track, so a scroll bar reads the right way round on white.
QString scrollBarStyle()
{
    // A 12px bar less 2px margin on both sides leaves an 8px thumb, which the 4px radius rounds
    // fully. The minimum length keeps the thumb easy to grab in very long content.
    return QString("QScrollBar:vertical { background: %1; width: 12px; margin: 0; }"
                   "QScrollBar:horizontal { background: %1; height: 12px; margin: 0; }"
                   "QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 32px; margin: 2px; }"
                   "QScrollBar::handle:horizontal { background: %2; border-radius: 4px; min-width: 32px; margin: 2px; }"
                   "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
                   "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                   "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(css(scrollTrack), css(scrollThumb), css(scrollThumbActive));
}

// Fusion marks a focused check box only with a faint frame around its text, which a box without
// text (a leak's print box) does not have: the box itself gets the frame every other control has.
class FocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Drawn with the box: under a style sheet the check box's control is drawn by the style sheet's
    // own base, which draws its indicator through this primitive.
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // The base draws first, or its box would cover the frame.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox || !(option->state & State_HasFocus))
            return;
        // Over the box's own border, so it shows however little room the box leaves around it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(focus, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        // A 2px pen straddles its path, hence the inset of 1: for an 18 by 18 box the path runs
        // from 1 to 17 and the ink fills 0 to 18, so nothing falls outside the box.
        painter->drawRect(QRect(option->rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

} // namespace

void apply(QApplication& app)
{
    // The application owns the proxy style and the proxy owns Fusion. The palette is read after
    // this, and roles not set below keep what it returns.
    app.setStyle(new FocusFrameStyle(QStyleFactory::create("Fusion")));
    QPalette p = app.palette();
    // Without a colour group, setColor() writes active, inactive and disabled alike, so the grey
    // of a disabled button comes from the :disabled rule of its style sheet, not from here.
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
    // This replaces the application's whole style sheet; a later call with other text would lose
    // the scroll bar rules.
    app.setStyleSheet(scrollBarStyle());

    QFont font(fontFamily);
    font.setPixelSize(14);
    app.setFont(font);
}

QString accentButtonStyle()
{
    // The border is always 2px, in the background's colour until focus recolours it, so the button
    // never changes size. Among these equally specific rules the later one wins: pressed must
    // follow hover, and focus must follow both to keep its frame under the mouse.
    return QString("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 4px;"
                   " padding: 4px 14px; }"
                   "QPushButton:hover { background: %2; border-color: %2; }"
                   "QPushButton:pressed { background: %3; border-color: %3; }"
                   "QPushButton:focus { border-color: %4; }"
                   "QPushButton:disabled { background: %5; border-color: %5; }")
        .arg(css(accent), css(accentHover), css(accentPressed), css(focus), css(disabled));
}

QString yellowButtonStyle()
{
    return QString("QPushButton { background: %1; color: %2; border: 2px solid %1; border-radius: 4px;"
                   " padding: 6px 16px; font-weight: bold; }"
                   "QPushButton:hover { background: %3; border-color: %3; }"
                   "QPushButton:pressed { background: %4; border-color: %4; }"
                   "QPushButton:focus { border-color: %5; }")
        .arg(css(primary), css(text), css(primaryHover), css(primaryPressed), css(focus));
}

QString outlineButtonStyle()
{
    // Focus widens the border by 1px and takes 1px off the padding, so the text stays put: 1 + 5 =
    // 2 + 4 vertically and 1 + 15 = 2 + 14 horizontally. Change these numbers together.
    return QString("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 4px;"
                   " padding: 5px 15px; }"
                   "QPushButton:hover { background: #F4F4F4; }"
                   "QPushButton:pressed { background: #E6E6E6; }"
                   "QPushButton:focus { border: 2px solid %3; padding: 4px 14px; }")
        .arg(css(text), css(border), css(focus));
}

QString flatButtonStyle()
{
    return QString("QPushButton { color: %1; font-weight: bold; padding: 6px 10px; border: 2px solid transparent;"
                   " border-radius: 4px; background: transparent; }"
                   "QPushButton:hover { background: %2; }"
                   "QPushButton:focus { border-color: %3; }"
                   "QPushButton:disabled { color: %4; background: transparent; }")
        .arg(css(accent), css(accentTint), css(focus), css(disabled));
}

QString barButtonStyle(int radius)
{
    // Translucent black, about 7% and 14%, darkens whatever bar colour lies beneath. A radius of
    // half the button's width makes it a circle. The number needs its own arg() call, which fills
    // %2 because %1 is already gone.
    return QString("QToolButton { border: 2px solid transparent; border-radius: %2px; background: transparent; }"
                   "QToolButton:hover { background: rgba(0, 0, 0, 18); }"
                   "QToolButton:pressed { background: rgba(0, 0, 0, 36); }"
                   "QToolButton:focus { border-color: %1; }"
                   "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(css(focus))
        .arg(radius);
}

QString fieldStyle()
{
    // Rule order matters: the shared focus padding suits line edits, so the next rule resets it
    // for text edits. The failed state with focus needs its own rule, or the 1px failed border
    // would beat the 2px focus one. Qt matches checkFailed when it polishes the widget, so a
    // changed property shows only after the widget is polished again.
    return QString("QLineEdit, QPlainTextEdit { border: 1px solid %1; border-radius: 4px; background: white;"
                   " selection-background-color: %2; }"
                   "QLineEdit { padding: 6px 8px; }"
                   "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %2; padding: 5px 7px; }"
                   "QPlainTextEdit:focus { padding: 0; }"
                   "QLineEdit[checkFailed=\"true\"], QPlainTextEdit[checkFailed=\"true\"] { border: 1px solid %3; }"
                   "QLineEdit[checkFailed=\"true\"]:focus, QPlainTextEdit[checkFailed=\"true\"]:focus"
                   " { border: 2px solid %3; }")
        .arg(css(border), css(accent), css(error));
}

QString choiceStyle()
{
    // The :on rule keeps the thick frame while the list is open. One arg() call fills all markers
    // in a single pass, so a "%1" inside the icon's path is left alone, and the quotes allow
    // blanks in it.
    return QString("QComboBox { border: 1px solid %1; border-radius: 4px; background: white; padding: 6px 8px;"
                   " selection-background-color: %2; }"
                   "QComboBox:focus { border: 2px solid %2; padding: 5px 7px; }"
                   "QComboBox:on { border: 2px solid %2; padding: 5px 7px; }"
                   // The drop-down part without the frame the base style gives it, which showed as a
                   // dark corner inside the rounded border.
                   "QComboBox::drop-down { border: none; width: 22px; }"
                   "QComboBox::down-arrow { image: url(\"%3\"); width: 14px; height: 14px; }"
                   "QComboBox QAbstractItemView { border: 1px solid %1; background: white; outline: 0; }")
        .arg(css(border), css(accent), Assets::path("images/icons/expand.svg"));
}

} // namespace Theme
