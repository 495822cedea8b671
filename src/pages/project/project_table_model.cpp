/*
 * Feeds the project table, one row per project, from its own list of shared project pointers taken
 * from the project state. A reload replaces that list under a model reset, while leak counts are
 * looked up in the leak state when a cell is asked for. So changed counts need only a change
 * signal for their column, but added or removed projects need a reload.
 */
#include "pages/project/project_table_model.h"

#include <QFont>

#include "utils/utils.h"

ProjectTableModel::ProjectTableModel(AppContext& ctx, QObject* parent)
    : QAbstractTableModel(parent)
    , m_ctx(ctx)
{
    reload();
}

int ProjectTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children, so the answer there
    // must be 0.
    return parent.isValid() ? 0 : static_cast<int>(m_projects.size());
}

int ProjectTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProjectTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Project& p = *m_projects[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case No:
            return QString::number(index.row() + 1);
        case Name:
            return QString::fromStdString(p.name);
        case Leaks:
            // Not kept in the row, so leakCountsChanged() can refresh the column without a reload.
            return QString::number(m_ctx.states.leakState.leakCountOf(p.id));
        case StartDate:
            return QString::fromStdString(Utils::dateOnly(p.create_at));
        case EndDate:
            return QString::fromStdString(Utils::dateOnly(p.update_at));
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((index.column() == No ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

QVariant ProjectTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        const AppLocalizations& t = m_ctx.tr();
        switch (section) {
        case No:
            return t.no();
        case Name:
            return t.projectName();
        case Leaks:
            return t.totalLeaks();
        case StartDate:
            return t.startDate();
        case EndDate:
            return t.endDate();
        case Actions:
            return t.actions();
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((section == No || section == Actions ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter));
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

std::shared_ptr<Project> ProjectTableModel::projectAt(int row) const
{
    // Out of range, including -1 for no row, gives null, so callers must check the result.
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_projects[static_cast<std::size_t>(row)];
}

void ProjectTableModel::reload()
{
    // The list may change only between the two reset calls: views drop their indexes there and
    // read the row count again afterwards.
    beginResetModel();
    m_projects = m_ctx.states.projectState.projectList();
    endResetModel();
}

void ProjectTableModel::leakCountsChanged()
{
    // With no rows the last index would be row -1, which is invalid. With 3 rows the signal covers
    // rows 0 to 2.
    if (rowCount() > 0)
        emit dataChanged(index(0, Leaks), index(rowCount() - 1, Leaks), { Qt::DisplayRole });
}
