/*
 * Gathers a project's leaks, repairs, photos, figures and totals into a request, and writes that
 * request as a CSV file or a workbook. The save dialog sets the request's format, delimiter and
 * path, so it has to run before the export. The export itself mostly fills in callbacks: one turns
 * the request into the sheet writer's inputs, another writes those inputs, and writeDocument
 * drives them. A cancel leaves the sheet writer as an exception and is passed on as the document
 * layer's own kind.
 */
#include "commands/export_command.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <QFile>
#include <QFileInfo>

#include "commands/dialogs.h"
#include "commands/document_output.h"
#include "commands/field_photos.h"
#include "data/storage_manager.h"
#include "l10n/app_localizations.h"
#include "report/leak_sheet.h"
#include "state/app_states.h"
#include "utils/log.h"

// Only the text after the last dot counts: "leaks.v2.CSV" is a CSV file, "leaks.csv.bak" has no
// known format.
std::optional<SheetFormat> sheetFormatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "csv")
        return SheetFormat::Csv;
    if (suffix == "xlsx")
        return SheetFormat::Xlsx;
    return std::nullopt;
}

// `project` must not be null: it is dereferenced without a check.
ExportRequest exportRequest(const AppStates& states, const std::shared_ptr<Project>& project, SheetFormat format)
{
    ExportRequest request;
    request.project = project;
    request.leaks = states.leakState.leaksOfProject(project->id);
    for (const auto& leak : request.leaks) {
        // A leak without a stored repair adds nothing, so this list can be shorter than the leaks.
        // Positions in the two do not correspond; inputsOf pairs them by id.
        if (auto repair = states.repairState.findRepairByLeakID(leak->id))
            request.repairs.push_back(std::move(repair));
    }
    request.repairPhotos = FieldPhotos::pathsOfProject(states.data.db(), project->id);
    request.energy = states.energyState.energyOf(project->id);
    // The customer is looked up under the project's own id. Without one the name stays empty and
    // its cell on the settings sheet is blank.
    if (const auto customer = states.customerState.findCustomerByID(project->id))
        request.customerName = customer->name;
    // The totals are worked out from the leaks and energy figures gathered above, so those have to
    // be in the request first.
    request.summary = summarize(project, request.leaks);
    request.repairTotals = repairTotals(request.leaks, states.repairState);
    request.energyTotals = energyTotals(request.leaks, *project, request.energy, states.repairState);
    request.format = format;
    return request;
}

QString exportFileName(const Project& project, const QDate& date, SheetFormat format)
{
    // The cleaning covers the whole joined name, extension included, not just the project's name.
    return safeFileName("leaks_" + QString::fromStdString(project.name) + "_" + date.toString(Qt::ISODate)
        + (format == SheetFormat::Csv ? ".csv" : ".xlsx"));
}

namespace {

// The file name and the "exported on" cell both take their day from here, so a request with a
// valid date shows the same day in both.
QDate dayOf(const ExportRequest& request)
{
    return request.date.isValid() ? request.date : QDate::currentDate();
}

std::vector<SheetLine> settingsLines(const ExportRequest& request, const AppLocalizations& t)
{
    const Project& project = *request.project;
    // An empty text becomes an empty cell. The optional price and energy cost below are handled
    // alike, so a missing figure can be told from a real 0.
    const auto text
        = [](const std::string& value) { return value.empty() ? SheetCell::empty() : SheetCell::of(value); };
    // Label and unit go in with a single arg call, so a "%1" inside a stored currency or unit text
    // is not itself replaced.
    const auto unit = [&t](const QString& label, const std::string& unit) {
        return t.exportWithUnit().arg(label, QString::fromStdString(unit)).toStdString();
    };
    const std::string& currency = project.currency_unit;
    const std::string& flow = project.flow_unit;
    const ProjectEnergy& energy = request.energy;
    const EnergyTotals& totals = request.energyTotals;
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
    in.project = *request.project;
    in.energy = request.energy;
    // A repair carries the id of its leak, which makes that id the key for matching the two.
    std::unordered_map<std::string, std::shared_ptr<const LeakRepair>> repairs;
    for (const auto& repair : request.repairs)
        repairs.emplace(repair->id, repair);
    in.leaks.reserve(request.leaks.size());
    in.repairs.reserve(request.leaks.size());
    in.repairPhotos.reserve(request.leaks.size());
    // The three lists run in parallel, one entry per leak at the same index, so a leak without a
    // repair or photos still needs a placeholder. Leaks A, B and C with a repair for B alone give
    // the repairs null, B's, null.
    for (const auto& leak : request.leaks) {
        in.leaks.push_back(leak);
        const auto found = repairs.find(leak->id);
        in.repairs.push_back(found == repairs.end() ? nullptr : found->second);
        const auto photos = request.repairPhotos.find(leak->id);
        in.repairPhotos.push_back(photos == request.repairPhotos.end() ? std::vector<std::string> {} : photos->second);
    }
    in.columns = leakSheetColumns(l10n, in.project);
    in.settings = settingsLines(request, l10n);
    return in;
}

Outcome exportFailed(Dialogs& dialogs, const AppLocalizations& l10n, const std::exception& e)
{
    Log::line(std::string("Export failed: ") + e.what());
    dialogs.message(l10n.exportError(), QString::fromUtf8(e.what()), { l10n.ok() });
    return Outcome::Failed;
}

} // namespace

