#pragma once

#include <QColor>
#include <QString>

#include "ui/frame/theme.h"

class QLabel;
class QPushButton;

// The pieces the window's own dialogs (database, field access) are made of.
namespace DialogParts {

// A text that wraps and can be selected to copy, in `color`.
QLabel* text(const QString& text, const char* name, const QColor& color = Theme::secondaryText);
// A button with the hand cursor. Enter presses the one the keyboard is on; in a field it presses
// the dialog's default.
QPushButton* button(const QString& text, const char* name, const QString& style);

} // namespace DialogParts
