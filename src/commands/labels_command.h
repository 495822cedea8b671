#pragma once

#include <memory>
#include <vector>

#include <QDate>
#include <QString>

#include "commands/outcome.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/service_company.h"
#include "report/paper.h"

class AppLocalizations;
class Dialogs;
class StorageManager;
struct AppStates;

// What the sheets of labels are made of.
struct LabelsRequest {
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<Leak>> leaks; // one label each, in this order
    std::shared_ptr<ServiceCompany> company;  // the sheet's author; null where none is stored
    bool cutMarks = false;
    Paper paper = Paper::A4;
    int skip = 0; // label positions already used on the first sheet
    // Where to write; empty for the documents folder and the labels' own file name.
    QString outputPath;
    QDate date; // the day they are made, in the file name; invalid: today
    // The field page's public address the codes lead to; empty: the codes hold the ids alone.
    std::string publicUrl;
};

// The request for a project as the state holders have it: every leak, in the project's order, on
// the paper chosen for the documents, the codes leading to the field page where the team gave it an
// address.
LabelsRequest labelsRequest(const AppStates& states, const std::shared_ptr<Project>& project);

// "labels_" + the project's name + "_" + the date ("2021-06-01") + ".pdf", with the report's rules
// for the characters a file name cannot hold.
QString labelsFileName(const Project& project, const QDate& date);

// The labels command: lays the sheets out in the current language and writes them off the UI
// thread (to a temporary file that replaces an earlier one of the same name only when the new one
// is complete), then offers to open them. Its progress dialog shows the layout, then the pages
// written of all; a cancel there ends it Cancelled with nothing written. Every other ending is told
// in a dialog. `written` receives the file's path when it was written.
Outcome generateLabels(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const LabelsRequest& request, QString* written = nullptr);

// What a "Labels…" button does: the command under the progress dialog "Generate labels …", which
// has a "Cancel" button.
Outcome runGenerateLabels(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const LabelsRequest& request, QString* written = nullptr);
