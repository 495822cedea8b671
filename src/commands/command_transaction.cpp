/*
 * Keeps the lists in memory in step with the database while a command writes several records in
 * one transaction. The constructor opens it, and either commit() or rollback() ends it and empties
 * the optional, which turns later calls and the destructor into no-ops. The two free functions
 * take a project's lock inside such a transaction before the command relies on what it has read.
 */
#include "commands/command_transaction.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "state/app_states.h"
#include "utils/log.h"

CommandTransaction::CommandTransaction(AppStates& states)
    : m_states(states)
    , m_db(states.data.db().database())
{
    // The counter is read once the transaction is open; rollback() compares against it to see
    // whether the batch wrote.
    m_transaction.emplace(m_db);
    m_changesAtStart = m_db.totalChanges();
}

CommandTransaction::~CommandTransaction()
{
    rollback();
}

std::optional<std::string> CommandTransaction::commit()
{
    if (!m_transaction)
        return std::nullopt;
    // The transaction is ours but the connection is no longer in one: the writes are already gone.
    // This reason is kept even if the commit below fails too.
    std::optional<std::string> error;
    if (m_transaction->owns() && !m_db.inTransaction())
        error = "the database dropped the changes of this command";
    try {
        m_transaction->commit();
    } catch (const DatabaseError& e) {
        if (!error)
            error = e.what();
    }
    m_transaction.reset();
    if (error)
        reloadLists();
    return error;
}

void CommandTransaction::rollback()
{
    if (!m_transaction)
        return;
    const bool wrote = m_db.totalChanges() != m_changesAtStart;
    try {
        m_transaction->rollback();
    } catch (const DatabaseError& e) {
        Log::line(std::string("exception ") + e.what());
    }
    m_transaction.reset();
    // The lists changed only with the writes.
    if (wrote)
        reloadLists();
}

void CommandTransaction::reloadLists()
{
    const std::function<void()> reloads[] = {
        [this] { m_states.projectState.loadProjects(); },
        [this] { m_states.leakState.loadLeaks(); },
        [this] { m_states.customerState.loadCustomers(); },
    };
    // Each list is reloaded on its own, so one that fails does not keep the others from being
    // read.
    for (const auto& reload : reloads) {
        try {
            reload();
        } catch (const std::exception& e) {
            Log::line(std::string("exception ") + e.what());
        }
    }
}

void holdProject(AppStates& states, const std::string& projectId, bool readProject)
{
    Database& db = states.data.db().database();
    if (!db.locksProjects())
        return;
    // The lock comes before the reads; otherwise another workstation could commit between them and
    // leave this one with old rows.
    db.lockProject(projectId, false);
    std::set<std::string> leaks;
    for (const Json& row : db.query("SELECT id FROM leak WHERE project_id = ?", { projectId }))
        leaks.insert(row["id"].get<std::string>());
    // Joins stored and held leaks, so that added and deleted ones are both refreshed: stored A and
    // B with held B and C gives A, B and C.
    for (const auto& leak : states.leakState.leaksOfProject(projectId))
        leaks.insert(leak->id);
    // The command tells the lists' listeners once it is done, as without a server.
    if (readProject)
        states.projectState.refreshRows({ projectId }, false);
    states.leakState.refreshRows(std::vector<std::string>(leaks.begin(), leaks.end()), false);
}

void holdLeak(AppStates& states, const std::string& leakId, const std::string& projectId)
{
    Database& db = states.data.db().database();
    // Passes true where holdProject() passes false: the shared form of the lock, taken before
    // checking that the leak exists.
    db.lockProject(projectId, true);
    if (db.query("SELECT id FROM leak WHERE id = ?", { leakId }).empty())
        throw std::runtime_error("the leak \"" + leakId + "\" is no longer stored: another workstation deleted it");
}