Outcome exportLeaks(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ExportRequest& request, QString* written)
{
    // The callbacks below hold references to this local and to the arguments, so they may run only
    // while writeDocument has not returned.
    LeakSheetInputs inputs;
    DocumentKind kind;
    kind.fileName = exportFileName(*request.project, dayOf(request), request.format);
    kind.outputPath = request.outputPath;
    // The write callbacks read what this one fills in; run without it, they would find default
    // inputs with no leaks.
    kind.prepare = [&] { inputs = inputsOf(request, l10n); };
    kind.stepText = [&l10n](int done, int total) { return l10n.exportRowsWritten().arg(done).arg(total); };
    // Progress is counted in leaks, the same unit the step text reports.
    kind.total = static_cast<int>(request.leaks.size());
    const auto observerOf = [](const DocumentProgress& progress) {
        SheetObserver observer;
        observer.rows = progress.step;
        observer.cancelled = progress.cancelled;
        return observer;
    };
    // A workbook is written by the library to a path of its own; a CSV file is written as bytes.
    if (request.format == SheetFormat::Xlsx) {
        // The bytes go to `part`, while `shown` is only handed on as a text. encodeName gives the
        // path in the encoding the file system expects, which can differ from the UTF-8 used for
        // `shown`.
        kind.writeFile = [&](const QString& part, const QString& shown, const DocumentProgress& progress) {
            try {
                LeakSheet::writeXlsx(
                    inputs, QFile::encodeName(part).toStdString(), shown.toStdString(), observerOf(progress));
            } catch (const SheetCancelled&) {
                // Translated so that the document layer sees a stop by the user as a cancel and
                // not as an error of the sheet writer.
                throw DocumentCancelled {};
            }
        };
    } else {
        kind.writeBytes = [&](const DocumentSink& sink, const DocumentProgress& progress) {
            try {
                // Each chunk is passed on with its size, so its length does not depend on a
                // terminating zero.
                LeakSheet::writeCsv(
                    inputs, request.delimiter, [&sink](const std::string& chunk) { sink(chunk.data(), chunk.size()); },
                    observerOf(progress));
            } catch (const SheetCancelled&) {
                throw DocumentCancelled {};
            }
        };
    }
    // The dialogs to use arrive with the call instead of being captured.
    kind.failed = [&l10n](Dialogs& told, const std::exception& e) { return exportFailed(told, l10n, e); };
    kind.title = l10n.exportLeaksForProject() + ": " + QString::fromStdString(request.project->name);
    kind.notOpened = l10n.exportNotOpened();
    return writeDocument(storage, dialogs, l10n, kind, written);
}

bool chooseExportFile(
    const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n, ExportRequest& request)
{
    // The positions matter: the code below reads 0 as workbook, 1 as comma and 2 as semicolon.
    const QStringList filters = { l10n.exportXlsxFilter() + " (*.xlsx)", l10n.exportCsvFilter() + " (*.csv)",
        l10n.exportCsvSemicolonFilter() + " (*.csv)" };
    // The suggestion is a workbook name whatever format the request holds, to match the
    // preselected filter 0.
    const QString suggested
        = documentPath(storage, QString(), exportFileName(*request.project, dayOf(request), SheetFormat::Xlsx));
    const auto target = dialogs.chooseSaveFile(l10n.exportSaveTitle(), suggested, filters, 0);
    // The request is untouched up to here, so a cancelled dialog leaves it as it was.
    if (!target || target->path.isEmpty())
        return false;
    const SheetFormat chosen = target->filter == 0 ? SheetFormat::Xlsx : SheetFormat::Csv;
    QString path = target->path;
    // A known extension wins over the chosen kind: "list.csv" under the workbook filter becomes a
    // CSV file. An unknown one is kept and added to: "list.txt" under that filter becomes
    // "list.txt.xlsx".
    const auto named = sheetFormatOf(path);
    if (!named)
        path += chosen == SheetFormat::Csv ? ".csv" : ".xlsx";
    request.format = named.value_or(chosen);
    // The delimiter follows the filter alone, so a ".csv" name typed under the workbook filter
    // gets commas.
    request.delimiter = target->filter == 2 ? ';' : ',';
    request.outputPath = path;
    return true;
}

Outcome runExportLeaks(const StorageManager& storage, Dialogs& dialogs, const AppLocalizations& l10n,
    const ExportRequest& request, QString* written)
{
    return underCancellableProgress(
        dialogs, l10n, l10n.exportLeaks(), [&] { return exportLeaks(storage, dialogs, l10n, request, written); });
}
