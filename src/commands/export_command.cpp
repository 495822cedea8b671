/*
 * Exports a project's leaks to a CSV or XLSX file. A request is first filled from the state
 * holders, optionally given a target by the save dialog, then turned into the writer's inputs on
 * the calling thread. The file itself is written in the background, and two atomics link the
 * sides: the row count flows out to the progress dialog and the cancel flag flows in. Writing and
 * committing are separate steps, with a last look at the cancel flag between them. Failures end in
 * one error dialog, while a cancel ends quietly.
 */
#include "commands/export_command.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "commands/background.h"
#include "commands/dialogs.h"
#include "commands/output_file.h"
#include "commands/pdf_output.h"
#include "commands/progress_scope.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/leak_sheet.h"
#include "state/app_states.h"
#include "utils/log.h"

std::optional<SheetFormat> sheetFormatOf(const QString& path)
{
    // Only the part after the last dot counts, so "leaks.2021.CSV" is a CSV file and "leaks.v2"
    // has no known format.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "csv")
        return SheetFormat::Csv;
    if (suffix == "xlsx")
        return SheetFormat::Xlsx;
    return std::nullopt;
}

ExportRequest exportRequest(const AppStates& states, const std::shared_ptr<Project>& project, SheetFormat format)
{
    ExportRequest request;
    request.project = project;
    // This list fixes the row order, and the totals below are computed from it too, so the
    // settings sheet agrees with the rows.
    request.leaks = states.leakState.leaksOfProject(project->id);
    for (const auto& leak : request.leaks) {
        // Leaks without a stored repair add nothing, so this list does not run parallel to the
        // leaks; inputsOf() pairs them again by id.
        if (auto repair = states.repairState.findRepairByLeakID(leak->id))
            request.repairs.push_back(std::move(repair));
    }
    request.energy = states.energyState.energyOf(project->id);
    // The customer is looked up under the project's own id. Without one the name stays empty and
    // its cell is left blank.
    if (const auto customer = states.customerState.findCustomerByID(project->id))
        request.customerName = customer->name;
    request.summary = summarize(project, request.leaks);
    request.repairTotals = repairTotals(request.leaks, states.repairState);
    request.energyTotals = energyTotals(request.leaks, *project, request.energy, states.repairState);
    request.format = format;
    return request;
}

QString exportFileName(const Project& project, const QDate& date, SheetFormat format)
{
    // The whole name is cleaned, not just the project's part, so the result can be used directly
    // as a file name.
    return safeFileName("leaks_" + QString::fromStdString(project.name) + "_" + date.toString(Qt::ISODate)
        + (format == SheetFormat::Csv ? ".csv" : ".xlsx"));
}

