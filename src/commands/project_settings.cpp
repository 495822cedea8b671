#include "commands/project_settings.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "commands/command_transaction.h"
#include "commands/conflict.h"
#include "commands/dialogs.h"
#include "commands/project_detail.h"
#include "data/database.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/log.h"
#include "utils/number_format.h"
#include "utils/units.h"

const std::array<SettingsFieldInfo, kSettingsFieldCount>& settingsFields()
{
    using F = SettingsField;
    using P = Project;
    using L = AppLocalizations;
    static const std::array<SettingsFieldInfo, kSettingsFieldCount> fields { {
        { F::Name, "project_name", &P::name, &L::projectName, true, 28, 1, false, "--name" },
        { F::Cost, "cost_per_unit", nullptr, &L::cost, true, 10, 1, false,
            "--cost" }, // the label names the volume unit
        { F::Currency, "currency", &P::currency_unit, &L::currency, true, 3, 1, false, "--currency" },
        { F::Hours, "operating_hours", nullptr, &L::operatingHoursPerYear, true, 4, 1, true, "--hours" },
        { F::Note, "project_note", &P::note, &L::noteAdditionalSurveyInfo, false, 500, 5, false, "--note" },
    } };
    return fields;
}

const SettingsFieldInfo& settingsField(SettingsField field)
{
    return settingsFields()[fieldIndex(field)];
}

std::string shownFlowUnit(const ProjectDetailState& detail, const Project& project)
{
    return detail.selectedFlowUnit.value_or(project.flow_unit);
}

std::string shownPressureUnit(const ProjectDetailState& detail, const Project& project)
{
    return detail.selectedPressureUnit.value_or(project.pressure_unit);
}

std::string shownVolumeUnit(const ProjectDetailState& detail, const Project& project)
{
    return detail.selectedVolumeUnit.value_or(project.volume_unit);
}

namespace {

// What a unit menu offers: the metric units on a metric application, but no menu while the
// imperial unit is shown; only the imperial unit on an imperial one.
QStringList unitChoices(bool metric, const std::string& shown, const char* imperial, const QStringList& metricUnits)
{
    if (!metric)
        return { imperial };
    if (shown == imperial)
        return {};
    return metricUnits;
}

} // namespace

QStringList flowUnitChoices(bool metric, const std::string& shown)
{
    return unitChoices(
        metric, shown, unitText(FlowUnit::CFM), { unitText(FlowUnit::L_PER_MIN), unitText(FlowUnit::M3_PER_H) });
}

QStringList pressureUnitChoices(bool metric, const std::string& shown)
{
    return unitChoices(
        metric, shown, unitText(PressureUnit::PSI), { unitText(PressureUnit::MPA), unitText(PressureUnit::BAR) });
}

namespace {

// A price as the cost field can hold it: as many decimals as fit its length, without trailing
// zeros ("0.70791787", "882.86675", "25").
QString costFieldText(double value)
{
    const int maxLength = settingsField(SettingsField::Cost).maxLength;
    for (int decimals = 8; decimals >= 0; --decimals) {
        QString text = QString::fromStdString(Utils::toShortFixed(value, decimals));
        if (text.size() <= maxLength)
            return text;
    }
    return QString::fromStdString(Utils::realToString(value));
}

} // namespace

QString chooseFlowUnit(
    ProjectDetailState& detail, const Project& project, const std::string& unit, const QString& costText)
{
    const std::string oldVolume = shownVolumeUnit(detail, project);
    const std::optional<double> price = costOfField(detail, costText);
    // The price the field stands for and its unit: the one a conversion started from while the
    // field still shows that conversion, so that going back gives the price exactly as it was.
    std::optional<std::pair<double, std::string>> origin;
    if (detail.convertedCost && costText == detail.convertedCost->text)
        origin = std::make_pair(detail.convertedCost->from, detail.convertedCost->fromUnit);
    else if (price)
        origin = std::make_pair(*price, oldVolume);

    detail.selectedFlowUnit = unit;
    detail.selectedVolumeUnit = unit == unitText(FlowUnit::CFM) ? "1000cf" : "1000m3";
    const std::string& newVolume = *detail.selectedVolumeUnit;
    if (newVolume == oldVolume || !origin)
        return costText;
    const double converted = origin->second == newVolume
        ? origin->first
        : Utils::convertCostPerUnit(origin->first, origin->second, newVolume);
    QString text = costFieldText(converted);
    detail.convertedCost = ProjectDetailState::ConvertedCost { text, origin->first, origin->second };
    return text;
}

