/*
 * Takes each kind of document through the same course: the kind's check, its path and its own
 * copies of the records, the writing on a worker, then the offer to open the result. writeDocument
 * drives this and turns exceptions into outcomes; writeFile holds the part where two sides work at
 * once. They talk through three atomics: the worker publishes total and done, and the progress
 * callback shows them and raises stop, which the worker polls. The target is committed in a
 * separate last step, once stop has been looked at again. The caller must have opened a progress
 * dialog, as underCancellableProgress does.
 */
#include "commands/document_output.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "commands/background.h"
#include "commands/dialogs.h"
#include "commands/output_file.h"
#include "commands/progress_scope.h"
#include "data/app_data.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "utils/log.h"

QString safeFileName(QString name)
{
    // One character is replaced by one, so the length stays: "a/b:c" becomes "a_b_c". Different
    // names can therefore end up the same.
    for (QChar& c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = '_';
    }
    return name;
}

Paper chosenPaper(const AppData& data)
{
    // A stored text that paperOf knows no paper for counts as none chosen.
    return paperOf(data.storedPaper().toStdString()).value_or(defaultPaper());
}

QString documentPath(const StorageManager& storage, const QString& outputPath, const QString& fileName)
{
    // A given path is taken as it stands, and fileName plays no part.
    if (!outputPath.isEmpty())
        return outputPath;
    const QString& docs = storage.docPath();
    return (docs.isNull() ? QString("") : docs) + "/" + fileName;
}

