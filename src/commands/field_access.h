#pragma once

#include <optional>
#include <string>

#include <QString>

#include "models/field_device.h"
#include "models/json_value.h"

class AppLocalizations;
struct AppStates;

// What the field page reads and writes, as JSON, whatever carries it: the leaks and projects a
// paired phone sees and the repair it records. The reads come from the state holders, which the
// caller keeps current; the write goes through the repair command the window uses, with its
// checks and messages.
namespace FieldAccess {

// Every project: id, name, customer, leaks, open (neither repaired nor verified), currency.
Json projects(AppStates& states);

// The leaks of a project, costliest first, those whose tag, location, group, note or repair match
// `search` and, when given, with `status`: what the list of the page shows. None for no such
// project.
std::optional<Json> leaks(AppStates& states, const std::string& projectId, const QString& search, const QString& status,
    const AppLocalizations& l10n);

// One leak with everything the page shows and a `state`, the version of its repair as read,
// which a change sends back. None where the project has no such leak.
std::optional<Json> leak(
    AppStates& states, const std::string& projectId, const std::string& leakId, const AppLocalizations& l10n);

// The version of a leak's repair: changes whenever any of its fields does; "open" for none.
std::string repairState(AppStates& states, const std::string& leakId);

// What a write answers: an HTTP-like status and the body.
struct Answer {
    int status = 200;
    Json body;
};

// Records a repair the phone sent: {"status", "note", "repairCost", "state", "clientId"}. The
// status is one of open, assigned, repaired, deferred (verified stays the desk's, after a
// re-survey). 403 for a view device, 404 for no such leak, 400 for a body that is no such object,
// 422 with the fields' messages when a check fails, 409 with the leak as it is now when its repair
// changed since `state` was read (never overwritten), 200 with the leak when stored; a change whose
// clientId was applied already answers 200 with the leak as it is, applied once. The history's
// "who" is the device's name.
Answer saveRepair(AppStates& states, const FieldDevice& device, const std::string& projectId, const std::string& leakId,
    const Json& body, const AppLocalizations& l10n);

// The file of a leak's medium: "photo1", "photo2", "memo1" or "memo2"; none for another id, a
// leak without it, or a stored name that would leave the project's media folder.
std::optional<QString> mediaFile(
    AppStates& states, const std::string& projectId, const std::string& leakId, const std::string& mediaId);

} // namespace FieldAccess
