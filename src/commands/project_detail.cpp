/*
 * Holds the logic behind the project screen: it gathers the stored records to show and keeps what
 * the user typed apart from them until it is saved. ProjectDetailState comes from
 * openProjectDetail() and is then passed to the other functions; its typed texts and print choices
 * are keyed by leak id, so they outlast a reload of the records. loadProjectDetail() reads the
 * stored side, the "unsaved" functions compare the two sides, and the save functions store the
 * typed side and then drop it or take it as the new starting point.
 */
#include "commands/project_detail.h"

#include <functional>

#include "commands/background.h"
#include "commands/leak_commands.h"
#include "commands/service_company_commands.h"
#include "data/media_files.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/log.h"

namespace {

// A record with empty fields, created now: what the screen shows before the user saves one.
template <typename Record> std::shared_ptr<Record> emptyRecord(const std::string& id)
{
    auto record = std::make_shared<Record>();
    record->id = id;
    // The clock is read once, so both stamps of a new record are equal.
    record->create_at = Utils::localDateTimeNow();
    record->update_at = record->create_at;
    return record;
}

// A create that fails is printed and otherwise passed over: the screen shows the empty record.
void createOrLog(const std::function<void()>& create)
{
    try {
        create();
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
    }
}

} // namespace

ProjectDetailState openProjectDetail(const AppStates& states, const std::string& projectId)
{
    ProjectDetailState detail;
    detail.projectId = projectId;
    detail.mediaFolder = MediaFiles::projectMediaFolder(states.data.storage(), projectId);
    return detail;
}

void mirrorProjectMedia(AppStates& states, const std::string& projectId)
{
    // A failed mirroring is logged and goes no further, so ensureProjectRecords() still creates
    // its records.
    try {
        states.data.db().media().mirrorProject(projectId, runWorkInBackground);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
    }
}

void ensureProjectRecords(AppStates& states, const std::string& projectId)
{
    // An unknown project gets nothing, which avoids storing a customer under an id that has no
    // project.
    if (!states.projectState.findProjectByID(projectId))
        return;
    mirrorProjectMedia(states, projectId);
    // The service company has one fixed id whatever the project, while the customer is stored
    // under the project's own id. Both are looked up first, so calling this again creates no
    // second record.
    if (!states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId))
        createOrLog(
            [&] { states.serviceCompanyState.createServiceCompany(emptyRecord<ServiceCompany>(kServiceCompanyId)); });
    if (!states.customerState.findCustomerByID(projectId))
        createOrLog([&] { states.customerState.createCustomer(emptyRecord<Customer>(projectId)); });
}

ProjectSummary summarize(const std::shared_ptr<Project>& project, const std::vector<std::shared_ptr<Leak>>& leaks)
{
    ProjectSummary summary;
    summary.project = project;
    summary.total_leak_num = static_cast<std::int64_t>(leaks.size());
    for (const auto& leak : leaks) {
        summary.total_leak_cost += leak->calculate_costs;
        summary.total_leak_loss += leak->calculate_loss;
    }
    return summary;
}

ProjectDetailData loadProjectDetail(const AppStates& states, ProjectDetailState& detail)
{
    ProjectDetailData data;
    data.project = states.projectState.findProjectByID(detail.projectId);
    // Without a project the other members stay unfilled, so a caller must check `project` before
    // using them.
    if (!data.project)
        return data;
    data.metric = states.unitSystemState.isMetricSystem();
    data.leaks = states.leakState.leaksOfProject(detail.projectId);
    data.summary = summarize(data.project, data.leaks);
    data.repairs = repairTotals(data.leaks, states.repairState);
    data.energy = states.energyState.energyOf(detail.projectId);
    data.energyTotals = energyTotals(data.leaks, *data.project, data.energy, states.repairState);

    data.serviceCompany = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    if (!data.serviceCompany)
        data.serviceCompany = emptyRecord<ServiceCompany>(kServiceCompanyId);
    data.customer = states.customerState.findCustomerByID(data.project->id);
    if (!data.customer)
        data.customer = emptyRecord<Customer>(data.project->id);
    data.mediaFolder = detail.mediaFolder;
    // emplace() leaves an existing entry alone, so the user's choices survive a reload and only
    // new leaks take the default. With printAllLeaks true, leak A unticked and leak B new, A stays
    // false and B becomes true.
    for (const auto& leak : data.leaks)
        detail.printSelection.emplace(leak->id, detail.printAllLeaks);
    return data;
}

void setPrintAll(ProjectDetailState& detail, bool print, const std::vector<std::shared_ptr<Leak>>& leaks)
{
    // Also the default for leaks that loadProjectDetail() meets later; the loop then overwrites
    // the individual choices.
    detail.printAllLeaks = print;
    for (const auto& leak : leaks)
        detail.printSelection[leak->id] = print;
}

std::vector<std::shared_ptr<Leak>> selectedLeaks(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks)
{
    std::vector<std::shared_ptr<Leak>> selected;
    for (const auto& leak : leaks) {
        // A leak without an entry counts as not selected, and the result keeps the order of
        // `leaks`.
        const auto it = detail.printSelection.find(leak->id);
        if (it != detail.printSelection.end() && it->second)
            selected.push_back(leak);
    }
    return selected;
}

QString mediaPath(const QString& mediaFolder, const std::string& url)
{
    // No separator is added: "/m" and "/a.jpg" give "/m/a.jpg", but "/m" and "a.jpg" give
    // "/ma.jpg".
    return mediaFolder + QString::fromStdString(url);
}

