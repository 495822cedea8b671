#include "commands/project_detail.h"

#include "commands/media_files.h"
#include "commands/service_company_commands.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/log.h"

ProjectDetailState openProjectDetail(const AppStates& states, const std::string& projectId)
{
    ProjectDetailState detail;
    detail.projectId = projectId;
    detail.mediaFolder = MediaFiles::projectMediaFolder(states.data.storage(), projectId);
    return detail;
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

ProjectDetailData loadProjectDetail(AppStates& states, ProjectDetailState& detail)
{
    ProjectDetailData data;
    data.project = states.projectState.findProjectByID(detail.projectId);
    if (!data.project)
        return data;
    data.metric = states.unitSystemState.isMetricSystem();
    data.leaks = states.leakState.leaksOfProject(detail.projectId);
    data.summary = summarize(data.project, data.leaks);

    data.serviceCompany = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    if (!data.serviceCompany) {
        auto company = std::make_shared<ServiceCompany>();
        company->id = std::string(kServiceCompanyId);
        company->create_at = Utils::localDateTimeNow();
        company->update_at = company->create_at;
        data.serviceCompany = company;
        try {
            states.serviceCompanyState.createServiceCompany(company);
        } catch (const std::exception& e) {
            Log::line(std::string("exception ") + e.what());
        }
    }
    data.customer = states.customerState.findCustomerByID(data.project->id);
    if (!data.customer) {
        auto customer = std::make_shared<Customer>();
        customer->id = data.project->id;
        customer->create_at = Utils::localDateTimeNow();
        customer->update_at = customer->create_at;
        data.customer = customer;
        try {
            states.customerState.createCustomer(customer);
        } catch (const std::exception& e) {
            Log::line(std::string("exception ") + e.what());
        }
    }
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
