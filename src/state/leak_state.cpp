/*
 * Keeps the leaks together with a count per project, so that leakCountOf() need not walk the list.
 * Creating, deleting and reloading adjust the counts one leak at a time, and loadLeaks() builds
 * them anew. The NoNotify methods let a caller make several changes and notify once.
 */
#include "state/leak_state.h"

std::int64_t LeakState::leakCountOf(const std::string& projectId) const
{
    const auto it = m_counts.find(projectId);
    return it == m_counts.end() ? 0 : it->second;
}

void LeakState::countIn(const std::string& projectId)
{
    ++m_counts[projectId];
}

void LeakState::countOut(const std::string& projectId)
{
    // An absent entry becomes 0, never negative: the count of an equal copy's project still
    // drops, but only down to nothing.
    auto it = m_counts.find(projectId);
    if (it == m_counts.end())
        m_counts[projectId] = 0;
    else
        it->second = std::max<std::int64_t>(0, it->second - 1);
}

LeakState::List LeakState::leaksOfProject(const std::string& projectId) const
{
    List leaks;
    for (const Ptr& leak : m_list) {
        if (leak->project_id == projectId)
            leaks.push_back(leak);
    }
    return leaks;
}

void LeakState::reloadLeak(const std::string& id, const Json& current)
{
    if (reloadCounted(id, current))
        placeInTableOrder();
    notifyListeners();
}

void LeakState::refreshRows(const std::vector<std::string>& ids, bool notify)
{
    Table<Leak> table(dbManager());
    bool added = false;
    for (const std::string& id : ids) {
        const Ptr row = table.getById(id);
        // The call stands before `|| added`, as the short circuit would otherwise skip the reloads
        // after the first added row. A row that is gone is passed on as a null Json.
        if (isChange(id, row))
            added = reloadCounted(id, row ? row->toJson() : Json(nullptr)) || added;
    }
    if (added)
        placeInTableOrder();
    if (notify)
        notifyListeners();
}

bool LeakState::reloadCounted(const std::string& id, const Json& current)
{
    // The old project is read before the reload replaces the record. A leak moved from a project
    // with 3 leaks to one with 1 leaves both at 2; a new leak is only counted in, a removed one
    // only out.
    if (const Ptr before = findById(id))
        countOut(before->project_id);
    const bool added = reloadRecord(id, current);
    if (const Ptr after = findById(id))
        countIn(after->project_id);
    return added;
}

void LeakState::loadLeaks()
{
    loadList();
    // Without this a second load would double the counts.
    m_counts.clear();
    for (const Ptr& leak : m_list)
        countIn(leak->project_id);
    notifyListeners();
}

void LeakState::updateLeak(Ptr leak, const Json* edited)
{
    updateLeakNoNotify(std::move(leak), edited);
    notifyListeners();
}

void LeakState::deleteLeak(const Ptr& leak)
{
    deleteLeakNoNotify(leak);
    notifyListeners();
}

void LeakState::createLeakNoNotify(Ptr leak)
{
    // Copied first, since `leak` is moved away; counting follows the creation, so an exception
    // there leaves the count as it was.
    const std::string projectId = leak->project_id;
    createRecord(std::move(leak));
    countIn(projectId);
}

void LeakState::createLeaksNoNotify(const List& leaks)
{
    createRecords(leaks, [this](const Leak& leak) { countIn(leak.project_id); });
}

void LeakState::updateLeakNoNotify(Ptr leak, const Json* edited)
{
    updateRecord(std::move(leak), edited);
}

void LeakState::deleteLeakNoNotify(const Ptr& leak)
{
    deleteRecord(leak);
    countOut(leak->project_id);
}
