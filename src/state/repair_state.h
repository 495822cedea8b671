#pragma once

#include <string>
#include <vector>

#include "models/leak_repair.h"
#include "rules/repair_status.h"
#include "state/record_state.h"

// The repairs of the leaks, with the history of their changes. Only leaks whose repair was ever
// set have a record; every other leak is open.
class RepairState : public RecordState<LeakRepair>, public RepairLookup {
    Q_OBJECT
public:
    explicit RepairState(DBManager& db, QObject* parent = nullptr)
        : RecordState<LeakRepair>(db, parent)
        , m_db(db)
        , m_history(db)
    {
    }

    void loadRepairs();
    Ptr findRepairByLeakID(const std::string& leakId) const override { return findById(leakId); }

    using RecordState::reloadRecord;

    // Stores the leak's repair (created or replaced) and a history row of the change, without
    // notifying; callers group these in a transaction and notify once. `edited`: the fields a form
    // changed, with their values when the editing began (RecordState); the history row then tells
    // the status and note as stored.
    void saveRepairNoNotify(Ptr repair, RepairEvent change, const Json* edited = nullptr);
    // Every repair and history row of a project's leaks.
    void deleteRepairsOfProjectNoNotify(const std::string& projectId);
    void notify() { notifyListeners(); }

    // The history of one leak, oldest first, read from the database.
    std::vector<RepairEvent> historyOf(const std::string& leakId);

private:
    DBManager& m_db;
    Table<RepairEvent> m_history;
};