DocumentKind pdfDocument(const AppLocalizations& l10n,
    std::function<void(const DocumentSink& sink, const pdf::WriteObserver& observer)> generate)
{
    DocumentKind kind;
    kind.firstStep = l10n.reportLayingOut();
    // The kind keeps a reference to l10n, which must outlive it.
    kind.stepText = [&l10n](int done, int total) { return l10n.reportPagesWritten().arg(done).arg(total); };
    kind.everyStep = true;
    kind.writeBytes = [generate = std::move(generate)](const DocumentSink& sink, const DocumentProgress& progress) {
        pdf::WriteObserver observer;
        observer.pages = progress.step;
        observer.cancelled = progress.cancelled;
        try {
            generate(sink, observer);
        } catch (const pdf::Cancelled&) {
            // Translated so that writeDocument sees one cancel type, whoever wrote the document,
            // and shows no failure dialog for it.
            throw DocumentCancelled {};
        }
    };
    kind.failed = [&l10n](Dialogs& dialogs, const std::exception& e) {
        Log::line(std::string("Exception: ") + e.what());
        dialogs.message(
            l10n.generatePdfFileError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    };
    return kind;
}

namespace {

// The output dialog: `title`, "Output: <path>" and "Ok" / "Open". "Open" opens the file; where no
// application can show it, `notOpened` is told with the file's name and folder, selectable.
Outcome offerToOpen(
    Dialogs& dialogs, const AppLocalizations& l10n, const QString& path, const QString& title, const QString& notOpened)
{
    const QString answer = dialogs.message(title, l10n.output() + ": " + path, { l10n.ok(), l10n.open() });
    // "Ok" and a dismissed dialog (empty answer) both end as Done, since the document is already
    // written.
    if (answer != l10n.open())
        return Outcome::Done;
    // An exception from openFile gives Failed, a plain false only a message and still Done. The
    // written file stays in either case.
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

// Writes the document to `path` under the progress dialog. The writing thread tells how far it
// is; the dialog shows it and passes a cancel on.
Outcome writeFile(Dialogs& dialogs, const DocumentKind& kind, const QString& path)
{
    // Starts at the kind's own count, which is 0 where the writer tells it later.
    std::atomic<int> total { kind.total };
    std::atomic<int> done { 0 };
    std::atomic<bool> stop { false };
    int shown = -1; // the step last shown; -1: none shown yet
    const auto showProgress = [&] {
        const int all = total.load();
        const int now = done.load();
        if (kind.everyStep) {
            // Every step once and in order, however far the writing got between two looks.
            while (!stop && all > 0 && shown < now) {
                // With shown at 2 and done at 5 this shows 3, 4 and 5; from -1 it begins with 0 of
                // total. Nothing is shown while total is 0, and a cancel ends the catching up.
                ++shown;
                dialogs.progressStep(shown, all, kind.stepText(shown, all));
                stop = dialogs.progressCancelled();
            }
        } else if (now != shown) {
            // Only the latest step counts here: from 2 to 5 shows 5 alone.
            shown = now;
            dialogs.progressStep(now, all, kind.stepText(now, all));
        }
        // Once raised, stop stays raised, whatever the dialog answers at a later look.
        stop = stop || dialogs.progressCancelled();
    };
    if (!kind.firstStep.isEmpty())
        dialogs.progressStep(0, 0, kind.firstStep);
    // Called once before the worker starts, so a cancel already pressed ends here, before a folder
    // or file is made.
    showProgress();
    if (stop)
        return Outcome::Cancelled;

    // Only the documents folder is made when missing; a folder in a path the user gave is not.
    const bool makeFolder = kind.outputPath.isEmpty();
    // Declared outside the worker's function because the second background call below commits it.
    std::optional<OutputFile> file;
    QString part;
    runInBackground(
        [&] {
            if (makeFolder)
                QDir().mkpath(QFileInfo(path).absolutePath());
            file.emplace(path);
            DocumentProgress progress;
            // These functions borrow this function's locals, so a writer must not keep them beyond
            // its own call.
            progress.step = [&](int stepsDone, int stepsTotal) {
                total = stepsTotal;
                done = stepsDone;
            };
            progress.cancelled = [&stop] { return stop.load(); };
            if (kind.writeFile) {
                // A non-empty part later tells that the writer made its own file, to be committed
                // from there; file->open() is skipped for it.
                part = file->partPath();
                kind.writeFile(part, path, progress);
                return;
            }
            file->open();
            kind.writeBytes([&file](const char* data, std::size_t size) { file->write(data, size); }, progress);
        },
        showProgress);
    // A cancel that came after the last step is a cancel all the same: the file is dropped.
    if (stop)
        return Outcome::Cancelled;
    // No progress callback is passed here: from now on a cancel is no longer looked at.
    runInBackground([&] {
        if (!part.isEmpty())
            file->commitFrom(part);
        else
            file->commit();
    });
    return Outcome::Done;
}

} // namespace

Outcome writeDocument(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const DocumentKind& kind, QString* written)
{
    if (kind.check) {
        if (const Outcome checked = kind.check(dialogs); checked != Outcome::Done)
            return checked;
    }
    // The path and the copies are settled before any writing starts, and a failure in either is
    // told by the kind's own dialog.
    QString path;
    try {
        path = documentPath(storage, kind.outputPath, kind.fileName);
        if (kind.prepare)
            kind.prepare();
    } catch (const std::exception& e) {
        return kind.failed(dialogs, e);
    }
    try {
        if (const Outcome outcome = writeFile(dialogs, kind, path); outcome != Outcome::Done)
            return outcome;
    } catch (const DocumentCancelled&) {
        // DocumentCancelled does not derive from std::exception, so the handler below would not
        // catch it.
        return Outcome::Cancelled;
    } catch (const std::exception& e) {
        return kind.failed(dialogs, e);
    }
    // Set before the offer to open, so a caller can get the path together with Failed when only
    // the opening went wrong.
    if (written)
        *written = path;
    return offerToOpen(dialogs, l10n, path, kind.title, kind.notOpened);
}

Outcome underCancellableProgress(
    Dialogs& dialogs, const AppLocalizations& l10n, const QString& title, const std::function<Outcome()>& command)
{
    dialogs.cancellableProgressStart(title, l10n.cancel());
    // Created after the dialog is opened, so that the dialog is also closed when command throws.
    ProgressScope progress(dialogs);
    return command();
}
