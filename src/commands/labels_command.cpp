#include "commands/labels_command.h"

#include "commands/dialogs.h"
#include "commands/pdf_output.h"
#include "commands/progress_scope.h"
#include "commands/service_company_commands.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/tag_labels.h"
#include "state/app_states.h"

LabelsRequest labelsRequest(const AppStates& states, const std::shared_ptr<Project>& project)
{
    LabelsRequest request;
    request.project = project;
    request.leaks = states.leakState.leaksOfProject(project->id);
    request.company = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    request.paper = chosenPaper(states.data);
    return request;
}

QString labelsFileName(const Project& project, const QDate& date)
{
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
    for (const auto& leak : request.leaks)
        in.leaks.push_back(*leak);
    if (request.company)
        in.author = request.company->name;
    in.cutMarks = request.cutMarks;
    in.paper = request.paper;
    in.skip = request.skip;
    in.access = reportAccessTexts(l10n);
    return in;
}

} // namespace

Outcome generateLabels(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const LabelsRequest& request, QString* written)
{
    QString path;
    TagLabelInputs inputs;
    ReportAssets assets;
    try {
        const QDate day = request.date.isValid() ? request.date : QDate::currentDate();
        path = pdfOutputPath(storage, request.outputPath, labelsFileName(*request.project, day));
        inputs = inputsOf(request, l10n);
        assets = ReportAssets::packaged();
    } catch (const std::exception& e) {
        return pdfGenerateFailed(dialogs, l10n, e);
    }
    const Outcome outcome = writePdfFile(dialogs, l10n, path, request.outputPath.isEmpty(),
        [&](const PdfSink& sink, const pdf::WriteObserver& observer) {
            TagLabels::generate(inputs, assets, sink, observer);
        });
    if (outcome != Outcome::Done)
        return outcome;
    if (written)
        *written = path;
    return offerToOpen(dialogs, l10n, path,
        l10n.generateLabelsForProject() + ": " + QString::fromStdString(request.project->name), l10n.labelsNotOpened());
}

Outcome runGenerateLabels(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const LabelsRequest& request, QString* written)
{
    dialogs.cancellableProgressStart(l10n.generateLabels(), l10n.cancel());
    ProgressScope progress(dialogs);
    return generateLabels(storage, dialogs, l10n, request, written);
}
