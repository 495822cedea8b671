#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "commands/energy.h"
#include "commands/form.h"
#include "commands/leak_commands.h"
#include "commands/repair_commands.h"
#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/project_summary.h"
#include "models/service_company.h"
#include "rules/leak_filter.h"
#include "rules/repair_status.h"
#include "state/project_detail_state.h"

struct AppStates;
class Dialogs;
class RepairState;
class LeakState;
class AppLocalizations;

// Everything the panels show, assembled anew from the state holders each time the screen updates.
struct ProjectDetailData {
    std::shared_ptr<Project> project; // none: the project is gone ("Can not get the project error")
    std::vector<std::shared_ptr<Leak>> leaks;
    ProjectSummary summary;
    RepairTotals repairs;
    ProjectEnergy energy; // the stored figures or the defaults
    EnergyTotals energyTotals;
    std::shared_ptr<ServiceCompany> serviceCompany;
    std::shared_ptr<Customer> customer;
    QString mediaFolder; // "<application folder>/storage/<project id>/"
    bool metric = true;
};

// A new screen state for the project.
ProjectDetailState openProjectDetail(const AppStates& states, const std::string& projectId);

// What the screen does once when it opens: the service company "0" and the project's customer
// are created (with empty fields) when missing. A create that fails is printed; the screen then
// shows an empty record until it is opened again.
void ensureProjectRecords(AppStates& states, const std::string& projectId);

// Where the data is on a server: fetches the project's photos and memos that this workstation's
// media folder lacks, and the server's logo, off the calling thread, before a screen or report
// reads them. A failure is printed; what is there is shown.
void mirrorProjectMedia(AppStates& states, const std::string& projectId);

// The screen's loading sequence, which only reads: the stored project, its leaks in list order,
// their totals, the service company "0" and the project's customer, each an empty record that is
// not stored when missing. Every leak without a print entry takes the select-all value.
ProjectDetailData loadProjectDetail(const AppStates& states, ProjectDetailState& detail);

// The totals of a list of leaks, summed in list order.
ProjectSummary summarize(const std::shared_ptr<Project>& project, const std::vector<std::shared_ptr<Leak>>& leaks);

// The select-all box: its value goes to every leak of the list.
void setPrintAll(ProjectDetailState& detail, bool print, const std::vector<std::shared_ptr<Leak>>& leaks);
// The leaks the report's leak section holds: those ticked, in list order.
std::vector<std::shared_ptr<Leak>> selectedLeaks(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks);

// Saves what a leak's form shows (saveLeak): the texts typed into it over the stored leak, checked
// on a server against what the leak held when the editing of each began. After the save the
// editing begins again from the saved texts; when the user chose to take the record as another
// workstation left it, the typed texts go and the form shows that record.
Outcome saveTypedLeak(LeakState& leaks, Dialogs& dialogs, const AppLocalizations& l10n, ProjectDetailState& detail,
    const std::shared_ptr<Leak>& leak);

// The leaks whose typed Location, Group or Note differ from what is stored, in list order.
std::vector<std::shared_ptr<Leak>> leaksWithUnsavedEdits(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks);

// What a leak's repair row shows: the texts typed into it over the stored repair.
RepairForm shownRepairForm(const ProjectDetailState& detail, const Leak& leak, const RepairState& repairs);
// The leaks whose repair row holds typed texts that differ from the stored repair, in list order.
std::vector<std::shared_ptr<Leak>> leaksWithUnsavedRepairs(
    const ProjectDetailState& detail, const std::vector<std::shared_ptr<Leak>>& leaks, const RepairState& repairs);
// The repair row's "Save repair": saves what the row shows (saveRepair). Once it went through the
// row forgets what was typed and shows the stored repair; otherwise the typed texts stay, with the
// check messages where the checks failed. `quiet` leaves out the "Done" message, for a row that
// confirms the save itself; failures are told either way.
SaveRepairResult saveRepairRow(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    ProjectDetailState& detail, const Leak& leak, bool quiet = false);

// The file of a media url: the media folder followed directly by the url (an empty url gives the
// folder itself, which is no file).
QString mediaPath(const QString& mediaFolder, const std::string& url);
