/*
 * Turns the server's notifications into rereads of the lists. start() begins listening and watches
 * the connection's socket; when that becomes readable, poll() takes the waiting notifications,
 * merges them per table and has the matching state reread single rows or its whole table, which
 * also notifies the screens. While the connection is busy, a timer calls poll() again later.
 * m_listening remembers the connection that was set up, so poll() notices when another has taken
 * its place.
 */
#include "state/server_watch.h"

#include <map>
#include <set>

#include <QSocketNotifier>

#include "data/pg_database.h"
#include "state/app_states.h"
#include "utils/log.h"

ServerWatch::ServerWatch(AppStates& states, QObject* parent)
    : QObject(parent)
    , m_states(states)
{
    // Fires once per start; poll() starts it again if the connection is still busy after the 200
    // ms.
    m_retry.setSingleShot(true);
    m_retry.setInterval(200);
    connect(&m_retry, &QTimer::timeout, this, &ServerWatch::poll);
}

ServerWatch::~ServerWatch() = default;

void ServerWatch::start()
{
    if (!m_states.data.db().onServer())
        return;
    try {
        auto* db = dynamic_cast<PgDatabase*>(&m_states.data.db().database());
        if (!db || db == m_listening)
            return;
        db->listen(PgDatabase::kChangesChannel);
        // Set only after listen() succeeded: if that throws, m_listening stays different from the
        // connection, and the next poll() calls start() again.
        m_listening = db;
        delete m_notifier;
        m_notifier = new QSocketNotifier(db->socket(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ServerWatch::poll);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
    }
}

int ServerWatch::poll()
{
    auto* db = dynamic_cast<PgDatabase*>(m_states.data.db().getDB());
    if (!db)
        return 0;
    if (db != m_listening) {
        // The connection was opened anew: what was sent meanwhile is lost, so every list is read.
        m_listening = nullptr;
        start();
        m_states.loadAll();
        return 0;
    }
    if (db->lent() || db->inTransaction() || db->transactionFailed()) {
        // The socket stays readable until the notifications are read: it is not watched until
        // the command has ended.
        if (m_notifier)
            m_notifier->setEnabled(false);
        m_retry.start();
        return 0;
    }
    if (m_notifier)
        m_notifier->setEnabled(true);
    std::vector<std::string> payloads;
    try {
        payloads = db->takeNotifications(PgDatabase::kChangesChannel);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        return 0;
    }
    // Per table the rows to read again; a table without rows is read whole.
    std::map<std::string, std::set<std::string>> rows;
    std::set<std::string> whole;
    for (const std::string& text : payloads) {
        // With exceptions turned off, text that is not JSON gives a discarded value, which is not
        // an object and is skipped by the next check.
        const Json payload = Json::parse(text, nullptr, false);
        if (!payload.is_object() || !payload.contains("table") || !payload["table"].is_string())
            continue;
        const std::string table = payload["table"].get<std::string>();
        if (payload.contains("ids") && payload["ids"].is_array()) {
            for (const Json& id : payload["ids"]) {
                if (id.is_string())
                    rows[table].insert(id.get<std::string>());
            }
        } else {
            whole.insert(table);
        }
    }
    // A whole read wins over single rows, since it covers them. Ids "a", "b" in one payload and
    // "b", "c" in another make one refresh of "a", "b" and "c", as the set drops the duplicate.
    // The try is per table, so a failed read is logged and the remaining tables are still
    // refreshed.
    const auto refresh = [&](const std::string& table, auto& state, auto loadWhole) {
        try {
            if (whole.count(table))
                (state.*loadWhole)();
            else if (rows.count(table))
                state.refreshRows(std::vector<std::string>(rows[table].begin(), rows[table].end()));
        } catch (const std::exception& e) {
            Log::line(std::string("exception ") + e.what());
        }
    };
    refresh(Project::kName, m_states.projectState, &ProjectState::loadProjects);
    refresh(Leak::kName, m_states.leakState, &LeakState::loadLeaks);
    refresh(Customer::kName, m_states.customerState, &CustomerState::loadCustomers);
    refresh(ServiceCompany::kName, m_states.serviceCompanyState, &ServiceCompanyState::loadServiceCompanies);
    refresh(UnitSystem::kName, m_states.unitSystemState, &UnitSystemState::loadUnitSystems);
    refresh(LeakRepair::kName, m_states.repairState, &RepairState::loadRepairs);
    refresh(ProjectEnergy::kName, m_states.energyState, &EnergyState::loadEnergy);
    // Payloads that were skipped as malformed are counted too.
    return static_cast<int>(payloads.size());
}