namespace {

QDate dayOf(const ExportRequest& request)
{
    return request.date.isValid() ? request.date : QDate::currentDate();
}

std::vector<SheetLine> settingsLines(const ExportRequest& request, const AppLocalizations& t)
{
    const Project& project = *request.project;
    // An empty string becomes an empty cell, not a text cell with nothing in it.
    const auto text
        = [](const std::string& value) { return value.empty() ? SheetCell::empty() : SheetCell::of(value); };
    // Both values go into one arg() call, which fills the places in a single pass: a "%1" inside a
    // label or a unit is not taken for another place.
    const auto unit = [&t](const QString& label, const std::string& unit) {
        return t.exportWithUnit().arg(label, QString::fromStdString(unit)).toStdString();
    };
    const std::string& currency = project.currency_unit;
    const std::string& flow = project.flow_unit;
    const ProjectEnergy& energy = request.energy;
    const EnergyTotals& totals = request.energyTotals;
    // One row per entry, in this order. Figures that depend on the electricity price get an empty
    // cell without one, so a missing price is not read as 0. Specific power is written per m³/min
    // as stored, whatever unit system the screens use.
    std::vector<SheetLine> lines = {
        { t.projectName().toStdString(), text(project.name) },
        { t.exportId().toStdString(), text(project.id) },
        { t.customerName().toStdString(), text(request.customerName) },
        { t.noteAdditionalSurveyInfo().toStdString(), text(project.note) },
        { t.flowUnit().toStdString(), text(flow) },
        { t.pressureUnit().toStdString(), text(project.pressure_unit) },
        { t.distance().toStdString(), text(project.distance_unit) },
        { t.currency().toStdString(), text(currency) },
        { unit(t.cost(), currency + "/" + project.volume_unit), SheetCell::of(project.cost_per_unit) },
        { t.operatingHoursPerYear().toStdString(),
            SheetCell::of(static_cast<double>(project.operating_hour_per_year)) },
        { unit(t.specificPower(), "kW/(m³/min)"), SheetCell::of(energy.specific_power) },
        { unit(t.emissionFactor(), "kg CO2/kWh"), SheetCell::of(energy.emission_factor) },
        { unit(t.energyPrice(), currency + "/kWh"),
            energy.energy_price ? SheetCell::of(*energy.energy_price) : SheetCell::empty() },
        { t.totalNumberOfLeaks().toStdString(), SheetCell::of(static_cast<double>(request.summary.total_leak_num)) },
        { unit(t.totalEstimateLossesPerYear(), flow), SheetCell::of(request.summary.total_leak_loss) },
        { unit(t.totalEstimateCostsPerYear(), currency), SheetCell::of(request.summary.total_leak_cost) },
        { unit(t.openLossesPerYear(), flow), SheetCell::of(request.repairTotals.openLoss) },
        { unit(t.openCostsPerYear(), currency), SheetCell::of(request.repairTotals.openCost) },
        { unit(t.savingsPerYear(), currency), SheetCell::of(request.repairTotals.savedCost) },
        { unit(t.energyPerYear(), "kWh"), SheetCell::of(totals.kWh) },
        { unit(t.co2PerYear(), "kg"), SheetCell::of(totals.co2Kg) },
        { unit(t.energyCostPerYear(), currency),
            totals.energyCost ? SheetCell::of(*totals.energyCost) : SheetCell::empty() },
        { unit(t.openEnergyPerYear(), "kWh"), SheetCell::of(totals.openKWh) },
        { unit(t.openCo2PerYear(), "kg"), SheetCell::of(totals.openCo2Kg) },
        { unit(t.savedEnergyPerYear(), "kWh"), SheetCell::of(totals.realisedKWh) },
        { unit(t.savedCo2PerYear(), "kg"), SheetCell::of(totals.realisedCo2Kg) },
        { t.projectStartTime().toStdString(), SheetCell::dateTime(project.create_at) },
        { t.projectEndTime().toStdString(), SheetCell::dateTime(project.update_at) },
        { t.exportedOn().toStdString(), SheetCell::date(dayOf(request).toString(Qt::ISODate).toStdString()) },
    };
    return lines;
}

// The writer's own view of the records: the file is written on a worker thread while the window
// goes on painting.
LeakSheetInputs inputsOf(const ExportRequest& request, const AppLocalizations& l10n)
{
    LeakSheetInputs in;
    in.texts = leakSheetTexts(l10n);
    // The project is copied, not shared, so a change made on the screen during the export does not
    // reach the writer.
    in.project = *request.project;
    in.energy = request.energy;
    // A repair's id is the id of its leak. The map saves searching the whole repair list for every
    // leak.
    std::unordered_map<std::string, std::shared_ptr<const LeakRepair>> repairs;
    for (const auto& repair : request.repairs)
        repairs.emplace(repair->id, repair);
    in.leaks.reserve(request.leaks.size());
    in.repairs.reserve(request.leaks.size());
    for (const auto& leak : request.leaks) {
        in.leaks.push_back(leak);
        const auto found = repairs.find(leak->id);
        // A null is pushed for a leak without a repair, so that repairs[i] belongs to leaks[i].
        in.repairs.push_back(found == repairs.end() ? nullptr : found->second);
    }
    // Reads the copied project, so it has to come after the copy is made.
    in.columns = leakSheetColumns(l10n, in.project);
    in.settings = settingsLines(request, l10n);
    return in;
}

Outcome exportFailed(Dialogs& dialogs, const AppLocalizations& l10n, const std::exception& e)
{
    // Logs the failure, shows it, and gives Failed, so a handler can return this call directly.
    Log::line(std::string("Export failed: ") + e.what());
    dialogs.message(l10n.exportError(), QString::fromUtf8(e.what()), { l10n.ok() });
    return Outcome::Failed;
}

} // namespace