std::optional<double> costOfField(const ProjectDetailState& detail, const QString& text)
{
    // The price is converted from the origin to the volume unit selected now, and given unchanged
    // when that is the unit it began with. Any other text is read as typed.
    if (detail.convertedCost && text == detail.convertedCost->text) {
        const auto& c = *detail.convertedCost;
        const std::string volume = detail.selectedVolumeUnit.value_or(c.fromUnit);
        return volume == c.fromUnit ? c.from : Utils::convertCostPerUnit(c.from, c.fromUnit, volume);
    }
    return readCost(text);
}

void choosePressureUnit(ProjectDetailState& detail, const std::string& unit)
{
    detail.selectedPressureUnit = unit;
}

namespace {

// "Cost/1000m3": the price is per volume unit.
QString costLabel(const AppLocalizations& l10n, const std::string& volumeUnit)
{
    return l10n.cost() + "/" + QString::fromStdString(volumeUnit);
}

} // namespace

QString settingsFieldLabel(SettingsField field, const AppLocalizations& l10n, const std::string& volumeUnit)
{
    if (field == SettingsField::Cost)
        return costLabel(l10n, volumeUnit) + " *";
    return fieldLabel(settingsField(field), l10n);
}

QString checkSettingsField(
    SettingsField field, const QString& text, const AppLocalizations& l10n, const std::string& volumeUnit)
{
    const QString required = " " + l10n.isRequired();
    switch (field) {
    case SettingsField::Name:
        return text.isEmpty() ? l10n.name() + required : QString();
    case SettingsField::Cost: {
        const QString label = costLabel(l10n, volumeUnit);
        if (text.isEmpty())
            return label + required;
        // A negative price would print negative costs in the report. A text that is no number
        // at all passes here and fails the save, where the user is told.
        const std::optional<double> cost = readCost(text);
        if (cost && *cost < 0)
            return label + " " + l10n.mustNotBeNegative();
        return {};
    }
    case SettingsField::Currency:
        return text.isEmpty() ? l10n.currency() + required : QString();
    case SettingsField::Hours: {
        if (text.isEmpty())
            return l10n.operatingHoursPerYear() + required;
        bool whole = false;
        // toInt refuses "12.5" and numbers beyond the int range alike, so both get the digits-only
        // message.
        const int hours = text.toInt(&whole);
        if (!whole)
            return l10n.digitsOnly();
        if (hours >= kMaxOperatingHours)
            return l10n.hoursTooLarge();
        return {};
    }
    case SettingsField::Note:
        return {};
    }
    return {};
}

SettingsForm settingsFormOf(const Project& project)
{
    SettingsForm form = formTextsOf(settingsFields(), project);
    form[fieldIndex(SettingsField::Cost)] = QString::fromStdString(Utils::realToString(project.cost_per_unit));
    form[fieldIndex(SettingsField::Hours)] = QString::number(project.operating_hour_per_year);
    return form;
}

namespace {

// On a server: the fields the user changed are checked against the project as stored now (read
// again under the project's hold), the others take its values. `edited` gets each changed
// field's value as the editing began. Throws ConflictError when another workstation changed one
// of them too, to another value.
void mergeSettings(Project& updated, const Project& stored, const SettingsForm& form,
    const FormStarts<kSettingsFieldCount>& began, Json& edited)
{
    const auto changed = [&](SettingsField field) {
        const auto& start = began[fieldIndex(field)];
        return start && *start != form[fieldIndex(field)];
    };
    bool conflict = false;
    // A text: checked when changed, otherwise the stored one.
    const auto text = [&](SettingsField field, std::string Project::*member, const char* column) {
        if (!changed(field)) {
            updated.*member = stored.*member;
            return;
        }
        const std::string start = began[fieldIndex(field)]->toStdString();
        edited[column] = start;
        conflict = conflict || (stored.*member != start && stored.*member != updated.*member);
    };
    text(SettingsField::Name, &Project::name, "name");
    text(SettingsField::Currency, &Project::currency_unit, "currency_unit");
    text(SettingsField::Note, &Project::note, "note");
    if (changed(SettingsField::Hours)) {
        const std::int64_t start = began[fieldIndex(SettingsField::Hours)]->toLongLong();
        edited["operating_hour_per_year"] = start;
        conflict = conflict
            || (stored.operating_hour_per_year != start
                && stored.operating_hour_per_year != updated.operating_hour_per_year);
    } else {
        updated.operating_hour_per_year = stored.operating_hour_per_year;
    }
    // The price follows the volume unit shown, so only a typed one is checked (in the stored unit).
    if (changed(SettingsField::Cost) && updated.volume_unit == stored.volume_unit) {
        const std::optional<double> start = readCost(*began[fieldIndex(SettingsField::Cost)]);
        if (start) {
            edited["cost_per_unit"] = *start;
            conflict = conflict || (stored.cost_per_unit != *start && stored.cost_per_unit != updated.cost_per_unit);
        }
    }
    if (conflict)
        throw ConflictError(Project::kName, stored.id, stored.toJson());
}

} // namespace

