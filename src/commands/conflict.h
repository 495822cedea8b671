#pragma once

#include <map>
#include <string>

#include <QString>

#include "models/json_value.h"

class AppLocalizations;
class ConflictError;
class Dialogs;

// A save refused because another workstation changed or deleted the record since this one read
// it (data on a server): the dialog names the record (`name`, e.g. "Leak T-0815") and the fields
// that differ from `read`, by their labels where the screen shows one (`labels`, by column), and
// offers "Reload" beside "Cancel", which is the default and keeps what the user typed. True when
// the user chose to reload.
bool offerReload(Dialogs& dialogs, const AppLocalizations& l10n, const QString& name, const Json& read,
    const ConflictError& conflict, const std::map<std::string, QString>& labels);
