#pragma once

#include <QObject>
#include <QTimer>

class AppStates;
class QSocketNotifier;
class PgDatabase;

// Keeps a window's lists up to date with what other workstations write to the same server: every
// connection tells of the rows it wrote when it commits (PgDatabase::kChangesChannel); this reads
// those rows again, or the whole table after a large batch, and the state holders tell the screens.
// Does nothing when the data is in the local file.
class ServerWatch : public QObject {
    Q_OBJECT
public:
    explicit ServerWatch(AppStates& states, QObject* parent = nullptr);
    ~ServerWatch() override;

    // Starts listening (again, after the connection was opened anew).
    void start();
    // Reads the notifications that arrived and refreshes what they name; gives how many there were.
    // A command that is writing is not interrupted: the notifications wait for its end.
    int poll();

private:
    AppStates& m_states;
    const PgDatabase* m_listening = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_retry;
};
