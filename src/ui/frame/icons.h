#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The line icons of images/icons, drawn in the colour asked for.
namespace Icons {

// name: "menu", "briefcase", "leak", "domain", "help", "globe", "settings", "delete", "warning",
// "back", "play", "stop".
QIcon icon(const QString& name, const QColor& color, int size = 24);

} // namespace Icons
