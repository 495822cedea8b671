#pragma once

#include <QString>

#include "commands/outcome.h"

class AppData;
class AppLocalizations;
class Dialogs;

// The window's choice of where the data lives: this computer's file or the team's server. It is
// kept in the application folder and counts from the next start, for the window and the
// command line alike; --database and QUOR_DATABASE still come before it.

struct ConnectionTest {
    bool connected = false;
    QString text; // "Connected to …", or why not; never a password
};

// Connects to `server` once and says how it went; a setting that chooseDatabase would refuse
// (none given, one that cannot be read or that holds a password) is not tried, and the text says
// why.
ConnectionTest testConnection(const QString& server, const AppLocalizations& l10n);

// Keeps `server` (empty: this computer's file) for the next start. A server must be readable,
// hold no password and answer; each refusal is a message and keeps the earlier choice. Done with
// the message that names the database of the next start; Cancelled when nothing changes.
Outcome chooseDatabase(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n, const QString& server);
