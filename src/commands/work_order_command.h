#pragma once

#include <memory>
#include <vector>

#include <QDate>
#include <QString>

#include "commands/outcome.h"
#include "models/customer.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"
#include "models/service_company.h"
#include "report/paper.h"

class AppLocalizations;
class Dialogs;
class StorageManager;
struct AppStates;

// The statuses a work order lists unless told otherwise: the leaks nobody has repaired yet.
inline std::vector<RepairStatus> defaultWorkOrderStatuses()
{
    return { RepairStatus::Open, RepairStatus::Assigned };
}

// What the work order is made of.
struct WorkOrderRequest {
    std::shared_ptr<Project> project;
    std::shared_ptr<Customer> customer;       // null where none is stored
    std::shared_ptr<ServiceCompany> company;  // null where none is stored
    std::vector<std::shared_ptr<Leak>> leaks; // all leaks of the project
    // The stored repairs of those leaks, in any order; a leak without one is open.
    std::vector<std::shared_ptr<LeakRepair>> repairs;
    ProjectEnergy energy; // the project's energy figures (the defaults unless given)
    // The leaks listed are those with one of these statuses, named in this order in the header.
    std::vector<RepairStatus> statuses = defaultWorkOrderStatuses();
    Paper paper = Paper::A4;
    // Where to write; empty for the documents folder and the work order's own file name.
    QString outputPath;
    QDate date; // the day it is made, in its header and file name; invalid: today
};

// The request for a project as the state holders have it: its leaks, customer, the service
// company, the repairs and the energy figures, with the default statuses, on the documents' paper.
WorkOrderRequest workOrderRequest(const AppStates& states, const std::shared_ptr<Project>& project);

// "work_order_" + the project's name + "_" + the date ("2021-06-01") + ".pdf", with the report's
// rules for the characters a file name cannot hold.
QString workOrderFileName(const Project& project, const QDate& date);

// The work order command: builds its captions in the current language, lays it out and writes it
// off the UI thread (to a temporary file that replaces an earlier one of the same name only when
// the new one is complete), then offers to open it. Its progress dialog shows the layout, then
// the pages written of all, and a cancel there ends it Cancelled with nothing written. Every
// other ending is told in a dialog. `written` receives the file's path when it was written.
Outcome generateWorkOrder(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const WorkOrderRequest& request, QString* written = nullptr);

// What a "Work order" button does: the command under the progress dialog "Generate work order …",
// which has a "Cancel" button.
Outcome runGenerateWorkOrder(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const WorkOrderRequest& request, QString* written = nullptr);