Outcome exportLeaks(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ExportRequest& request, QString* written)
{
    QString path;
    LeakSheetInputs inputs;
    try {
        // The path and the inputs are worked out before any thread starts; a failure here is
        // reported with no file begun.
        path = pdfOutputPath(
            storage, request.outputPath, exportFileName(*request.project, dayOf(request), request.format));
        inputs = inputsOf(request, l10n);
    } catch (const std::exception& e) {
        return exportFailed(dialogs, l10n, e);
    }
    // Only the default location gets its folder created; a path the request names is used as it
    // is.
    const bool makeFolder = request.outputPath.isEmpty();
    const int total = static_cast<int>(inputs.leaks.size());
    try {
        // The writing thread tells how far it is; the dialog shows it and passes a cancel on.
        std::atomic<int> done { 0 };
        // Set only by showProgress and read by the writer, which stops when it sees it.
        std::atomic<bool> stop { false };
        // -1 differs from the initial count of 0, so the first call draws "0 of n".
        int shown = -1;
        const auto showProgress = [&] {
            // Read once, so the step, the text and the remembered count agree even if the writer
            // moves on meanwhile.
            const int now = done.load();
            if (now != shown) {
                shown = now;
                dialogs.progressStep(now, total, l10n.exportRowsWritten().arg(now).arg(total));
            }
            // Once set, the flag stays set: a later call cannot take a cancel back.
            stop = stop || dialogs.progressCancelled();
        };
        // Shows the empty progress and picks up a cancel already made, before any folder or file
        // is touched.
        showProgress();
        if (stop)
            return Outcome::Cancelled;
        SheetObserver observer;
        // Called by the writer while it works in the background, so it only stores a number and
        // leaves the dialog to showProgress.
        observer.rows = [&done](int rows, int) { done = rows; };
        observer.cancelled = [&stop] { return stop.load(); };

        // A file is written beside the old one and put in its place only when complete and not
        // cancelled; a device, a FIFO or standard output is written straight. A workbook is written
        // by the library to a path of its own, then put in place or copied.
        std::optional<OutputFile> file;
        // Stays empty for CSV. It is declared outside the background work because the commit step
        // uses it to tell which way the file was written.
        QString part;
        runInBackground(
            [&] {
                // Done in the background with the rest of the file work, since a slow disk would
                // otherwise hold up the window.
                if (makeFolder)
                    QDir().mkpath(QFileInfo(path).absolutePath());
                file.emplace(path);
                if (request.format == SheetFormat::Xlsx) {
                    // The workbook writer takes a file name, not a stream, so this branch never
                    // calls open(); the finished part is handed over by commitFrom().
                    part = file->partPath();
                    LeakSheet::writeXlsx(inputs, QFile::encodeName(part).toStdString(), path.toStdString(), observer);
                    return;
                }
                file->open();
                // CSV text arrives in chunks and goes straight to the open output, so the whole
                // file need not be held in memory.
                LeakSheet::writeCsv(
                    inputs, request.delimiter,
                    [&](const std::string& chunk) { file->write(chunk.data(), chunk.size()); }, observer);
            },
            showProgress);
        // A cancel that came after the last row is a cancel all the same: the file is dropped.
        if (stop)
            return Outcome::Cancelled;
        // From here on a cancel is no longer looked at: no progress callback is passed, and the
        // file is put in place.
        runInBackground([&] {
            if (!part.isEmpty())
                file->commitFrom(part);
            else
                file->commit();
        });
    } catch (const SheetCancelled&) {
        // Caught ahead of the general handler, so a cancel noticed in the middle of writing is not
        // shown as an export error.
        return Outcome::Cancelled;
    } catch (const std::exception& e) {
        return exportFailed(dialogs, l10n, e);
    }
    // Set only after the commit; on a cancel or a failure the caller's string is left as it was.
    if (written)
        *written = path;
    // The file exists by now, whatever the user answers; the outcome returned is the one
    // offerToOpen() gives.
    return offerToOpen(dialogs, l10n, path,
        l10n.exportLeaksForProject() + ": " + QString::fromStdString(request.project->name), l10n.exportNotOpened());
}

bool chooseExportFile(
    const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n, ExportRequest& request)
{
    // The positions matter: the code below reads 0 as a workbook, 1 as CSV with commas and 2 as
    // CSV with semicolons.
    const QStringList filters = { l10n.exportXlsxFilter() + " (*.xlsx)", l10n.exportCsvFilter() + " (*.csv)",
        l10n.exportCsvSemicolonFilter() + " (*.csv)" };
    const QString suggested
        = pdfOutputPath(storage, QString(), exportFileName(*request.project, dayOf(request), SheetFormat::Xlsx));
    const auto target = dialogs.chooseSaveFile(l10n.exportSaveTitle(), suggested, filters, 0);
    // Leaves before the request is changed, so a cancelled dialog keeps its earlier format,
    // delimiter and path.
    if (!target || target->path.isEmpty())
        return false;
    const SheetFormat chosen = target->filter == 0 ? SheetFormat::Xlsx : SheetFormat::Csv;
    QString path = target->path;
    const auto named = sheetFormatOf(path);
    // An unknown extension is kept and added to: with the workbook kind chosen, "report" becomes
    // "report.xlsx" and "report.txt" becomes "report.txt.xlsx".
    if (!named)
        path += chosen == SheetFormat::Csv ? ".csv" : ".xlsx";
    // The typed extension wins over the chosen kind: "leaks.csv" typed under the workbook filter
    // gives a CSV file.
    request.format = named.value_or(chosen);
    // Depends on the filter alone, so that same "leaks.csv" is separated by commas. A workbook
    // does not use it.
    request.delimiter = target->filter == 2 ? ';' : ',';
    request.outputPath = path;
    return true;
}

Outcome runExportLeaks(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ExportRequest& request, QString* written)
{
    // The dialog has to be started first, because exportLeaks() reports a step and asks about a
    // cancel before it writes anything.
    dialogs.cancellableProgressStart(l10n.exportLeaks(), l10n.cancel());
    ProgressScope progress(dialogs);
    return exportLeaks(storage, dialogs, l10n, request, written);
}
