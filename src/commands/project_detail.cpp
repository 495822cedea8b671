#include "commands/project_detail.h"

#include <functional>

#include "commands/media_files.h"
#include "commands/service_company_commands.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/log.h"

namespace {

// A record with empty fields, created now: what the screen shows before the user saves one.
template <typename Record> std::shared_ptr<Record> emptyRecord(const std::string& id)
{
    auto record = std::make_shared<Record>();
    record->id = id;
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

void ensureProjectRecords(AppStates& states, const std::string& projectId)
{
    if (!states.projectState.findProjectByID(projectId))
        return;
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
    if (!data.project)
        return data;
    data.metric = states.unitSystemState.isMetricSystem();
    data.leaks = states.leakState.leaksOfProject(detail.projectId);
    data.summary = summarize(data.project, data.leaks);

    data.serviceCompany = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    if (!data.serviceCompany)
        data.serviceCompany = emptyRecord<ServiceCompany>(kServiceCompanyId);
    data.customer = states.customerState.findCustomerByID(data.project->id);
    if (!data.customer)
        data.customer = emptyRecord<Customer>(data.project->id);
    data.mediaFolder = detail.mediaFolder;
    for (const auto& leak : data.leaks)
        detail.printSelection.emplace(leak->id, detail.printAllLeaks);
    return data;
}

void setPrintAll(ProjectDetailState& detail, bool print, const std::vector<std::shared_ptr<Leak>>& leaks)
{
    detail.printAllLeaks = print;
    for (const auto& leak : leaks)
        detail.printSelection[leak->id] = print;
}

std::vector<std::shared_ptr<Leak>> selectedLeaks(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks)
{
    std::vector<std::shared_ptr<Leak>> selected;
    for (const auto& leak : leaks) {
        const auto it = detail.printSelection.find(leak->id);
        if (it != detail.printSelection.end() && it->second)
            selected.push_back(leak);
    }
    return selected;
}

QString mediaPath(const QString& mediaFolder, const std::string& url)
{
    return mediaFolder + QString::fromStdString(url);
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
            return text && *text != QString::fromStdString(stored);
        };
        const ProjectDetailState::LeakForm& form = typed->second;
        if (differs(form.location, leak->location) || differs(form.group, leak->grp) || differs(form.note, leak->note))
            unsaved.push_back(leak);
    }
    return unsaved;
}
