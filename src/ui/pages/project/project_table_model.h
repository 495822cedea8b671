#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>

#include "models/project.h"
#include "ui/frame/app_context.h"

// The rows of the project list: number, name, leak count, start and end date, and the actions.
// It holds its own copy of the list, so a view never reads a list that changed under it, and
// follows the holder's list with row removals and insertions: views keep their scroll position
// and selection.
class ProjectTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { No, Name, Leaks, StartDate, EndDate, Actions, ColumnCount };
    // The actions cell holds the 120-wide button and the 50-wide bin.
    static constexpr int kWidths[ColumnCount] = { 100, 300, 100, 100, 100, 170 };

    explicit ProjectTableModel(AppContext& ctx, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::shared_ptr<Project> projectAt(int row) const;
    // Takes the state holder's list again: rows that went are removed, rows that came are
    // inserted, every row is redrawn (a project may have been replaced).
    void sync();
    // The leak counts changed: only that column is redrawn.
    void leakCountsChanged();
    // The header's texts changed language.
    void retranslate();

private:
    void reset();

    AppContext& m_ctx;
    std::vector<std::shared_ptr<Project>> m_projects;
};
