#include "commands/command_transaction.h"

#include <functional>

#include "state/app_states.h"
#include "utils/log.h"

CommandTransaction::CommandTransaction(AppStates& states)
    : m_states(states)
    , m_db(states.data.db().database())
{
    m_transaction.emplace(m_db);
}

CommandTransaction::~CommandTransaction()
{
    if (const auto error = finish())
        Log::line("exception " + *error);
}

std::optional<std::string> CommandTransaction::finish()
{
    if (!m_transaction)
        return std::nullopt;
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
    if (error) {
        const std::function<void()> reloads[] = {
            [this] { m_states.projectState.loadProjects(); },
            [this] { m_states.leakState.loadLeaks(); },
            [this] { m_states.customerState.loadCustomers(); },
        };
        for (const auto& reload : reloads) {
            try {
                reload();
            } catch (const std::exception& e) {
                Log::line(std::string("exception ") + e.what());
            }
        }
    }
    return error;
}
