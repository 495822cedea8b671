#pragma once

#include <memory>

#include "commands/outcome.h"

class AppLocalizations;
class Dialogs;
struct AppStates;
struct Project;

// Deletes a project with everything that belongs to it, after the user confirmed with "yes":
// its media folder, its leaks, its customer and the project record. Each of the four is tried
// even when an earlier one failed; every failure is shown in a dialog of its own. Cancelled when
// the user did not confirm, Failed when a step failed, Done otherwise.
Outcome deleteProject(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Project>& project);

// What the row's delete button does: the deletion under the progress dialog "Delete Project ...",
// which is closed however the deletion ends.
Outcome runDeleteProject(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Project>& project);
