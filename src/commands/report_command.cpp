#include "commands/report_command.h"

#include <atomic>
#include <unordered_map>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "commands/background.h"
#include "commands/dialogs.h"
#include "commands/media_files.h"
#include "commands/progress_scope.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/pdf_quor_api.h"
#include "utils/dates.h"
#include "utils/log.h"

QString reportFileName(const Project& project)
{
    QString stamp;
    try {
        stamp = QString::fromStdString(Utils::formatDateFromSecondFromEpoch(project.create_at).substr(0, 19));
    } catch (const FormatError&) {
        stamp = QString::fromStdString(project.create_at);
    }
    QString name = "report_" + QString::fromStdString(project.name) + "_" + stamp.replace(':', '_') + ".pdf";
    for (QChar& c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = '_';
    }
    return name;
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
    in.summary.project = std::make_shared<Project>(*request.project);
    in.customer = *request.customer;
    in.company = *request.company;
    std::unordered_map<const Leak*, std::shared_ptr<Leak>> copies;
    for (const auto& leak : request.leaks) {
        auto copy = std::make_shared<Leak>(*leak);
        copies.emplace(leak.get(), copy);
        in.leaks.push_back(copy);
    }
    for (const auto& leak : request.selected) {
        const auto it = copies.find(leak.get());
        in.selected.push_back(it != copies.end() ? it->second : std::make_shared<Leak>(*leak));
    }
    in.mediaFolder = MediaFiles::projectMediaFolder(storage, in.project.id);
    in.logoPath = storage.getLogoPath();
    in.access = reportAccessTexts(l10n);
    return in;
}

} // namespace

Outcome generateReport(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ReportRequest& request, QString* written)
{
    const QString required = l10n.nameOrAddress1Empty();
    if (request.customer->address1.empty() || request.customer->name.empty()) {
        dialogs.message(l10n.customerInfoError(), required, { "yes" });
        return Outcome::Failed;
    }
    if (request.company->address1.empty() || request.company->name.empty()) {
        dialogs.message(l10n.serviceCompanyInfoError(), required, { "yes" });
        return Outcome::Failed;
    }

    QString path;
    try {
        const QString& docs = storage.docPath();
        path = request.outputPath.isEmpty()
            ? (docs.isNull() ? QString("") : docs) + "/" + reportFileName(*request.project)
            : request.outputPath;
        const ReportInputs inputs = inputsOf(request, l10n, storage);
        const ReportAssets assets = ReportAssets::packaged();

        // The writing thread tells how far it is; the progress dialog shows every page once and
        // in order, however far the writing got between two looks, and passes a cancel on.
        std::atomic<int> pageCount { 0 };
        std::atomic<int> pagesWritten { 0 };
        std::atomic<bool> stop { false };
        int shown = -1; // the pages written as last shown; -1: none shown yet
        const auto showProgress = [&] {
            const int total = pageCount.load();
            const int done = pagesWritten.load();
            while (!stop && total > 0 && shown < done) {
                ++shown;
                dialogs.progressStep(shown, total, l10n.reportPagesWritten().arg(shown).arg(total));
                stop = dialogs.progressCancelled();
            }
            stop = stop || dialogs.progressCancelled();
        };
        dialogs.progressStep(0, 0, l10n.reportLayingOut());
        if (dialogs.progressCancelled())
            return Outcome::Cancelled;

        // Written beside the old report and put in its place only when complete and not
        // cancelled: a failure, a cancel or a kill never leaves a half-written file where a good
        // one was.
        QSaveFile file(path);
        runInBackground(
            [&] {
                // The documents folder is not always made for the user before the first report.
                if (request.outputPath.isEmpty())
                    QDir().mkpath(QFileInfo(path).absolutePath());
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error(
                        "Cannot write '" + path.toStdString() + "' (" + file.errorString().toStdString() + ")");
                pdf::WriteObserver observer;
                observer.pages = [&](int done, int total) {
                    pageCount = total;
                    pagesWritten = done;
                };
                observer.cancelled = [&stop] { return stop.load(); };
                PdfQuorApi::generate(
                    inputs, assets,
                    [&file](const char* data, std::size_t size) {
                        if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
                            throw std::runtime_error("Cannot write '" + file.fileName().toStdString() + "' ("
                                + file.errorString().toStdString() + ")");
                    },
                    observer);
            },
            showProgress);
        // A cancel that came after the last page is a cancel all the same: the file is dropped.
        if (stop)
            return Outcome::Cancelled;
        runInBackground([&] {
            if (!file.commit())
                throw std::runtime_error(
                    "Cannot write '" + path.toStdString() + "' (" + file.errorString().toStdString() + ")");
        });
    } catch (const pdf::Cancelled&) {
        return Outcome::Cancelled;
    } catch (const std::exception& e) {
        Log::line(std::string("Exception: ") + e.what());
        dialogs.message(
            l10n.generatePdfFileError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    if (written)
        *written = path;

    const QString answer
        = dialogs.message(l10n.generatePdfReportForProject() + ": " + QString::fromStdString(request.project->name),
            l10n.output() + ": " + path, { l10n.ok(), l10n.open() });
    if (answer == l10n.open()) {
        bool opened = false;
        try {
            opened = dialogs.openFile(path);
        } catch (const std::exception& e) {
            Log::line(std::string("Exception: ") + e.what());
            dialogs.message(
                l10n.openPdfFileError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
            return Outcome::Failed;
        }
        // No application to show it: the user gets the file and its folder, selectable, to open
        // it by other means.
        if (!opened) {
            Log::line("Could not open " + path);
            const QFileInfo file(path);
            dialogs.message(l10n.pdfNotOpenedTitle(),
                l10n.pdfNotOpened() + "\n\n" + l10n.file() + ": " + file.fileName() + "\n" + l10n.folder() + ": "
                    + QDir::toNativeSeparators(file.absolutePath()),
                { l10n.ok() });
        }
    }
    return Outcome::Done;
}

Outcome runGenerateReport(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ReportRequest& request, QString* written)
{
    dialogs.cancellableProgressStart(l10n.generatePdfReport(), l10n.cancel());
    ProgressScope progress(dialogs);
    return generateReport(storage, dialogs, l10n, request, written);
}
