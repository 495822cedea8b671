#pragma once

#include <optional>
#include <string>

#include "data/database.h"

struct AppStates;

// The one transaction of a batch command (the import, a project deletion). The state holders
// change their lists as each write succeeds, so the lists only tell the truth if the batch really
// reaches the file. When it does not (the commit fails, or SQLite dropped the whole transaction
// after an I/O error), the project, leak and customer lists are read again from the database.
class CommandTransaction {
public:
    // Throws DatabaseError when the database cannot be opened.
    explicit CommandTransaction(AppStates& states);
    ~CommandTransaction();
    CommandTransaction(const CommandTransaction&) = delete;
    CommandTransaction& operator=(const CommandTransaction&) = delete;

    // Commits now. Gives the reason when the batch did not reach the database (the lists have
    // then been reloaded), nothing when it did. Later calls do nothing.
    std::optional<std::string> finish();

private:
    AppStates& m_states;
    Database& m_db;
    std::optional<ScopedTransaction> m_transaction;
};
