#pragma once

#include "commands/outcome.h"

class AppLocalizations;
class Dialogs;
struct AppStates;

// Imports a detector export: asks for the folder, reads its project_leaks.json, creates or
// refreshes the project and its leaks by their time stamps and copies their photos and voice
// memos to <application folder>/storage/<project id>/. Every ending shows a dialog: the "Done"
// message, or the reason the import stopped. Cancelled when no folder was chosen.
Outcome importProject(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n);

// What the "Import Project" button does: the import under the progress dialog "Import Project ...",
// which is closed however the import ends.
Outcome runImportProject(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n);
