#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "commands/outcome.h"
#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/project_summary.h"
#include "models/service_company.h"
#include "report/paper.h"

class AppLocalizations;
class Dialogs;
class StorageManager;

// What the report is made of, as the project screen assembled it.
struct ReportRequest {
    std::shared_ptr<Project> project;
    ProjectSummary summary;
    std::shared_ptr<Customer> customer;
    std::shared_ptr<ServiceCompany> company;
    std::vector<std::shared_ptr<Leak>> leaks;    // all leaks of the project
    std::vector<std::shared_ptr<Leak>> selected; // those ticked for printing
    Paper paper = Paper::A4;
    // Where to write; empty for the documents folder and the report's own file name.
    QString outputPath;
};

// "report_" + the project's name + "_" + its creation time ("2021-06-01 14_05_09") + ".pdf". The
// name is outside input: "/ \ : * ? \" < > |" and control characters become "_", so the file always
// lands in the folder it is meant for; everything else (blanks, Chinese) is kept.
QString reportFileName(const Project& project);

// The report command: checks the customer and the service company, builds the label map in the
// current language, lays the report out and writes it off the UI thread (to a temporary file that
// replaces the old report only when the new one is complete), then offers to open it. It shows
// its steps in the progress dialog (the layout, then the pages written of all), and ends
// Cancelled when the user cancels it there: then nothing is written and an earlier report stays.
// Every other ending is told in a dialog. `written` receives the file's path when it was written.
Outcome generateReport(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ReportRequest& request, QString* written = nullptr);

// Which ticked leaks the report prints when the leak list is searched or filtered (`shown`, in
// the list's order) and hides some of them: asks "the N shown" or "all M ticked" (the default, as
// without a filter) and gives the leaks, or nothing when the user closed the question. Without a
// hidden ticked leak, or with none of them shown, it asks nothing and gives `ticked`.
std::optional<std::vector<std::shared_ptr<Leak>>> reportLeaksToPrint(Dialogs& dialogs, const AppLocalizations& l10n,
    const std::vector<std::shared_ptr<Leak>>& ticked, const std::vector<std::shared_ptr<Leak>>& shown);

// What a "Generate PDF" button does: the command under the progress dialog "Generate PDF report …",
// which has a "Cancel" button.
Outcome runGenerateReport(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ReportRequest& request, QString* written = nullptr);
