/*
 * Finds the surveys a project can be compared with, runs the comparison and marks the leaks it
 * shows as fixed as verified. earlierSurveys() gives the candidates, comparisonOrderProblem()
 * rejects a pair in the wrong order, and compareWithEarlier() builds the SurveyComparison from the
 * leaks and repairs in the state holders. That comparison is then handed to
 * runMarkFixedVerified(), which picks the leaks through fixedLeaksToVerify(), asks, and stores the
 * change through markVerified(). Apart from this last step the functions here just read the
 * states.
 */
#include "commands/resurvey_commands.h"

#include <algorithm>

#include <QString>

#include "commands/dialogs.h"
#include "commands/repair_commands.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "utils/leak_format.h"
#include "utils/log.h"

namespace {

// A stamp as seconds; one that is not a number counts as the earliest.
qint64 secondsOf(const std::string& stamp)
{
    bool ok = false;
    const qint64 seconds = QString::fromStdString(stamp).toLongLong(&ok);
    return ok ? seconds : 0;
}

qint64 startOf(const Project& project)
{
    return secondsOf(project.create_at);
}

qint64 endOf(const Project& project)
{
    return secondsOf(project.update_at);
}

// The name in the form used for comparing: " Plant A " and "plant a" give the same key. The
// customer is looked up under the project's id. A missing customer and a blank name both give an
// empty key, which sameCustomer() treats as no match.
QString customerKey(const AppStates& states, const std::string& projectId)
{
    const auto customer = states.customerState.findCustomerByID(projectId);
    return customer ? QString::fromStdString(customer->name).trimmed().toCaseFolded() : QString();
}

} // namespace

std::vector<std::shared_ptr<Project>> earlierSurveys(const AppStates& states, const Project& later)
{
    const qint64 start = startOf(later);
    // Holds the sort keys, so that the customer lookups and the parsing of stamps happen once per
    // project and not in each comparison of the sort.
    struct Candidate {
        std::shared_ptr<Project> project;
        bool sameCustomer;
        qint64 start;
        qint64 end;
    };
    std::vector<Candidate> found;
    for (const auto& project : states.projectState.projectList()) {
        // The comparison is strict: a survey that started in the same second stays in the list.
        if (project->id == later.id || startOf(*project) > start)
            continue;
        found.push_back({ project, sameCustomer(states, later, *project), startOf(*project), endOf(*project) });
    }
    // For example, a survey of the same customer started at 100 comes before another customer's
    // started at 200, because the customer decides first. Surveys equal in all three keys keep the
    // order of the project list.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.sameCustomer != b.sameCustomer)
            return a.sameCustomer;
        if (a.start != b.start)
            return a.start > b.start;
        return a.end > b.end;
    });
    std::vector<std::shared_ptr<Project>> surveys;
    surveys.reserve(found.size());
    for (const Candidate& c : found)
        surveys.push_back(c.project);
    return surveys;
}

bool sameCustomer(const AppStates& states, const Project& a, const Project& b)
{
    const QString key = customerKey(states, a.id);
    // The empty check comes first, since two projects without a customer name would otherwise have
    // equal keys and count as the same customer.
    return !key.isEmpty() && customerKey(states, b.id) == key;
}

QString comparisonOrderProblem(const Project& earlier, const Project& later, const AppLocalizations& l10n)
{
    // A project without a name is shown by its id, so the message still tells which one is meant.
    const auto name = [](const Project& p) { return QString::fromStdString(p.name.empty() ? p.id : p.name); };
    const auto date = [](const Project& p) { return QString::fromStdString(LeakFormat::date(p.create_at)); };
    if (earlier.id == later.id)
        return l10n.compareSameSurvey().arg(name(earlier), date(earlier));
    // The same test as in earlierSurveys(), so a survey offered there passes here. The two have to
    // change together.
    if (startOf(earlier) > startOf(later))
        return l10n.compareWrongOrder().arg(name(earlier), date(earlier), name(later), date(later));
    return {};
}

std::vector<std::shared_ptr<Leak>> fixedLeaksToVerify(const AppStates& states, const SurveyComparison& comparison)
{
    std::vector<std::shared_ptr<Leak>> fixed;
    for (const ComparedLeak& leak : comparison.leaks) {
        // The status is read from the repair state at the time of the call, not from the
        // comparison, so leaks verified since the comparison was made drop out.
        if (leak.matchClass == MatchClass::Fixed && leak.earlier
            && states.repairState.statusOf(leak.earlier->id) != RepairStatus::Verified)
            fixed.push_back(leak.earlier);
    }
    return fixed;
}

SurveyComparison compareWithEarlier(
    const AppStates& states, const std::shared_ptr<Project>& earlier, const std::shared_ptr<Project>& later)
{
    return compareSurveys(earlier, states.leakState.leaksOfProject(earlier->id), later,
        states.leakState.leaksOfProject(later->id), [&states](const Leak& leak) {
            // Tells compareSurveys() whether a leak counts as repaired. A leak without a repair
            // record does not.
            const auto repair = states.repairState.findRepairByLeakID(leak.id);
            return repair && isFixed(repair->repairStatus());
        });
}

Outcome runMarkFixedVerified(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const SurveyComparison& comparison)
{
    const std::vector<std::shared_ptr<Leak>> fixed = fixedLeaksToVerify(states, comparison);
    // Nothing is asked when there is nothing to change. The check also guards the two projects,
    // which are dereferenced below.
    if (fixed.empty() || !comparison.earlier || !comparison.later)
        return Outcome::Cancelled;

    const Project& earlier = *comparison.earlier;
    // The earlier survey as the user knows it: its customer and when it ran.
    QString about = QString::fromStdString(LeakFormat::date(earlier.create_at)) + " – "
        + QString::fromStdString(LeakFormat::date(earlier.update_at));
    // A customer without a usable name is left out, so the text is then just "start – end" and
    // does not begin with a stray comma.
    if (const auto customer = states.customerState.findCustomerByID(earlier.id);
        customer && !QString::fromStdString(customer->name).trimmed().isEmpty())
        about = QString::fromStdString(customer->name).trimmed() + ", " + about;
    // All four values go into one arg() call, which replaces the placeholders in a single pass.
    // With chained calls a project name containing "%1" would be taken for a placeholder itself.
    const QString question = l10n.markFixedVerifiedQuestion().arg(QString::number(fixed.size()),
        QString::fromStdString(earlier.name), about, QString::fromStdString(comparison.later->name));
    const QString answer
        = dialogs.confirm(l10n.markFixedVerified(), question, { l10n.markVerified(), l10n.cancel() }, l10n.cancel());
    if (answer != l10n.markVerified())
        return Outcome::Cancelled;

    // The later survey is passed as the one that confirmed the repairs. An error text here means
    // that no leak was changed, so the user can simply start the command again.
    if (const auto error = markVerified(states, fixed, *comparison.later, l10n)) {
        Log::line("Mark verified exception: " + *error);
        dialogs.message(
            l10n.markVerifiedError(), l10n.exception() + ": " + QString::fromStdString(*error), { l10n.ok() });
        return Outcome::Failed;
    }
    dialogs.message(l10n.markFixedVerified(), l10n.done() + " !", { l10n.ok() });
    return Outcome::Done;
}
