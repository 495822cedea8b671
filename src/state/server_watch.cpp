#include "state/server_watch.h"

#include <algorithm>
#include <map>
#include <set>

#include <QSocketNotifier>
#include <QThread>
#include <QtConcurrent>

#include "data/server_setting.h"
#include "state/app_states.h"
#include "utils/log.h"

namespace {

// A command of the window waits for its work in a local event loop, holding the connection: the
// connection is neither replaced nor read from under it.
bool commandRunning()
{
    return QThread::currentThread()->loopLevel() > 1;
}

} // namespace

ServerWatch::ServerWatch(AppStates& states, QObject* parent)
    : QObject(parent)
    , m_states(states)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(200);
    connect(&m_retry, &QTimer::timeout, this, &ServerWatch::poll);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &ServerWatch::tryReconnect);
    connect(&m_attempt, &QFutureWatcher<bool>::finished, this, &ServerWatch::reconnectTried);
    // A list read again (the refresh button) may have opened the connection anew.
    connect(&m_states.projectState, &Notifier::changed, this, [this] {
        if (m_states.data.db().isOpen() && m_states.data.db().openCount() != m_listeningTo && m_listeningTo != 0)
            followNewConnection();
    });
}

ServerWatch::~ServerWatch()
{
    m_attempt.waitForFinished();
}

void ServerWatch::start()
{
    DBManager& manager = m_states.data.db();
    if (!manager.onServer())
        return;
    try {
        ChangeFeed* feed = manager.database().changeFeed();
        if (!feed || manager.openCount() == m_listeningTo)
            return;
        feed->listen();
        m_listeningTo = manager.openCount();
        if (m_notifier) {
            // It may be the one whose signal runs now.
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
        }
        m_notifier = new QSocketNotifier(feed->socket(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ServerWatch::poll);
    } catch (const std::exception& e) {
        lost(e.what());
    }
}

void ServerWatch::followNewConnection()
{
    // What was sent meanwhile is lost, so every list is read.
    m_listeningTo = 0;
    start();
    if (m_listeningTo == 0)
        return;
    m_states.loadAll();
    m_reconnect.stop();
    m_reconnectDelay = kFirstRetryMs;
    m_states.serverLink.setReconnecting(false);
}

void ServerWatch::lost(const std::string& why)
{
    if (m_notifier) {
        // A closed socket stays readable: it is not watched any more.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_listeningTo = 0;
    if (!m_states.serverLink.reconnecting()) {
        Log::line("the connection to the database server was lost (" + why + "); reconnecting");
        m_reconnectDelay = kFirstRetryMs;
    }
    m_states.serverLink.setReconnecting(true);
    if (!m_reconnect.isActive() && !m_attempt.isRunning())
        m_reconnect.start(m_reconnectDelay);
}

void ServerWatch::tryReconnect()
{
    if (commandRunning()) {
        m_reconnect.start(kFirstRetryMs);
        return;
    }
    // Off the window's thread: a server that does not answer takes the connection time-out.
    const std::string server = m_states.data.db().server();
    m_attempt.setFuture(QtConcurrent::run([server] {
        try {
            ServerSetting::connect(server);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }));
}

void ServerWatch::reconnectTried()
{
    if (!m_attempt.result() || commandRunning()) {
        if (m_attempt.result())
            m_reconnectDelay = kFirstRetryMs;
        else
            m_reconnectDelay = std::min(m_reconnectDelay * 2, kLongestRetryMs);
        m_reconnect.start(m_reconnectDelay);
        return;
    }
    // The server answers: the window's connection is opened anew (the broken one is dropped
    // there), listened on, and every list read.
    Log::line("the database server answers again");
    if (m_states.data.db().isOpen() && m_states.data.db().openCount() == m_listeningTo)
        m_listeningTo = 0;
    followNewConnection();
    if (m_listeningTo == 0 && !m_reconnect.isActive())
        m_reconnect.start(m_reconnectDelay);
}

int ServerWatch::poll()
{
    DBManager& manager = m_states.data.db();
    Database* db = manager.current();
    ChangeFeed* feed = db ? db->changeFeed() : nullptr;
    if (!feed) {
        if (manager.onServer() && !m_states.serverLink.reconnecting())
            lost("the connection is closed");
        return 0;
    }
    if (db->broken()) {
        lost("the connection broke");
        return 0;
    }
    if (manager.openCount() != m_listeningTo) {
        if (commandRunning()) {
            m_retry.start();
            return 0;
        }
        // The connection was opened anew elsewhere.
        followNewConnection();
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
    std::vector<TableChange> changes;
    try {
        changes = feed->take();
    } catch (const std::exception& e) {
        lost(e.what());
        return 0;
    }
    // Per table the rows to read again; a table without rows is read whole.
    std::map<std::string, std::set<std::string>> rows;
    std::set<std::string> whole;
    for (const TableChange& change : changes) {
        if (change.whole)
            whole.insert(change.table);
        else if (!change.ids.empty())
            rows[change.table].insert(change.ids.begin(), change.ids.end());
    }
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
    m_changesTaken += changes.size();
    return static_cast<int>(changes.size());
}
