#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Draws a row's cells with a thin line under them, and the actions cell as two buttons: "Open
// Project" and the waste bin. Painting the buttons (rather than one widget per row) keeps a list
// of thousands of projects smooth. The selected row is tinted and, while the table has the
// keyboard focus, framed: Enter opens its project and Delete deletes it.
class ProjectRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setOpenText(const QString& text) { m_openText = text; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    // A cell whose text is cut shows the whole text as a tool tip; others show none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The two buttons inside an actions cell.
    static QRect openButtonRect(const QRect& cell);
    static QRect deleteButtonRect(const QRect& cell);

signals:
    void openClicked(int row);
    void deleteClicked(int row);

private:
    QString m_openText;
    QPersistentModelIndex m_hover;
    int m_hoverPart = 0; // 1 open, 2 delete
};
