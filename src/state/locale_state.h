#pragma once

#include <optional>

#include "l10n/app_locale.h"
#include "state/notifier.h"

// The language the user picked in the language menu; none until then (held for this run only).
class LocaleState : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;

    const std::optional<AppLocale>& locale() const { return m_locale; }
    void setLocale(const AppLocale& locale)
    {
        m_locale = locale;
        notifyListeners();
    }

private:
    std::optional<AppLocale> m_locale;
};
