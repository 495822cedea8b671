#pragma once

#include "commands/dialogs.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"

class FieldServing;
class Navigator;

// What every screen reaches through the application root: the shared state holders, the dialogs,
// the navigator and the texts of the current language.
struct AppContext {
    AppStates& states;
    Dialogs& dialogs;
    Navigator& navigator;
    const AppLocalizations* l10n = nullptr;
    // Where the window serves the field page; none where it does not (the page is served by
    // `quor serve`).
    FieldServing* fieldServing = nullptr;

    const AppLocalizations& tr() const { return *l10n; }

    // Says that the data could not be read (the states' load error): the file is left as it
    // was, or the server is waited for.
    void sayDataNotRead() const
    {
        const QString text = states.data.db().onServer() ? tr().serverNotRead() : tr().dataNotRead();
        dialogs.message(tr().dataNotReadTitle(), text.arg(QString::fromStdString(states.loadError())), { tr().ok() });
    }
};
