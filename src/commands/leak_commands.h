#pragma once

#include <array>
#include <memory>

#include <QString>

#include "commands/form.h"
#include "models/leak.h"

class AppLocalizations;
class Dialogs;
class LeakState;

// The leak editor of the project screen: its three text fields (rules/form.h), "Save" and
// "Delete".

using LeakFieldInfo = FieldInfo<LeakField, Leak>;
const std::array<LeakFieldInfo, kLeakFieldCount>& leakFields();
QString leakFieldLabel(LeakField field, const AppLocalizations& l10n);

// Writes the three texts into the leak, stamps `update_at` now and stores it, waiting for the
// write; "Done" only after it went through. When it fails the leak in memory keeps its old values
// and "Save leak error" shows the failure. Nothing is computed.
// On a server, `began` (the text each field showed when the user began to edit it, none for a
// field not edited) limits the check against other workstations' changes to the fields the user
// changed, and the others keep their changes; `reloaded` is set when the user chose to take the
// record as the other workstation left it.
Outcome saveLeak(LeakState& state, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Leak>& leak,
    const QString& location, const QString& group, const QString& note,
    const FormStarts<kLeakFieldCount>* began = nullptr, bool* reloaded = nullptr);

// Asks first ("Cancel" is the default), then deletes the leak's record; its media files stay.
Outcome deleteLeak(LeakState& state, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Leak>& leak);
