/*
 * Paints the cells of the project table and turns clicks in its action column into signals that
 * carry a row number. The open and delete buttons are not widgets but drawn areas: paint and
 * editorEvent take them from the same two functions, so what is seen and what can be clicked
 * agree. editorEvent notes the cell and the button under the mouse, and paint reads that note to
 * choose the colours.
 */
#include "ui/pages/project/project_row_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/frame/icons.h"
#include "ui/frame/theme.h"
#include "ui/pages/project/project_table_model.h"

// In a cell starting at x 0 the button covers 2 to 117 and the bin 120 to 169, so they never
// overlap and the column needs 170 pixels to show both. In a row of 32 the centre is 15, which
// puts the button at 2 to 29.
QRect ProjectRowDelegate::openButtonRect(const QRect& cell)
{
    return QRect(cell.left() + 2, cell.center().y() - 13, 116, 28);
}

// Takes the full height of the row, so the bin can be hit beyond its drawn icon.
QRect ProjectRowDelegate::deleteButtonRect(const QRect& cell)
{
    return QRect(cell.left() + 120, cell.top(), 50, cell.height());
}

void ProjectRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The table and its frozen first column share one selection; either having the focus counts.
    const bool focused = view && (view->hasFocus() || (view->parentWidget() && view->parentWidget()->hasFocus()));
    if (selected)
        painter->fillRect(option.rect, Theme::accentTint);
    QStyleOptionViewItem opt(option);
    // The tint is already painted and the focus frame follows below, so the style must not add its
    // own version of either. The copy is changed because option is const and its rectangle is
    // still needed whole.
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    if (index.column() != ProjectTableModel::Actions) {
        opt.rect = option.rect.adjusted(8, 0, -8, 0);
        QStyledItemDelegate::paint(painter, opt, index);
    } else {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Part 1 is the open button, 2 the bin and 0 neither. The index is compared too, or the
        // buttons of every row would light up together.
        const bool hoverOpen = m_hover == index && m_hoverPart == 1;
        const bool hoverDelete = m_hover == index && m_hoverPart == 2;
        const QRect button = openButtonRect(option.rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hoverOpen ? Theme::primaryHover : Theme::primary);
        painter->drawRoundedRect(button, 4, 4);
        painter->setPen(Theme::text);
        QFont f = option.font;
        f.setPixelSize(13);
        painter->setFont(f);
        // A text wider than 116 - 8 = 108 pixels is cut with an ellipsis, so it stays clear of the
        // button's rounded ends.
        painter->drawText(
            button, Qt::AlignCenter, painter->fontMetrics().elidedText(m_openText, Qt::ElideRight, button.width() - 8));
        const QRect bin = deleteButtonRect(option.rect);
        if (hoverDelete) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0, 0, 0, 18));
            painter->drawEllipse(bin.center(), 15, 15);
        }
        const QIcon icon = Icons::icon("delete", hoverDelete ? Theme::danger : Theme::sideBarText, 22);
        icon.paint(painter, QRect(bin.center().x() - 11, bin.center().y() - 11, 22, 22));
        painter->restore();
    }
    painter->save();
    painter->setPen(Theme::rowLine);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (selected && focused) {
        // The focus frame runs along the whole row: top and bottom in every cell, the ends in the
        // first and last.
        painter->setPen(QPen(Theme::focus, 2));
        // A pen 2 wide reaches one pixel to each side of its line. Moving the lines in by one
        // keeps the frame inside the cell, where painting a neighbour cannot cover half of it.
        const QRectF r = QRectF(option.rect).adjusted(0, 1, 0, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (index.column() == 0)
            painter->drawLine(r.topLeft() + QPointF(1, 0), r.bottomLeft() + QPointF(1, 0));
        if (index.column() == index.model()->columnCount() - 1)
            painter->drawLine(r.topRight() - QPointF(1, 0), r.bottomRight() - QPointF(1, 0));
    }
    painter->restore();
}

bool ProjectRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Shows the full text only where it is cut: a cell 200 wide leaves 200 - 16 - 8 = 176, so a
    // text of 180 gets a tool tip and one of 170 does not.
    const int room = option.rect.width() - 16 - 8; // the cell's margins and the style's own padding
    if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > room)
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    else
        QToolTip::hideText();
    // Reports the event as handled in both cases, so the default tool tip does not appear as well.
    return true;
}

bool ProjectRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Returning false leaves the event to the view's usual handling.
    if (index.column() != ProjectTableModel::Actions)
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (event->type() == QEvent::MouseMove) {
        // The position and option.rect are both in viewport coordinates, so they can be compared
        // directly.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int part = openButtonRect(option.rect).contains(pos) ? 1
            : deleteButtonRect(option.rect).contains(pos)          ? 2
                                                                   : 0;
        // Acts only when the mouse reaches another button or cell, so moving about within one
        // button repaints nothing. The whole viewport is repainted because the cell left behind
        // has to lose its colour too.
        if (part != m_hoverPart || m_hover != index) {
            m_hover = index;
            m_hoverPart = part;
            if (view) {
                view->viewport()->setCursor(part ? Qt::PointingHandCursor : Qt::ArrowCursor);
                view->viewport()->update();
            }
        }
        return false;
    }
    // The commands start on release. The press falls through to the false at the end, so the view
    // still selects the row as usual.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint pos = mouse->position().toPoint();
        if (openButtonRect(option.rect).contains(pos)) {
            emit openClicked(index.row());
            return true;
        }
        if (deleteButtonRect(option.rect).contains(pos)) {
            emit deleteClicked(index.row());
            return true;
        }
    }
    return false;
}
