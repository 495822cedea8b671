#pragma once

#include <cstddef>
#include <exception>
#include <functional>

#include <QString>

#include "commands/outcome.h"
#include "pdf/pdf_layout.h"
#include "report/paper.h"

class AppData;
class AppLocalizations;
class Dialogs;
class StorageManager;

// What the commands that write a document share (the report, the work order, the labels, the
// export): their checks first, the path, the progress dialog, a file that appears only complete,
// and the dialog that offers to open it. Each kind of document is a DocumentKind, and
// writeDocument() runs every kind the same way.

// `name` with what a file name cannot hold ("/ \ : * ? \" < > |" and control characters) made "_":
// a project's name is outside input, and the file must land in the folder it is meant for.
// Everything else (blanks, Chinese) is kept.
QString safeFileName(QString name);

// The paper the documents are printed on: the one chosen in the window or with `quor paper`,
// else the system's (Letter in the United States and Canada, A4 elsewhere).
Paper chosenPaper(const AppData& data);

// Where a document goes: `outputPath` when one is given, else `fileName` in the documents folder.
QString documentPath(const StorageManager& storage, const QString& outputPath, const QString& fileName);

using DocumentSink = std::function<void(const char* data, std::size_t size)>;

// What a document's writer is given: where to tell how far it is, and whether to stop, which it
// then does by throwing DocumentCancelled.
struct DocumentProgress {
    std::function<void(int done, int total)> step;
    std::function<bool()> cancelled;
};
struct DocumentCancelled { };

// One kind of document: what sets it apart from the others.
struct DocumentKind {
    // Checked before anything is made (the report's customer and service company): Done to go
    // on, else the outcome, after the dialog that said why. None: nothing to check.
    std::function<Outcome(Dialogs& dialogs)> check;
    QString fileName;   // in the documents folder, where no path is given
    QString outputPath; // the path given; empty for the documents folder, made where missing
    // Takes the kind's own copies of the records: the document is written on a worker thread
    // while the window goes on painting, and must not read the shared records meanwhile. May
    // throw.
    std::function<void()> prepare;

    // The progress dialog's steps. `firstStep` is shown (as 0 of 0) before the writing where the
    // writer knows the count only later (a PDF is laid out first); then `stepText(done, total)`,
    // for every step once and in order (`everyStep`: the pages) or for the latest (the rows, of
    // which `total` are known before the writing).
    QString firstStep;
    std::function<QString(int done, int total)> stepText;
    bool everyStep = false;
    int total = 0;

    // Writes the document off the UI thread, telling `progress`: its bytes through `sink`, or for a
    // writer that makes a file of its own at a path (the workbook library), `writeFile` makes the
    // file at `part`, naming `shown` (the target) in its messages. One of the two is set.
    std::function<void(const DocumentSink& sink, const DocumentProgress& progress)> writeBytes;
    std::function<void(const QString& part, const QString& shown, const DocumentProgress& progress)> writeFile;

    // The dialog that tells of a failure (the exception's text names what failed); gives Failed.
    std::function<Outcome(Dialogs& dialogs, const std::exception& e)> failed;
    // The output dialog's title, and what it tells where no application can show the file.
    QString title;
    QString notOpened;
};

// A kind written as a PDF, laid out and written by `generate`: "Laying out…" first, then every
// page written of all, and a failure told in "Generate PDF file Error". The caller sets the rest.
DocumentKind pdfDocument(const AppLocalizations& l10n,
    std::function<void(const DocumentSink& sink, const pdf::WriteObserver& observer)> generate);

// Writes a document of `kind` under the progress dialog opened by the caller: the kind's check,
// its path and copies, then the writing off the UI thread. The file replaces an earlier one only
// when complete and not cancelled: a device, a FIFO or standard output is written straight.
// Cancelled when the user cancelled (nothing written then); Failed after the kind's failure
// dialog; otherwise `written` receives the path and the output dialog offers to open the file.
Outcome writeDocument(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const DocumentKind& kind, QString* written = nullptr);

// `command` under a progress dialog titled `title` with a "Cancel" button, closed after it: what
// a document's button does.
Outcome underCancellableProgress(
    Dialogs& dialogs, const AppLocalizations& l10n, const QString& title, const std::function<Outcome()>& command);
