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

// What the commands that write a PDF (the report, the work order) share: the progress dialog, a
// file that appears only complete, and the dialog that offers to open it.

using PdfSink = std::function<void(const char* data, std::size_t size)>;

// `name` with what a file name cannot hold ("/ \ : * ? \" < > |" and control characters) made "_":
// a project's name is outside input, and the file must land in the folder it is meant for.
// Everything else (blanks, Chinese) is kept.
QString safeFileName(QString name);

// The paper the documents are printed on: the one chosen in the window or with `quor paper`,
// else the system's (Letter in the United States and Canada, A4 elsewhere).
Paper chosenPaper(const AppData& data);

// Where a document goes: `outputPath` when one is given, else `fileName` in the documents folder.
QString pdfOutputPath(const StorageManager& storage, const QString& outputPath, const QString& fileName);

// Lays the document out and writes it to `path` off the UI thread, through `generate`, under the
// progress dialog opened by the caller (the layout, then every page written of all, once and in
// order). The file replaces an earlier one only when complete and not cancelled. Cancelled when
// the user cancelled; Failed after the "Generate PDF file Error" dialog; Done when written.
// `makeFolder`: the file's folder is made first (the documents folder is not always made for the
// user before the first document).
Outcome writePdfFile(Dialogs& dialogs, const AppLocalizations& l10n, const QString& path, bool makeFolder,
    const std::function<void(const PdfSink& sink, const pdf::WriteObserver& observer)>& generate);

// The "Generate PDF file Error" dialog with the failure, which also goes to the log; gives Failed.
Outcome pdfGenerateFailed(Dialogs& dialogs, const AppLocalizations& l10n, const std::exception& e);

// The output dialog: `title`, "Output: <path>" and "Ok" / "Open". "Open" opens the file; where no
// application can show it, `notOpened` is told with the file's name and folder, selectable.
Outcome offerToOpen(Dialogs& dialogs, const AppLocalizations& l10n, const QString& path, const QString& title,
    const QString& notOpened);
