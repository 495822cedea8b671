/*
 * Makes the labels and buttons that dialogs share, each under an object name by which it can be
 * found or styled; they start without a parent, so the caller must put them into a layout.
 */
#include "ui/frame/dialog_parts.h"

#include <QLabel>
#include <QPushButton>

namespace DialogParts {

QLabel* text(const QString& text, const char* name, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QPushButton* button(const QString& text, const char* name, const QString& style)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setStyleSheet(style);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace DialogParts