SaveSettingsResult saveProjectSettings(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    ProjectDetailState& detail, const std::shared_ptr<Project>& project,
    const std::vector<std::shared_ptr<Leak>>& leaks, const SettingsForm& form,
    const FormStarts<kSettingsFieldCount>* began)
{
    SaveSettingsResult result;
    const std::string volumeUnit = shownVolumeUnit(detail, *project);
    if (!checkForm(settingsFields(), form, result, [&](SettingsField field, const QString& text) {
            return checkSettingsField(field, text, l10n, volumeUnit);
        }))
        return result;

    // The unit choices not made on the screen are the project's.
    if (!detail.selectedFlowUnit)
        detail.selectedFlowUnit = project->flow_unit;
    if (!detail.selectedPressureUnit)
        detail.selectedPressureUnit = project->pressure_unit;
    if (!detail.selectedVolumeUnit)
        detail.selectedVolumeUnit = project->volume_unit;

    // What memory held before, to put back when the save does not go through.
    std::vector<std::pair<std::shared_ptr<Leak>, Leak>> before;
    std::optional<ScopedTransaction> transaction;
    Json edited = Json::object();
    try {
        const QString& costText = form[fieldIndex(SettingsField::Cost)];
        const std::optional<double> cost = costOfField(detail, costText);
        if (!cost)
            throw std::invalid_argument("the cost \"" + costText.toStdString() + "\" is not a number");
        auto updated = std::make_shared<Project>();
        updated->id = project->id;
        updated->create_at = project->create_at;
        updated->update_at = Utils::nowSeconds();
        writeFormTexts(settingsFields(), form, *updated);
        updated->distance_unit = project->distance_unit;
        updated->flow_unit = *detail.selectedFlowUnit;
        updated->pressure_unit = *detail.selectedPressureUnit;
        updated->volume_unit = *detail.selectedVolumeUnit;
        updated->cost_per_unit = *cost;
        updated->operating_hour_per_year = form[fieldIndex(SettingsField::Hours)].toLongLong();

        // The project and its leaks go to the database together or not at all; the lists are
        // told only once the transaction went through.
        transaction.emplace(states.data.db().database());
        // On a server the leaks another workstation imported meanwhile are converted too.
        holdProject(states, project->id);
        const Database& db = states.data.db().database();
        if (db.checksConflicts() && began) {
            if (const auto stored = states.projectState.findProjectByID(project->id))
                mergeSettings(*updated, *stored, form, *began, edited);
        }
        // The leaks as the hold read them again, with those another workstation added.
        const std::vector<std::shared_ptr<Leak>> converted
            = db.locksProjects() ? states.leakState.leaksOfProject(project->id) : leaks;
        if (needUpdateLeak(*updated, *project)) {
            before.reserve(converted.size());
            for (const auto& leak : converted) {
                before.emplace_back(leak, *leak);
                convertLeak(*leak, *updated);
                leak->update_at = updated->update_at;
                states.leakState.updateLeakNoNotify(leak);
            }
        }
        states.projectState.updateProjectNoNotify(updated);
        transaction->commit();
        transaction.reset();
    } catch (const std::exception& e) {
        if (transaction) {
            try {
                transaction->rollback();
            } catch (const std::exception& rollback) {
                Log::line(std::string("exception ") + rollback.what());
            }
            transaction.reset();
        }
        for (auto& [leak, values] : before)
            *leak = values;
        if (const auto* conflict = dynamic_cast<const ConflictError*>(&e)) {
            Log::line(std::string("update project exception: ") + e.what());
            std::map<std::string, QString> labels {
                { "name", l10n.projectName() },
                { "currency_unit", l10n.currency() },
                { "note", l10n.noteAdditionalSurveyInfo() },
                { "cost_per_unit", l10n.cost() },
                { "operating_hour_per_year", l10n.operatingHoursPerYear() },
            };
            // Cancel keeps what the user typed; Reload shows the project as it is stored.
            if (offerReload(dialogs, l10n, l10n.project() + " " + QString::fromStdString(project->name),
                    readBeforeEdits(conflict->current(), edited), *conflict, labels)) {
                detail.convertedCost.reset();
                states.projectState.notify();
                result.reloaded = true;
            }
            return result;
        }
        if (states.projectState.findProjectByID(project->id) != project)
            states.projectState.restoreProject(project);
        Log::line(std::string("update project exception: ") + e.what());
        dialogs.message(
            l10n.updateProjectError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    // The project holds the converted price now; the field shows it from the project.
    detail.convertedCost.reset();
    states.leakState.notify();
    states.projectState.notify();
    result.outcome = Outcome::Done;
    dialogs.message(l10n.saveProject(), l10n.done() + " !", { l10n.ok() });
    return result;
}
