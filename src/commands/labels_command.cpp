/*
 * Turns a project's leaks into a PDF of labels. A request is gathered from the state holders,
 * copied into plain values, and drawn by TagLabels::generate through the callbacks handed to
 * writeDocument. The drawing callback reads what the prepare step fills in, so prepare has to run
 * first.
 */
#include "commands/labels_command.h"

#include "commands/dialogs.h"
#include "commands/document_output.h"
#include "commands/field_devices.h"
#include "commands/service_company_commands.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/tag_labels.h"
#include "state/app_states.h"
#include "utils/log.h"

// The project must not be null, as its id selects the leaks. Cut marks, skip, output path and date
// keep their defaults for the caller to change.
LabelsRequest labelsRequest(const AppStates& states, const std::shared_ptr<Project>& project)
{
    LabelsRequest request;
    request.project = project;
    request.leaks = states.leakState.leaksOfProject(project->id);
    request.company = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    request.paper = chosenPaper(states.data);
    try {
        request.publicUrl = FieldDevices::publicUrl(states.data.db());
    } catch (const std::exception& e) {
        // The sheets are still worth printing: their codes then hold the ids.
        Log::line(std::string("Field page address unreadable: ") + e.what());
    }
    return request;
}

QString labelsFileName(const Project& project, const QDate& date)
{
    // The whole name is cleaned, not just the project's part: "Plant" on 1 June 2021 gives
    // "labels_Plant_2021-06-01.pdf".
    return safeFileName("labels_" + QString::fromStdString(project.name) + "_" + date.toString(Qt::ISODate) + ".pdf");
}

namespace {

// Copies of the records: the sheets are drawn on a worker thread while the window goes on painting.
TagLabelInputs inputsOf(const LabelsRequest& request, const AppLocalizations& l10n)
{
    TagLabelInputs in;
    in.texts = tagLabelTexts(l10n);
    in.project = *request.project;
    in.leaks.reserve(request.leaks.size());
    // Each leak pointer is dereferenced, so the request must hold no null ones; a null company
    // merely leaves the author at its default.
    for (const auto& leak : request.leaks)
        in.leaks.push_back(*leak);
    if (request.company)
        in.author = request.company->name;
    in.cutMarks = request.cutMarks;
    in.paper = request.paper;
    in.publicUrl = request.publicUrl;
    in.skip = request.skip;
    in.access = reportAccessTexts(l10n);
    return in;
}

} // namespace

Outcome generateLabels(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const LabelsRequest& request, QString* written)
{
    // Both callbacks below capture these locals by reference, so they must not be called after
    // this function returns.
    TagLabelInputs inputs;
    ReportAssets assets;
    DocumentKind kind = pdfDocument(l10n, [&](const DocumentSink& sink, const pdf::WriteObserver& observer) {
        TagLabels::generate(inputs, assets, sink, observer);
    });
    kind.fileName = labelsFileName(*request.project, request.date.isValid() ? request.date : QDate::currentDate());
    kind.outputPath = request.outputPath;
    kind.prepare = [&] {
        inputs = inputsOf(request, l10n);
        assets = ReportAssets::packaged();
    };
    kind.title = l10n.generateLabelsForProject() + ": " + QString::fromStdString(request.project->name);
    kind.notOpened = l10n.labelsNotOpened();
    return writeDocument(storage, dialogs, l10n, kind, written);
}

Outcome runGenerateLabels(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const LabelsRequest& request, QString* written)
{
    return underCancellableProgress(
        dialogs, l10n, l10n.generateLabels(), [&] { return generateLabels(storage, dialogs, l10n, request, written); });
}
