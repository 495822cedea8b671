#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

struct AppStates;
class QSocketNotifier;

// Keeps a window's lists up to date with what other workstations write to the same server: every
// connection tells of the rows it wrote when it commits (the connection's ChangeFeed); this reads
// those rows again, or the whole table after a large batch, and the state holders tell the screens.
// When the connection is lost (a server restart, the network) it tries to connect again, at
// growing intervals up to half a minute, meanwhile `AppStates::serverLink` says so; once back it
// listens again and reads every list, as what was written meanwhile was never told.
// Does nothing when the data is in the local file.
class ServerWatch : public QObject {
    Q_OBJECT
public:
    explicit ServerWatch(AppStates& states, QObject* parent = nullptr);
    ~ServerWatch() override;

    // Starts listening (again, after the connection was opened anew).
    void start();
    // Reads the changes that arrived and refreshes what they name; gives how many there were.
    // A command that is writing is not interrupted: the notifications wait for its end.
    int poll();

    // The first wait before trying to connect again, and the longest.
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;

private:
    void lost(const std::string& why);
    void tryReconnect();
    void reconnectTried();
    // Follows a connection that was opened anew elsewhere (the refresh of a list, a command).
    void followNewConnection();

    AppStates& m_states;
    int m_listeningTo = 0; // the data manager's count of the connection listened on; 0: none
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_retry;
    QTimer m_reconnect;
    int m_reconnectDelay = kFirstRetryMs;
    QFutureWatcher<bool> m_attempt;
};
