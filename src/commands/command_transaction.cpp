#include "commands/command_transaction.h"

#include <functional>
#include <iostream>

#include "data/db_manager.h"
#include "state/app_states.h"

CommandTransaction::CommandTransaction(AppStates& states)
    : m_states(states)
{
    Database* db = DBManager::getDB();
    const bool joined = db && db->inTransaction();
    m_transaction.emplace();
    if (db && !joined && db->inTransaction())
        m_db = db;
}

CommandTransaction::~CommandTransaction()
{
    if (const auto error = finish())
        std::cout << "exception " << *error << std::endl;
}

std::optional<std::string> CommandTransaction::finish()
{
    if (!m_transaction)
        return std::nullopt;
    std::optional<std::string> error;
    if (m_db && !m_db->inTransaction())
        error = "the database dropped the changes of this command";
    try {
        m_transaction->commit();
    } catch (const DatabaseError& e) {
        if (!error)
            error = e.what();
    }
    m_transaction.reset();
    if (error) {
        const std::function<void()> reloads[] = {
            [this] { m_states.projectState.getAllProject(); },
            [this] { m_states.leakState.getAllLeak(); },
            [this] { m_states.customerState.getAllCustomer(); },
        };
        for (const auto& reload : reloads) {
            try {
                reload();
            } catch (const std::exception& e) {
                std::cout << "exception " << e.what() << std::endl;
            }
        }
    }
    return error;
}
