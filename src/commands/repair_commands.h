#pragma once

#include <QLocale>

#include <QDate>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "commands/form.h"
#include "commands/outcome.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "rules/repair_status.h"

class AppLocalizations;
class Dialogs;
struct AppStates;

// The repair of a leak as the project screen's repair row and `quor repair` edit it (its fields:
// rules/form.h).

using RepairFieldInfo = FieldInfo<RepairField, LeakRepair>;
const std::array<RepairFieldInfo, kRepairFieldCount>& repairFields();

// What a leak's repair holds, or an open repair when it has none.
RepairForm repairFormOf(const LeakRepair* repair);

QString repairFieldLabel(RepairField field, const AppLocalizations& l10n);
// The message for a field that fails its check, naming the value; empty when it passes.
QString checkRepairField(RepairField field, const QString& text, const AppLocalizations& l10n);

// Who changes a repair: the name the user is logged in with on this machine.
QString currentUserName();
// The name a history row keeps: the login name, and on a team's server also the workstation's
// host name ("jana@werkstatt-3").
QString historyAuthor(const AppStates& states);

struct SaveRepairResult : FormResult<kRepairFieldCount> {
    // The user chose to take the repair as another workstation left it.
    bool reloaded = false;
};

// Checks the form; when it passes, stores the leak's repair with a history row of the change and
// waits for the write: "Done" once it went through, otherwise "Save repair error" with the failure
// and nothing changed. `quiet` leaves out the "Done" (the command line prints nothing on success).
// On a server, `began` (the text each field showed when the user began to edit it) limits the
// check against other workstations' changes to the fields the user changed; a field another
// workstation changed too is refused with the dialog that offers to reload. `author`, when given,
// is the history's "who" instead of this workstation's user (a paired phone's name).
SaveRepairResult saveRepair(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const Leak& leak,
    const RepairForm& form, bool quiet = false, const FormStarts<kRepairFieldCount>* began = nullptr,
    const QString& author = QString());

// One change of a leak's repair as it is shown: when (local time), the status in the user's
// language, who, and the note given with it.
struct RepairHistoryLine {
    std::string when;
    std::string status;
    std::string who;
    std::string note;
};
// The leak's repair history, oldest first, as `quor history` prints it and the repair row's
// History shows it.
std::vector<RepairHistoryLine> repairHistoryLines(
    AppStates& states, const std::string& leakId, const AppLocalizations& l10n);

// Marks the leaks verified, each with a history row whose note names the survey that confirmed
// it in the user's language; all or none are stored. Gives the failure's text, or nothing.
std::optional<std::string> markVerified(AppStates& states, const std::vector<std::shared_ptr<Leak>>& leaks,
    const Project& confirmedBy, const AppLocalizations& l10n);
