#include "commands/resurvey_commands.h"

#include <algorithm>

#include <QString>

#include "commands/dialogs.h"
#include "commands/repair_commands.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "utils/log.h"

namespace {

// A start stamp as seconds; one that is not a number counts as the earliest.
qint64 startOf(const Project& project)
{
    bool ok = false;
    const qint64 seconds = QString::fromStdString(project.create_at).toLongLong(&ok);
    return ok ? seconds : 0;
}

QString customerKey(const AppStates& states, const std::string& projectId)
{
    const auto customer = states.customerState.findCustomerByID(projectId);
    return customer ? QString::fromStdString(customer->name).trimmed().toCaseFolded() : QString();
}

} // namespace

std::vector<std::shared_ptr<Project>> earlierSurveys(const AppStates& states, const Project& later)
{
    const qint64 start = startOf(later);
    const QString customer = customerKey(states, later.id);
    struct Candidate {
        std::shared_ptr<Project> project;
        bool sameCustomer;
        qint64 start;
    };
    std::vector<Candidate> found;
    for (const auto& project : states.projectState.projectList()) {
        if (project->id == later.id || startOf(*project) >= start)
            continue;
        found.push_back(
            { project, !customer.isEmpty() && customerKey(states, project->id) == customer, startOf(*project) });
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.sameCustomer != b.sameCustomer)
            return a.sameCustomer;
        return a.start > b.start;
    });
    std::vector<std::shared_ptr<Project>> surveys;
    surveys.reserve(found.size());
    for (const Candidate& c : found)
        surveys.push_back(c.project);
    return surveys;
}

SurveyComparison compareWithEarlier(
    const AppStates& states, const std::shared_ptr<Project>& earlier, const std::shared_ptr<Project>& later)
{
    return compareSurveys(
        earlier, states.leakState.leaksOfProject(earlier->id), later, states.leakState.leaksOfProject(later->id));
}

Outcome runMarkFixedVerified(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const SurveyComparison& comparison)
{
    std::vector<std::shared_ptr<Leak>> fixed;
    for (const ComparedLeak& leak : comparison.leaks) {
        if (leak.matchClass == MatchClass::Fixed && leak.earlier)
            fixed.push_back(leak.earlier);
    }
    if (fixed.empty() || !comparison.earlier || !comparison.later)
        return Outcome::Cancelled;

    const QString question
        = l10n.markFixedVerifiedQuestion()
              .arg(fixed.size())
              .arg(QString::fromStdString(comparison.earlier->name), QString::fromStdString(comparison.later->name));
    const QString answer
        = dialogs.confirm(l10n.markFixedVerified(), question, { l10n.markVerified(), l10n.cancel() }, l10n.cancel());
    if (answer != l10n.markVerified())
        return Outcome::Cancelled;

    if (const auto error = markVerified(states, fixed, *comparison.later)) {
        Log::line("Mark verified exception: " + *error);
        dialogs.message(
            l10n.markVerifiedError(), l10n.exception() + ": " + QString::fromStdString(*error), { l10n.ok() });
        return Outcome::Failed;
    }
    dialogs.message(l10n.markFixedVerified(), l10n.done() + " !", { l10n.ok() });
    return Outcome::Done;
}
