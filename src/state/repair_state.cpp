/*
 * Keeps the list of repairs, looked up by leak id, in step with their table, while history rows
 * live only in the database and are queried on each request.
 */
#include "state/repair_state.h"

void RepairState::loadRepairs()
{
    loadList();
    notifyListeners();
}

void RepairState::saveRepairNoNotify(Ptr repair, RepairEvent change, const Json* edited)
{
    if (findById(repair->id)) {
        // A second pointer to the same object: updateRecord takes `repair` and may merge stored
        // values into it, which the history row needs.
        const Ptr written = repair;
        updateRecord(std::move(repair), edited);
        if (edited) {
            change.status = written->status;
            change.note = written->note;
        }
    } else {
        createRecord(std::move(repair));
    }
    // Not reached when the write above throws, so a refused save adds no history.
    m_history.create(change);
}

void RepairState::deleteRepairsOfProjectNoNotify(const std::string& projectId)
{
    m_history.removeWhere("project_id", projectId);
    // Collected first, because deleteRecord erases from m_list and would invalidate a loop over
    // it.
    const List doomed = [&] {
        List found;
        for (const Ptr& repair : m_list) {
            if (repair->project_id == projectId)
                found.push_back(repair);
        }
        return found;
    }();
    for (const Ptr& repair : doomed)
        deleteRecord(repair);
    // Also the repairs this program has not read: another workstation's, saved meanwhile.
    Table<LeakRepair>(m_db).removeWhere("project_id", projectId);
}

std::vector<RepairEvent> RepairState::historyOf(const std::string& leakId)
{
    std::vector<RepairEvent> events;
    for (const Json& row : m_db.database().query(
             "SELECT * FROM leak_repair_history WHERE leak_id = ? ORDER BY changed_at, rowid", { leakId }))
        events.push_back(RepairEvent::fromJson(row));
    return events;
}
