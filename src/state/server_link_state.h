#pragma once

#include "state/notifier.h"

// Whether the window follows what other workstations write to the server, or has lost the
// connection and is trying to get it back (the app bar says so while it lasts). Always following
// on the local file.
class ServerLinkState : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;

    bool reconnecting() const { return m_reconnecting; }
    void setReconnecting(bool reconnecting)
    {
        if (reconnecting == m_reconnecting)
            return;
        m_reconnecting = reconnecting;
        notifyListeners();
    }

private:
    bool m_reconnecting = false;
};
