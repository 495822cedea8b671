/*
 * Turns an assembled report request into a PDF file and settles beforehand which leaks go into it.
 * reportLeaksToPrint() runs first when the leak list hides ticked leaks, and its result is meant
 * for the request's `selected`. runGenerateReport() wraps generateReport() in the cancellable
 * progress dialog. generateReport() itself does little work: it fills a DocumentKind with
 * callbacks for checking, preparing and laying out, and writeDocument() drives them. The layout
 * callback reads private copies of the records, not the shared ones the screen works with.
 */
#include "commands/report_command.h"

#include <unordered_map>
#include <unordered_set>

#include "commands/dialogs.h"
#include "commands/document_output.h"
#include "data/media_files.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/pdf_quor_api.h"
#include "utils/dates.h"

QString reportFileName(const Project& project)
{
    QString stamp;
    try {
        // The first 19 characters are the date and the time to the second, such as "2021-06-01
        // 14:05:09"; anything behind them is dropped. The colons become "_" further down.
        stamp = QString::fromStdString(Utils::formatDateFromSecondFromEpoch(project.create_at).substr(0, 19));
    } catch (const FormatError&) {
        // A stamp that cannot be formatted goes into the name as it is stored, so a report can
        // still be written for such a project.
        stamp = QString::fromStdString(project.create_at);
    }
    return safeFileName("report_" + QString::fromStdString(project.name) + "_" + stamp.replace(':', '_') + ".pdf");
}

namespace {

// The report's own copies of the records: the document is made on a worker thread while the
// window goes on painting, so it must not read the shared records meanwhile.
ReportInputs inputsOf(const ReportRequest& request, const AppLocalizations& l10n, const StorageManager& storage)
{
    ReportInputs in;
    in.labels = reportLabels(l10n);
    in.project = *request.project;
    in.summary = request.summary;
    // The summary holds its own pointer to the project. Copying the summary alone would leave that
    // pointer on the shared record, so it gets a separate copy.
    in.summary.project = std::make_shared<Project>(*request.project);
    in.customer = *request.customer;
    in.company = *request.company;
    // Maps each original leak to its copy, so that a ticked leak ends up as the same object in
    // `leaks` and `selected`, as it was in the request.
    std::unordered_map<const Leak*, std::shared_ptr<Leak>> copies;
    for (const auto& leak : request.leaks) {
        auto copy = std::make_shared<Leak>(*leak);
        copies.emplace(leak.get(), copy);
        in.leaks.push_back(copy);
    }
    for (const auto& leak : request.selected) {
        const auto it = copies.find(leak.get());
        // A ticked leak that is not among the project's leaks still gets a copy of its own, so no
        // shared record slips through.
        in.selected.push_back(it != copies.end() ? it->second : std::make_shared<Leak>(*leak));
    }
    in.mediaFolder = MediaFiles::projectMediaFolder(storage, in.project.id);
    in.logoPath = storage.getLogoPath();
    in.access = reportAccessTexts(l10n);
    in.paper = request.paper;
    return in;
}

} // namespace

Outcome generateReport(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ReportRequest& request, QString* written)
{
    // Both are filled by `prepare` and read by the layout callback through references. They are
    // declared here so that they live until writeDocument() returns.
    ReportInputs inputs;
    ReportAssets assets;
    DocumentKind kind = pdfDocument(l10n, [&](const DocumentSink& sink, const pdf::WriteObserver& observer) {
        PdfQuorApi::generate(inputs, assets, sink, observer);
    });
    // The report names the customer and the service company on its cover.
    kind.check = [&](Dialogs& asked) {
        const QString required = l10n.nameOrAddress1Empty();
        if (request.customer->address1.empty() || request.customer->name.empty()) {
            asked.message(l10n.customerInfoError(), required, { "yes" });
            return Outcome::Failed;
        }
        if (request.company->address1.empty() || request.company->name.empty()) {
            asked.message(l10n.serviceCompanyInfoError(), required, { "yes" });
            return Outcome::Failed;
        }
        return Outcome::Done;
    };
    kind.fileName = reportFileName(*request.project);
    kind.outputPath = request.outputPath;
    kind.prepare = [&] {
        inputs = inputsOf(request, l10n, storage);
        assets = ReportAssets::packaged();
    };
    kind.title = l10n.generatePdfReportForProject() + ": " + QString::fromStdString(request.project->name);
    kind.notOpened = l10n.pdfNotOpened();
    return writeDocument(storage, dialogs, l10n, kind, written);
}

Outcome runGenerateReport(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ReportRequest& request, QString* written)
{
    return underCancellableProgress(dialogs, l10n, l10n.generatePdfReport(),
        [&] { return generateReport(storage, dialogs, l10n, request, written); });
}

std::optional<std::vector<std::shared_ptr<Leak>>> reportLeaksToPrint(Dialogs& dialogs, const AppLocalizations& l10n,
    const std::vector<std::shared_ptr<Leak>>& ticked, const std::vector<std::shared_ptr<Leak>>& shown)
{
    // Leaks are matched by id, not by pointer, so the two lists may hold different objects for the
    // same leak.
    std::unordered_set<std::string> visible;
    for (const auto& leak : shown)
        visible.insert(leak->id);
    std::vector<std::shared_ptr<Leak>> tickedShown;
    for (const auto& leak : ticked) {
        if (visible.count(leak->id))
            tickedShown.push_back(leak);
    }
    // With 5 leaks ticked, 2 of them shown leads to the question; 5 shown (nothing hidden) or 0
    // shown gives all 5 without asking.
    if (tickedShown.empty() || tickedShown.size() == ticked.size())
        return ticked;
    const QString shownButton = l10n.reportShownLeaks().arg(tickedShown.size());
    const QString allButton = l10n.reportAllTickedLeaks().arg(ticked.size());
    const QString answer
        = dialogs.confirm(l10n.generatePdf(), l10n.reportWhichLeaks().arg(tickedShown.size()).arg(ticked.size()),
            { shownButton, allButton, l10n.cancel() }, allButton);
    // The answer is the label of the pressed button, so it is compared with the very strings
    // passed in. "Cancel" and a closed dialog both fall through to the empty result.
    if (answer == shownButton)
        return tickedShown;
    if (answer == allButton)
        return ticked;
    return std::nullopt;
}
