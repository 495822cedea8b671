#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/database.h"

struct AppStates;

// The one transaction of a batch command (the import, a project deletion), a ScopedTransaction
// that also keeps the state holders' lists true: they change as each write succeeds, so they only
// tell the truth if the batch really reaches the database. When it does not (the commit fails,
// SQLite dropped the whole transaction after an I/O error, or the batch is rolled back), the
// project, leak and customer lists are read again from the database. As with ScopedTransaction,
// only commit() keeps the batch: one left without it is rolled back.
class CommandTransaction {
public:
    // Throws DatabaseError when the database cannot be opened.
    explicit CommandTransaction(AppStates& states);
    ~CommandTransaction();
    CommandTransaction(const CommandTransaction&) = delete;
    CommandTransaction& operator=(const CommandTransaction&) = delete;

    // Commits now. Gives the reason when the batch did not reach the database (the lists have
    // then been reloaded), nothing when it did. Later calls do nothing.
    std::optional<std::string> commit();
    // Undoes every write of the batch and reads the lists again: on a team's server a command that
    // failed leaves nothing of itself for the other workstations. Later calls do nothing. Also
    // what the destructor does when neither was called.
    void rollback();
    // Whether other workstations see the batch and write meanwhile (asked of the transaction's own
    // connection: the data manager replaces one that broke).
    bool sharedByWorkstations() const { return m_db.sharedByWorkstations(); }

private:
    void reloadLists();

    AppStates& m_states;
    Database& m_db;
    std::optional<ScopedTransaction> m_transaction;
    std::int64_t m_changesAtStart = 0;
};

// In the open transaction, on a team's server: holds the project against the commands of other
// workstations on it until the transaction ends (an import, a deletion and a settings save each
// alone), then reads the project and its leaks again, so that the command works on them as the
// last of those commands committed them, not as this workstation read them before. On the local
// file, which one program has to itself, nothing. `readProject` false leaves the project's own
// record as it is (a deletion removes it by its id whatever it holds).
void holdProject(AppStates& states, const std::string& projectId, bool readProject = true);

// The same for a write beside one leak (its repair): shared with other such writes, and the leak
// must still be stored; throws std::runtime_error naming it when another workstation deleted it.
void holdLeak(AppStates& states, const std::string& leakId, const std::string& projectId);
