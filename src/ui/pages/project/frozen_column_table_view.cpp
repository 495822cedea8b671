/*
 * Keeps the first column in view by laying a second table over the left edge of the main one. Both
 * show one model and share one selection, and their vertical scroll bars drive each other, so the
 * rows stay in line. Sizes flow from the main table to the overlay: syncColumns copies them when
 * the model is set or reset, the header signals pass on later changes, and updateFrozenGeometry
 * puts the overlay back in place.
 */
#include "ui/pages/project/frozen_column_table_view.h"

#include <QHeaderView>
#include <QScrollBar>

FrozenColumnTableView::FrozenColumnTableView(QWidget* parent)
    : QTableView(parent)
    , m_frozen(new QTableView(this))
{
    m_frozen->setObjectName("frozenColumn");
    // A click on the frozen column leaves the keyboard focus where it was, so keys keep going to
    // the main table.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(ScrollPerPixel);
    m_frozen->setFrameShape(QFrame::NoFrame);
    // The table itself brings its current row into view; the column following it on its own
    // would scroll both by its own idea of the row's place.
    m_frozen->setAutoScroll(false);
    // With both views scrolling by pixels, a vertical scroll bar value means the same offset in
    // each, which the coupling of the bars below relies on.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    // The viewport and the overlay are both children of this table; the viewport has to lie below,
    // or it would cover the frozen column.
    viewport()->stackUnder(m_frozen);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section == 0) {
            m_frozen->setColumnWidth(0, size);
            updateFrozenGeometry();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
        [this](int section, int, int size) { m_frozen->setRowHeight(section, size); });
    // The two connections form a circle that ends by itself, because setValue emits valueChanged
    // only when the value differs.
    connect(
        m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(
        verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(), &QAbstractSlider::setValue);
}

void FrozenColumnTableView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    m_frozen->setModel(model);
    // setModel gives a view a fresh selection model, so the sharing has to come after both calls
    // above. Without it a row could be selected in one view and not in the other.
    m_frozen->setSelectionModel(selectionModel());
    syncColumns();
    connect(model, &QAbstractItemModel::modelReset, this, &FrozenColumnTableView::syncColumns);
    connect(model, &QAbstractItemModel::columnsInserted, this, &FrozenColumnTableView::syncColumns);
}

void FrozenColumnTableView::syncColumns()
{
    if (!model())
        return;
    // Hides all but the first column in the overlay; with five columns, 1 to 4 go. It runs again
    // after a reset or an insertion because new header sections start out visible.
    for (int col = 1; col < model()->columnCount(); ++col)
        m_frozen->setColumnHidden(col, true);
    m_frozen->setColumnWidth(0, columnWidth(0));
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->show();
    updateFrozenGeometry();
}

void FrozenColumnTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void FrozenColumnTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    emit focusEntered();
    // The frozen column draws the focus frame of the selected row too.
    m_frozen->viewport()->update();
    viewport()->update();
}

void FrozenColumnTableView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    m_frozen->viewport()->update();
    viewport()->update();
}

QModelIndex FrozenColumnTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Keep the cell the keyboard moved to out from under the frozen column.
    if (cursorAction == MoveLeft && current.column() > 0
        && visualRect(current).topLeft().x() < m_frozen->columnWidth(0)) {
        // With a frozen column 200 wide, the bar at 400 and the cell at x 150, the new value is
        // 400 + 150 - 200 = 350. The cell then starts at 200, just right of the frozen column.
        const int newValue
            = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - m_frozen->columnWidth(0);
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenColumnTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.column() > 0)
        QTableView::scrollTo(index, hint);
}

void FrozenColumnTableView::updateFrozenGeometry()
{
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // The overlay covers the header as well as the rows: a header of 36 and a viewport of 400 make
    // it 436 high.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
        viewport()->height() + horizontalHeader()->height());
}
