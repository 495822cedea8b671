#pragma once

#include <QString>

#include "state/notifier.h"

// The route of the screen most recently opened (a null text at start).
class PageState : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;

    const QString& page() const { return m_page; }
    void setPage(const QString& name)
    {
        m_page = name;
        notifyListeners();
    }

private:
    QString m_page;
};
