#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDate>
#include <QString>

#include "commands/energy.h"
#include "commands/outcome.h"
#include "commands/project_detail.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"

class AppLocalizations;
class Dialogs;
class StorageManager;
struct AppStates;

enum class SheetFormat { Csv, Xlsx };

// The format a file name asks for by its extension (".csv", ".xlsx", in any case); nothing for
// any other.
std::optional<SheetFormat> sheetFormatOf(const QString& path);

// What an export is made of.
struct ExportRequest {
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<Leak>> leaks; // a row each, in this order
    // The stored repairs of those leaks, in any order; a leak without one is open.
    std::vector<std::shared_ptr<LeakRepair>> repairs;
    // The repair photos the phones sent, by leak: their paths below the project's media folder.
    std::unordered_map<std::string, std::vector<std::string>> repairPhotos;
    ProjectEnergy energy;
    std::string customerName; // of the project's customer, on the settings sheet
    // The totals of the settings sheet.
    ProjectSummary summary;
    RepairTotals repairTotals;
    EnergyTotals energyTotals;
    SheetFormat format = SheetFormat::Xlsx;
    char delimiter = ','; // of a CSV file
    // Where to write; empty for the documents folder and the export's own file name.
    QString outputPath;
    QDate date; // the day of the export, in the file name and the settings sheet; invalid: today
};

// The request for a project as the state holders have it: every leak in the project's order.
ExportRequest exportRequest(const AppStates& states, const std::shared_ptr<Project>& project, SheetFormat format);

// "leaks_" + the project's name + "_" + the date ("2021-06-01") + ".csv" or ".xlsx", with the
// report's rules for the characters a file name cannot hold.
QString exportFileName(const Project& project, const QDate& date, SheetFormat format);

// The export command: writes the leaks in the current language off the UI thread, to a file that
// replaces an earlier one of the same name only when complete, then offers to open it. Its
// progress dialog shows the leaks written of all; a cancel there ends it Cancelled with nothing
// written. A failure is told in "Export error" naming the file or the value at fault. `written`
// receives the file's path when it was written.
Outcome exportLeaks(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ExportRequest& request, QString* written = nullptr);

// The save dialog of "Export…": it starts in the documents folder with the export's own file name
// and offers an Excel workbook, CSV separated by commas and CSV separated by semicolons. The chosen
// file name's extension (".csv", ".xlsx") chooses the format where it has one; otherwise the
// chosen kind does and its extension is added. False when the user cancelled.
bool chooseExportFile(
    const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n, ExportRequest& request);

// The command under the progress dialog "Export leaks …", which has a "Cancel" button.
Outcome runExportLeaks(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ExportRequest& request, QString* written = nullptr);
