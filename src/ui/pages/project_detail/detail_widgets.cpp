/*
 * Makes the labels and dividers of the detail screens, and a two-column container that stacks its
 * columns when it gets narrow. Callers put widgets into its left and right layouts, and
 * resizeEvent() merely turns the outer layout that holds both.
 */
#include "ui/pages/project_detail/detail_widgets.h"

#include <QFrame>
#include <QLabel>

#include "ui/frame/theme.h"

namespace DetailWidgets {

namespace {

QLabel* boldLabel(const QString& name, int pointSize)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

QLabel* header(const QString& name)
{
    return boldLabel(name, 16);
}

QLabel* subHeader(const QString& name)
{
    QLabel* label = boldLabel(name, 14);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::accent);
    label->setPalette(p);
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Theme::separator);
    line->setPalette(p);
    return line;
}

} // namespace DetailWidgets

// The outer layout is installed on the widget by its parent argument, and addLayout() hands it the
// two sides; the equal stretch of 1 shares the width evenly.
ResponsiveColumns::ResponsiveColumns(int stackBelow, int spacing, QWidget* parent)
    : QWidget(parent)
    , m_stackBelow(stackBelow)
    , m_row(new QBoxLayout(QBoxLayout::LeftToRight, this))
    , m_left(new QVBoxLayout)
    , m_right(new QVBoxLayout)
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(spacing);
    for (QVBoxLayout* side : { m_left, m_right }) {
        side->setSpacing(8);
        m_row->addLayout(side, 1);
    }
}

// The limit itself still counts as wide: with m_stackBelow at 600, a width of 599 stacks the
// columns and 600 sets them side by side.
void ResponsiveColumns::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const auto direction = width() < m_stackBelow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_row->direction() != direction)
        m_row->setDirection(direction);
}
