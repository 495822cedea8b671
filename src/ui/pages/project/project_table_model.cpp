/*
 * Feeds a table view from m_projects, a private vector whose positions are the row numbers. The
 * constructor fills it through reset(); after that sync() brings it in step with the state holder
 * and announces each removal and insertion, falling back to reset() when the two lists cannot be
 * matched step by step. Leak counts and translated texts are not stored here but read from the
 * context at each request, so a change in them needs just a signal, which leakCountsChanged() and
 * retranslate() send.
 */
#include "ui/pages/project/project_table_model.h"

#include <unordered_set>

#include <QFont>

#include "utils/dates.h"

ProjectTableModel::ProjectTableModel(AppContext& ctx, QObject* parent)
    : QAbstractTableModel(parent)
    , m_ctx(ctx)
{
    reset();
}

int ProjectTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_projects.size());
}

int ProjectTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProjectTableModel::data(const QModelIndex& index, int role) const
{
    // The row is compared with the current size too, because it indexes the vector directly below.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Project& p = *m_projects[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case No:
            return QString::number(index.row() + 1);
        case Name:
            return QString::fromStdString(p.name);
        case Leaks:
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
    // The actions are painted, not widgets: a screen reader gets them as the cell's text, and the
    // keys that do the same from any cell of the row.
    if (role == Qt::AccessibleTextRole && index.column() == Actions)
        return m_ctx.tr().projectRowActions().arg(QString::fromStdString(p.name));
    if (role == Qt::AccessibleDescriptionRole)
        return m_ctx.tr().projectRowKeys();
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
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_projects[static_cast<std::size_t>(row)];
}

void ProjectTableModel::reset()
{
    beginResetModel();
    m_projects = m_ctx.states.projectState.projectList();
    endResetModel();
}

// Works in two passes by project id: first drop the rows that went, then walk the new list and
// fill the gaps. Held A, B, C against new A, D, C: B is removed, leaving A, C; position 0 matches;
// position 1 holds C, and D is not among the kept ids, so D is inserted there; position 2 then
// matches C.
void ProjectTableModel::sync()
{
    const auto& now = m_ctx.states.projectState.projectList();
    std::unordered_set<std::string> nowIds;
    for (const auto& p : now)
        nowIds.insert(p->id);

    // Rows whose project went, from the end so the row numbers before stay valid.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!nowIds.count(m_projects[static_cast<std::size_t>(row)]->id)) {
            // Qt needs the vector to change between the begin and end calls, with the row numbers
            // as they were before the removal.
            beginRemoveRows({}, row, row);
            m_projects.erase(m_projects.begin() + row);
            endRemoveRows();
        }
    }
    // What is left keeps its order in the holder's list; the new projects come in between.
    std::unordered_set<std::string> kept;
    for (const auto& p : m_projects)
        kept.insert(p->id);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (i < m_projects.size() && m_projects[i]->id == now[i]->id) {
            // The same id may have a different object behind it now; views hear of the swap from
            // the dataChanged at the end.
            m_projects[i] = now[i];
        } else if (!kept.count(now[i]->id)) {
            beginInsertRows({}, int(i), int(i));
            m_projects.insert(m_projects.begin() + std::ptrdiff_t(i), now[i]);
            endInsertRows();
        } else {
            reset(); // the order changed: nothing the holders do, but never show a wrong row
            return;
        }
    }
    // Rows can be left over past the end of the new list when an id was held twice: held A, A
    // against new A leaves two rows for one project.
    if (m_projects.size() != now.size()) {
        reset();
        return;
    }
    // This also renumbers: the number cell is the row position plus one, so it changes for rows
    // below a removal or an insertion.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), { Qt::DisplayRole });
}

void ProjectTableModel::leakCountsChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, Leaks), index(rowCount() - 1, Leaks), { Qt::DisplayRole });
}

void ProjectTableModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}
