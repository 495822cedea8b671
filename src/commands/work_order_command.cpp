/*
 * Collects a project's records from the state holders into a request, copies them into the
 * report's inputs and hands a PDF job to the document writer. The job carries two callbacks: one
 * fills the inputs and assets, the other renders from them, so the filling has to come first. The
 * project pointer is dereferenced without a test and must not be null.
 */
#include "commands/work_order_command.h"

#include <algorithm>
#include <unordered_map>

#include "commands/dialogs.h"
#include "commands/document_output.h"
#include "commands/service_company_commands.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/report_labels.h"
#include "report/work_order.h"
#include "state/app_states.h"

WorkOrderRequest workOrderRequest(const AppStates& states, const std::shared_ptr<Project>& project)
{
    WorkOrderRequest request;
    request.project = project;
    // The customer is looked up by the project's id, so a customer record carries the id of the
    // project it belongs to.
    request.customer = states.customerState.findCustomerByID(project->id);
    request.company = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    request.leaks = states.leakState.leaksOfProject(project->id);
    // A leak with no stored repair adds nothing here, so repairs can be shorter than leaks and the
    // two must not be paired by position.
    for (const auto& leak : request.leaks) {
        if (auto repair = states.repairState.findRepairByLeakID(leak->id))
            request.repairs.push_back(std::move(repair));
    }
    request.energy = states.energyState.energyOf(project->id);
    request.paper = chosenPaper(states.data);
    return request;
}

QString workOrderFileName(const Project& project, const QDate& date)
{
    return safeFileName(
        "work_order_" + QString::fromStdString(project.name) + "_" + date.toString(Qt::ISODate) + ".pdf");
}

namespace {

QDate dayOf(const WorkOrderRequest& request)
{
    return request.date.isValid() ? request.date : QDate::currentDate();
}

// The work order's own copies of the records, as the report takes them: the document is made on a
// worker thread while the window goes on painting.
WorkOrderInputs inputsOf(const WorkOrderRequest& request, const AppLocalizations& l10n, const StorageManager& storage)
{
    WorkOrderInputs in;
    in.labels = workOrderLabels(l10n);
    in.project = *request.project;
    in.energy = request.energy;
    if (request.customer)
        in.customer = *request.customer;
    if (request.company)
        in.company = *request.company;
    in.statuses = request.statuses;
    in.paper = request.paper;
    // Indexes the repairs by id, which equals the id of their leak. The raw pointers are good only
    // while the request lives; of two repairs with one id, emplace keeps the first.
    std::unordered_map<std::string, const LeakRepair*> repairs;
    for (const auto& repair : request.repairs)
        repairs.emplace(repair->id, repair.get());
    for (const auto& leak : request.leaks) {
        const auto found = repairs.find(leak->id);
        WorkOrderLeak item { std::make_shared<const Leak>(*leak), LeakRepair() };
        if (found != repairs.end()) {
            item.repair = *found->second;
        } else {
            item.repair.id = leak->id;
            item.repair.project_id = leak->project_id;
            item.repair.status = repairStatusText(RepairStatus::Open);
        }
        // The filter runs after the repair is filled in, so a leak without a stored one is judged
        // as Open: listed under the default Open and Assigned, dropped when only Assigned is asked
        // for. An empty status list lets no leak through.
        if (std::find(in.statuses.begin(), in.statuses.end(), item.repair.repairStatus()) != in.statuses.end())
            in.leaks.push_back(std::move(item));
    }
    in.date = dayOf(request).toString(Qt::ISODate).toStdString();
    in.logoPath = storage.getLogoPath();
    in.access = reportAccessTexts(l10n);
    return in;
}

} // namespace

Outcome generateWorkOrder(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const WorkOrderRequest& request, QString* written)
{
    // Both are captured by reference and stay empty until kind.prepare has run. They are locals,
    // so writeDocument has to be finished with the callbacks when it returns.
    WorkOrderInputs inputs;
    ReportAssets assets;
    DocumentKind kind = pdfDocument(l10n, [&](const DocumentSink& sink, const pdf::WriteObserver& observer) {
        WorkOrder::generate(inputs, assets, sink, observer);
    });
    kind.fileName = workOrderFileName(*request.project, dayOf(request));
    kind.outputPath = request.outputPath;
    kind.prepare = [&] {
        inputs = inputsOf(request, l10n, storage);
        assets = ReportAssets::packaged();
    };
    kind.title = l10n.generateWorkOrderForProject() + ": " + QString::fromStdString(request.project->name);
    kind.notOpened = l10n.workOrderNotOpened();
    return writeDocument(storage, dialogs, l10n, kind, written);
}

Outcome runGenerateWorkOrder(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const WorkOrderRequest& request, QString* written)
{
    return underCancellableProgress(dialogs, l10n, l10n.generateWorkOrder(),
        [&] { return generateWorkOrder(storage, dialogs, l10n, request, written); });
}
