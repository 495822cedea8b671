#include "commands/pdf_output.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFileInfo>

#include "commands/background.h"
#include "commands/dialogs.h"
#include "commands/output_file.h"
#include "data/app_data.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "utils/log.h"

QString safeFileName(QString name)
{
    for (QChar& c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = '_';
    }
    return name;
}

Outcome pdfGenerateFailed(Dialogs& dialogs, const AppLocalizations& l10n, const std::exception& e)
{
    Log::line(std::string("Exception: ") + e.what());
    dialogs.message(l10n.generatePdfFileError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
    return Outcome::Failed;
}

Paper chosenPaper(const AppData& data)
{
    return paperOf(data.storedPaper().toStdString()).value_or(defaultPaper());
}

QString pdfOutputPath(const StorageManager& storage, const QString& outputPath, const QString& fileName)
{
    if (!outputPath.isEmpty())
        return outputPath;
    const QString& docs = storage.docPath();
    return (docs.isNull() ? QString("") : docs) + "/" + fileName;
}

Outcome writePdfFile(Dialogs& dialogs, const AppLocalizations& l10n, const QString& path, bool makeFolder,
    const std::function<void(const PdfSink& sink, const pdf::WriteObserver& observer)>& generate)
{
    try {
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

        // A file is written beside the old one and put in its place only when complete and not
        // cancelled; a device, a FIFO or standard output is written straight.
        std::optional<OutputFile> file;
        runInBackground(
            [&] {
                if (makeFolder)
                    QDir().mkpath(QFileInfo(path).absolutePath());
                file.emplace(path);
                file->open();
                pdf::WriteObserver observer;
                observer.pages = [&](int done, int total) {
                    pageCount = total;
                    pagesWritten = done;
                };
                observer.cancelled = [&stop] { return stop.load(); };
                generate([&file](const char* data, std::size_t size) { file->write(data, size); }, observer);
            },
            showProgress);
        // A cancel that came after the last page is a cancel all the same: the file is dropped.
        if (stop)
            return Outcome::Cancelled;
        runInBackground([&] { file->commit(); });
    } catch (const pdf::Cancelled&) {
        return Outcome::Cancelled;
    } catch (const std::exception& e) {
        return pdfGenerateFailed(dialogs, l10n, e);
    }
    return Outcome::Done;
}

Outcome offerToOpen(
    Dialogs& dialogs, const AppLocalizations& l10n, const QString& path, const QString& title, const QString& notOpened)
{
    const QString answer = dialogs.message(title, l10n.output() + ": " + path, { l10n.ok(), l10n.open() });
    if (answer != l10n.open())
        return Outcome::Done;
    bool opened = false;
    try {
        opened = dialogs.openFile(path);
    } catch (const std::exception& e) {
        Log::line(std::string("Exception: ") + e.what());
        dialogs.message(l10n.openPdfFileError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    // No application to show it: the user gets the file and its folder, selectable, to open it by
    // other means.
    if (!opened) {
        Log::line("Could not open " + path);
        const QFileInfo file(path);
        dialogs.message(l10n.pdfNotOpenedTitle(),
            notOpened + "\n\n" + l10n.file() + ": " + file.fileName() + "\n" + l10n.folder() + ": "
                + QDir::toNativeSeparators(file.absolutePath()),
            { l10n.ok() });
    }
    return Outcome::Done;
}
