#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace Theme {

inline const QColor primary { 0xFF, 0xE0, 0x00 };   // app bar yellow
inline const QColor text { 0x22, 0x22, 0x22 };      // ordinary text
inline const QColor onPrimary { 0x9D, 0x9D, 0x9D }; // text and icons on the yellow bar
inline const QColor accent { 0x00, 0xAB, 0x84 };    // highlights, primary buttons
inline const QColor sideBarText { 0x40, 0x40, 0x40 };
inline const QColor sideBarBackground { 0xEE, 0xEE, 0xEE };
inline const QColor separator { 0xE7, 0xE7, 0xE7 };

// The family of the bundled fonts; the same on every system so Chinese looks alike everywhere.
inline const QString fontFamily = QStringLiteral("Noto Sans SC");

// Registers fonts/NotoSansSC-Regular.ttf and -Bold.ttf; false when one is missing.
bool registerFonts();
// The light theme: palette, font and the few style rules every screen shares.
void apply(QApplication& app);
// A style sheet for a button in the accent colour with white text.
QString accentButtonStyle();

} // namespace Theme
