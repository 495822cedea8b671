#pragma once

#include <string>
#include <unordered_map>

#include "models/leak.h"
#include "state/record_state.h"

class LeakState : public RecordState<Leak> {
    Q_OBJECT
public:
    using RecordState::RecordState;

    const List& leakList() const { return m_list; }
    // Number of leaks per project id, kept up to date by create and delete.
    const std::unordered_map<std::string, std::int64_t>& leakCountByProject() const { return m_counts; }
    // The count the project list shows: 0 for a project without an entry.
    std::int64_t leakCountOf(const std::string& projectId) const;

    // Reads the leak table into the list, counts the leaks of each project, then notifies.
    void loadLeaks();
    // `edited`: the fields a form changed, with their values when the editing began (RecordState).
    void updateLeak(Ptr leak, const Json* edited = nullptr);
    void deleteLeak(const Ptr& leak);

    // Batch variants for import, project deletion and re-conversion: they change the database
    // and the list but tell nobody; the batch calls notify() once at its end.
    void createLeakNoNotify(Ptr leak);
    // The same for several, in their order, with fewer statements on a server.
    void createLeaksNoNotify(const List& leaks);
    void updateLeakNoNotify(Ptr leak, const Json* edited = nullptr);
    void deleteLeakNoNotify(const Ptr& leak);
    // The leaks of one project, in list order.
    List leaksOfProject(const std::string& projectId) const;
    void notify() { notifyListeners(); }

    Ptr findLeakByID(const std::string& id) const { return findById(id); }

    // Takes a leak as another workstation left it (null: deleted there) into the list, then
    // notifies.
    void reloadLeak(const std::string& id, const Json& current);
    // Reads these leaks again after another workstation wrote them, then notifies.
    void refreshRows(const std::vector<std::string>& ids, bool notify = true);

private:
    // Gives whether the leak was new to the list (see reloadRecord).
    bool reloadCounted(const std::string& id, const Json& current);
    void countIn(const std::string& projectId);
    void countOut(const std::string& projectId);

    std::unordered_map<std::string, std::int64_t> m_counts;
};
