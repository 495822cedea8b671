#pragma once

#include <QColor>
#include <QString>

class QApplication;

// The light theme: every colour and shared style of the window comes from here.
namespace Theme {

inline const QColor primary { 0xFF, 0xE0, 0x00 }; // app bar yellow, yellow buttons
inline const QColor primaryHover { 0xF2, 0xD5, 0x00 };
inline const QColor primaryPressed { 0xE0, 0xC6, 0x00 };
inline const QColor text { 0x22, 0x22, 0x22 };      // ordinary text
inline const QColor onPrimary { 0x9D, 0x9D, 0x9D }; // text and icons on the yellow bar
inline const QColor accent { 0x00, 0xAB, 0x84 };    // highlights, primary buttons
inline const QColor accentHover { 0x00, 0x99, 0x7A };
inline const QColor accentPressed { 0x00, 0x8A, 0x6D };
inline const QColor accentTint { 0xE6, 0xF6, 0xF2 }; // hover of flat buttons, selected rows
inline const QColor sideBarText { 0x40, 0x40, 0x40 };
inline const QColor sideBarBackground { 0xEE, 0xEE, 0xEE };
inline const QColor separator { 0xE7, 0xE7, 0xE7 };
inline const QColor rowLine { 0xE0, 0xE0, 0xE0 }; // the line under a table row
inline const QColor border { 0xBD, 0xBD, 0xBD };  // fields, table header line
inline const QColor dialogBorder { 0xC8, 0xC8, 0xC8 };
inline const QColor secondaryText { 0x55, 0x55, 0x55 }; // field labels
inline const QColor counterText { 0x75, 0x75, 0x75 };
inline const QColor error { 0xD3, 0x2F, 0x2F };
inline const QColor danger { 0xC6, 0x28, 0x28 }; // the waste bin under the mouse
inline const QColor warning { 0xF5, 0x7C, 0x00 };
inline const QColor disabled { 0xBD, 0xBD, 0xBD };
// The keyboard focus: a dark frame that shows on white, on yellow and on the accent colour.
inline const QColor focus { 0x1A, 0x23, 0x7E };
inline const QColor scrollTrack { 0xF0, 0xF0, 0xF0 };
inline const QColor scrollThumb { 0x9E, 0x9E, 0x9E };
inline const QColor scrollThumbActive { 0x61, 0x61, 0x61 };
inline const QColor photoBackdrop { 0x20, 0x20, 0x20 }; // around a photo shown large

// The family of the bundled fonts; the same on every system so Chinese looks alike everywhere.
inline const QString fontFamily = QStringLiteral("Noto Sans SC");

// "#00ab84", for style sheets.
QString css(const QColor& color);

// Registers fonts/NotoSansSC-Regular.ttf and -Bold.ttf; false when one is missing.
bool registerFonts();
// The light theme: palette, font and the rules every screen shares (scroll bars, tool tips).
void apply(QApplication& app);

// Style sheets of the kinds of button; each shows a visible frame while it has the keyboard focus.
QString accentButtonStyle();             // white text on the accent colour
QString yellowButtonStyle();             // dark bold text on yellow
QString outlineButtonStyle();            // dark text on white with a grey frame
QString flatButtonStyle();               // bold accent text, no frame (dialog buttons)
QString barButtonStyle(int radius = 24); // round icon buttons (on the app bar: 48 wide)
// Line and text fields, with the frame of a failed check (property checkFailed).
QString fieldStyle();
// Menus of choices (combo boxes) in the look of the fields.
QString choiceStyle();

} // namespace Theme
