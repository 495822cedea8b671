#pragma once

#include <memory>
#include <vector>

#include "commands/outcome.h"
#include "commands/survey_comparison.h"
#include "models/project.h"

class AppLocalizations;
class Dialogs;
struct AppStates;

// A survey compared with an earlier one of the same plant, as the project screen's
// "Compare with…" offers it.

// The surveys `later` can be compared with: every other project started before it (by its
// start, `create_at`), those whose customer has the same name as its own first (blanks around
// and case do not count; an empty name matches none), each group the latest first.
std::vector<std::shared_ptr<Project>> earlierSurveys(const AppStates& states, const Project& later);

// The two projects' leaks as the state holders have them, compared.
SurveyComparison compareWithEarlier(
    const AppStates& states, const std::shared_ptr<Project>& earlier, const std::shared_ptr<Project>& later);

// Marks the earlier survey's fixed leaks verified by the later survey, after asking ("Cancel",
// which keeps the repairs as they are, is the default): all of them or, when the write fails,
// none, with "Mark verified error" and the failure. Cancelled when nobody confirmed or no leak is
// fixed.
Outcome runMarkFixedVerified(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const SurveyComparison& comparison);