Outcome saveTypedLeak(LeakState& leaks, Dialogs& dialogs, const AppLocalizations& l10n, ProjectDetailState& detail,
    const std::shared_ptr<Leak>& leak)
{
    const std::string id = leak->id;
    const auto typed = detail.leakForms.find(id);
    // A copy, so the `began` handed to saveLeak() stays valid even if the forms change during the
    // save.
    const ProjectDetailState::LeakForm form
        = typed == detail.leakForms.end() ? ProjectDetailState::LeakForm {} : typed->second;
    // Only a field that was not typed in falls back to the stored text; one the user emptied is
    // saved as empty. The order is that of saveLeak()'s parameters and of `began`.
    const QString texts[] = {
        form.location.value_or(QString::fromStdString(leak->location)),
        form.group.value_or(QString::fromStdString(leak->grp)),
        form.note.value_or(QString::fromStdString(leak->note)),
    };
    bool reloaded = false;
    const Outcome saved = saveLeak(leaks, dialogs, l10n, leak, texts[0], texts[1], texts[2], &form.began, &reloaded);
    // Tested before the outcome because saveLeak() returns Failed on a reload too. On any other
    // failure neither branch runs, and the typed texts and their starts stay for another try.
    if (reloaded) {
        // The screens show the reloaded record once the typed texts are gone.
        detail.leakForms.erase(id);
        leaks.notify();
    } else if (saved == Outcome::Done) {
        // The typed texts stay, but the saved text becomes the start for the next save. If
        // location began as "A" and "B" was saved, its start is now "B"; a field without typed
        // text gets no start.
        ProjectDetailState::LeakForm& kept = detail.leakForms[id];
        const std::optional<QString>* shown[] = { &kept.location, &kept.group, &kept.note };
        for (std::size_t i = 0; i < kept.began.size(); ++i)
            kept.began[i] = *shown[i] ? std::optional<QString>(texts[i]) : std::nullopt;
    }
    return saved;
}

std::vector<std::shared_ptr<Leak>> leaksWithUnsavedEdits(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks)
{
    std::vector<std::shared_ptr<Leak>> unsaved;
    if (detail.leakForms.empty())
        return unsaved;
    for (const auto& leak : leaks) {
        const auto typed = detail.leakForms.find(leak->id);
        if (typed == detail.leakForms.end())
            continue;
        const auto differs = [](const std::optional<QString>& text, const std::string& stored) {
            // A typed text equal to the stored one is no unsaved edit, so typing something and
            // changing it back leaves nothing to save.
            return text && *text != QString::fromStdString(stored);
        };
        const ProjectDetailState::LeakForm& form = typed->second;
        if (differs(form.location, leak->location) || differs(form.group, leak->grp) || differs(form.note, leak->note))
            unsaved.push_back(leak);
    }
    return unsaved;
}

namespace {

// shownRepairForm() and leaksWithUnsavedRepairs() both start from this form, so replacing an
// unknown status affects both sides of the comparison and does not by itself look like an edit.
RepairForm storedRepairForm(const Leak& leak, const RepairState& repairs)
{
    const auto stored = repairs.findRepairByLeakID(leak.id);
    RepairForm form = repairFormOf(stored.get());
    // A status that another program stored and this one does not know shows as open, which is
    // what it counts as.
    if (!repairStatusOf(form[fieldIndex(RepairField::Status)].toStdString()))
        form[fieldIndex(RepairField::Status)] = repairStatusText(RepairStatus::Open);
    return form;
}

} // namespace

RepairForm shownRepairForm(const ProjectDetailState& detail, const Leak& leak, const RepairState& repairs)
{
    RepairForm form = storedRepairForm(leak, repairs);
    const auto edit = detail.repairEdits.find(leak.id);
    if (edit == detail.repairEdits.end())
        return form;
    // Typed values are laid over the stored ones field by field, so fields not typed in follow the
    // stored repair.
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (edit->second.typed[i])
            form[i] = *edit->second.typed[i];
    }
    return form;
}

std::vector<std::shared_ptr<Leak>> leaksWithUnsavedRepairs(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks, const RepairState& repairs)
{
    std::vector<std::shared_ptr<Leak>> unsaved;
    if (detail.repairEdits.empty())
        return unsaved;
    for (const auto& leak : leaks) {
        // An entry alone does not mean an edit: saveRepairRow() can create one that holds only
        // check messages. The forms are therefore compared as well.
        if (!detail.repairEdits.count(leak->id))
            continue;
        if (shownRepairForm(detail, *leak, repairs) != storedRepairForm(*leak, repairs))
            unsaved.push_back(leak);
    }
    return unsaved;
}

SaveRepairResult saveRepairRow(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    ProjectDetailState& detail, const Leak& leak, bool quiet)
{
    const std::string id = leak.id; // the save's notification may replace the screen's records
    const auto edit = detail.repairEdits.find(id);
    const FormStarts<kRepairFieldCount> began
        = edit == detail.repairEdits.end() ? FormStarts<kRepairFieldCount> {} : edit->second.began;
    SaveRepairResult result
        = saveRepair(states, dialogs, l10n, leak, shownRepairForm(detail, leak, states.repairState), quiet, &began);
    // Erased by id, not through `edit`, which may be at the end or no longer valid after the save.
    // When the checks fail, the typed values stay and the messages are kept beside them; a failure
    // after passed checks leaves the entry as it was.
    if (result.outcome == Outcome::Done || result.reloaded) {
        detail.repairEdits.erase(id);
        // The row shows the reloaded repair once its typed texts are gone.
        if (result.reloaded)
            states.repairState.notify();
    } else if (!result.checksPassed)
        detail.repairEdits[id].messages = result.checkMessages;
    return result;
}
