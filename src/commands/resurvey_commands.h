#pragma once

#include <memory>

#include <QString>
#include <vector>

#include "commands/outcome.h"
#include "models/project.h"
#include "rules/survey_comparison.h"

class AppLocalizations;
class Dialogs;
struct AppStates;

// A survey compared with an earlier one of the same plant, as the project screen's
// "Compare with…" offers it.

// The surveys `later` can be compared with: every other project that did not start after it (by
// its start, `create_at`; a survey of the same moment is offered too), those whose customer has
// the same name as its own first (blanks around and case do not count; an empty name matches
// none), each group the latest first by start, then by end (`update_at`).
std::vector<std::shared_ptr<Project>> earlierSurveys(const AppStates& states, const Project& later);

// Whether the two projects' customers have the same name, as earlierSurveys() compares them.
bool sameCustomer(const AppStates& states, const Project& a, const Project& b);

// Why `earlier` cannot be taken as the earlier survey of `later`, naming both with their start
// dates: it is the same project, or it started after `later`. Empty when it can.
QString comparisonOrderProblem(const Project& earlier, const Project& later, const AppLocalizations& l10n);

// The earlier survey's leaks that the later one no longer finds and that are not verified yet:
// what marking them verified changes.
std::vector<std::shared_ptr<Leak>> fixedLeaksToVerify(const AppStates& states, const SurveyComparison& comparison);

// The two projects' leaks as the state holders have them, compared.
SurveyComparison compareWithEarlier(
    const AppStates& states, const std::shared_ptr<Project>& earlier, const std::shared_ptr<Project>& later);

// Marks the earlier survey's fixed leaks verified by the later survey, after asking ("Cancel",
// which keeps the repairs as they are, is the default; the question names the earlier survey,
// its customer and dates, and counts the leaks it changes): all of them or, when the write
// fails, none, with "Mark verified error" and the failure. Leaks verified already are left as
// they are. Cancelled when nobody confirmed or no leak is left to verify.
Outcome runMarkFixedVerified(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const SurveyComparison& comparison);
