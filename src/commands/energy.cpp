/*
 * Turns a project's energy figures into form texts and back, checks the texts and saves them
 * without silently overwriting a change made elsewhere. The texts must pass checkEnergyField
 * before energyOfForm reads them, because it takes the parsed numbers without asking whether there
 * are any. saveEnergy ties this together: check, convert over the stored record, work out which
 * figures the user really changed, save, then notify. A conflict leads to an offer to reload the
 * stored figures instead.
 */
#include "commands/energy.h"

#include <cmath>

#include "commands/conflict.h"
#include "commands/dialogs.h"
#include "commands/project_settings.h"
#include "data/database.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/log.h"
#include "utils/number_format.h"
#include "utils/units.h"

namespace {

const QString kCo2PerKWh = QStringLiteral("kg CO2/kWh");

} // namespace

const std::array<EnergyFieldInfo, kEnergyFieldCount>& energyFields()
{
    using F = EnergyField;
    using L = AppLocalizations;
    // Each key is also the name under which saveEnergy looks the figure up in the record's JSON,
    // so it must match what toJson writes.
    static const std::array<EnergyFieldInfo, kEnergyFieldCount> fields { {
        { F::SpecificPower, "specific_power", nullptr, &L::specificPower, true, 10, 1, false, "--specific-power" },
        { F::EmissionFactor, "emission_factor", nullptr, &L::emissionFactor, true, 10, 1, false, "--emission-factor" },
        { F::Price, "energy_price", nullptr, &L::energyPrice, false, 10, 1, false, "--energy-price" },
    } };
    return fields;
}

EnergyForm energyFormOf(const ProjectEnergy& energy, bool metric)
{
    EnergyForm form;
    // Converted to the shown unit and rounded to two decimals, so this text alone cannot give back
    // the exact stored value; energyOfForm allows for that.
    form[fieldIndex(EnergyField::SpecificPower)]
        = QString::fromStdString(Utils::toShortFixed(shownSpecificPower(energy.specific_power, metric), 2));
    form[fieldIndex(EnergyField::EmissionFactor)] = QString::fromStdString(Utils::realToString(energy.emission_factor));
    // A missing price leaves its text empty, which checkEnergyField accepts.
    if (energy.energy_price)
        form[fieldIndex(EnergyField::Price)] = QString::fromStdString(Utils::realToString(*energy.energy_price));
    return form;
}

QString energyFieldLabel(EnergyField field, const AppLocalizations& l10n, bool metric, const std::string& currency)
{
    switch (field) {
    case EnergyField::SpecificPower:
        // The star marks a figure that must be filled in; the price has none, as it may stay
        // empty.
        return l10n.specificPower() + (metric ? " (kW/(m³/min))" : " (kW/(100 cfm))") + " *";
    case EnergyField::EmissionFactor:
        return l10n.emissionFactor() + " (" + kCo2PerKWh + ") *";
    case EnergyField::Price:
        return l10n.energyPrice() + " (" + QString::fromStdString(currency) + "/kWh)";
    }
    return {};
}

QString energyFieldHint(EnergyField field, const AppLocalizations& l10n)
{
    switch (field) {
    case EnergyField::SpecificPower:
        return l10n.specificPowerHint();
    case EnergyField::EmissionFactor:
        return l10n.emissionFactorHint();
    case EnergyField::Price:
        return l10n.energyPriceHint();
    }
    return {};
}

QString checkEnergyField(EnergyField field, const QString& text, const AppLocalizations& l10n)
{
    const QString quoted = "\"" + text + "\"";
    // Holds nothing when the text is not a number; an empty result of this function means the text
    // can be used.
    const std::optional<double> value = readLocalNumber(text);
    switch (field) {
    case EnergyField::SpecificPower:
        // No power at all would make every leak free of energy: a typing slip, not a plant.
        return value && *value > 0 ? QString() : l10n.specificPowerInvalid().arg(quoted);
    case EnergyField::EmissionFactor:
        // Zero is allowed here, unlike for the specific power.
        return value && *value >= 0 ? QString() : l10n.emissionFactorInvalid().arg(quoted);
    case EnergyField::Price:
        // Asked before the number is looked at: a blank price means that none is known, not a
        // mistake.
        if (text.trimmed().isEmpty())
            return {};
        return value && *value >= 0 ? QString() : l10n.energyPriceInvalid().arg(quoted);
    }
    return {};
}

namespace {

// The figures a form's texts describe, over `stored`.
ProjectEnergy energyOfForm(const ProjectEnergy& stored, const EnergyForm& form, bool metric)
{
    // Starts from the stored record, so that whatever the form does not show is kept.
    ProjectEnergy energy = stored;
    // Compared as text: "16" left alone keeps the stored 5.65, while "16.0" typed over it counts
    // as a change and is converted.
    const QString& powerText = form[fieldIndex(EnergyField::SpecificPower)];
    // The field shows the stored value rounded (16 kW/(100 cfm) for 5.65 kW/(m³/min)); saving it
    // unchanged must not move the stored value by the rounding.
    if (powerText.trimmed() != energyFormOf(stored, metric)[fieldIndex(EnergyField::SpecificPower)])
        energy.specific_power = storedSpecificPower(*readLocalNumber(powerText), metric);
    // Relies on the text having been checked: reading an empty optional is undefined.
    energy.emission_factor = *readLocalNumber(form[fieldIndex(EnergyField::EmissionFactor)]);
    energy.energy_price = readLocalNumber(form[fieldIndex(EnergyField::Price)]);
    return energy;
}

} // namespace

SaveEnergyResult saveEnergy(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    const std::string& projectId, const EnergyForm& form, bool metric, bool quiet,
    const FormStarts<kEnergyFieldCount>* began)
{
    SaveEnergyResult result;
    // Nothing is converted or saved unless this check passes. The early returns leave the outcome
    // as SaveEnergyResult starts it.
    if (!checkForm(energyFields(), form, result,
            [&](EnergyField field, const QString& text) { return checkEnergyField(field, text, l10n); }))
        return result;

    const ProjectEnergy stored = states.energyState.energyOf(projectId);
    auto energy = std::make_shared<ProjectEnergy>(energyOfForm(stored, form, metric));
    energy->update_at = Utils::nowSeconds();
    // The figures the user changed, each as it was when the editing began.
    Json edited = Json::object();
    // Looking for conflicts needs both the texts the editing began with and a record already
    // stored; otherwise the save gets a null pointer instead of the edits.
    const bool checked = began && states.energyState.hasEnergy(projectId);
    if (checked) {
        EnergyForm beganForm = energyFormOf(stored, metric);
        for (std::size_t i = 0; i < kEnergyFieldCount; ++i) {
            // A starting text that is missing or does not pass the check is left as the stored
            // figure, since energyOfForm could not read it.
            if ((*began)[i] && checkEnergyField(static_cast<EnergyField>(i), *(*began)[i], l10n).isEmpty())
                beganForm[i] = *(*began)[i];
        }
        // Both sides go through the same conversion over the same stored record, so unit rounding
        // alone does not look like an edit.
        const Json from = energyOfForm(stored, beganForm, metric).toJson();
        const Json to = energy->toJson();
        for (const EnergyFieldInfo& info : energyFields()) {
            const std::size_t i = fieldIndex(info.field);
            // The text and the figure must both differ. A price going from "0.2" to "0.20" is no
            // edit; from "0.2" to "0.25" it is one, and edited then holds the old 0.2 under
            // "energy_price".
            if ((*began)[i] && *(*began)[i] != form[i] && from[info.key] != to[info.key])
                edited[info.key] = from[info.key];
        }
    }
    try {
        // Saves without notifying, so that listeners hear of the new figures only after the save
        // has succeeded.
        states.energyState.saveEnergyNoNotify(energy, checked ? &edited : nullptr);
    } catch (const ConflictError& conflict) {
        Log::line(std::string("Save energy exception: ") + conflict.what());
        // Cancel keeps what the user typed; Reload shows the figures as stored.
        if (offerReload(dialogs, l10n, l10n.energyHeading(), readBeforeEdits(conflict.current(), edited), conflict,
                labelsByKey(energyFields(), l10n))) {
            // Takes over the record that came with the conflict; reloaded tells the caller that
            // the typed figures were given up, though nothing was saved.
            states.energyState.reloadRecord(projectId, conflict.current());
            states.energyState.notify();
            result.reloaded = true;
        }
        return result;
    } catch (const std::exception& e) {
        Log::line(std::string("Save energy exception: ") + e.what());
        dialogs.message(l10n.saveEnergyError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    states.energyState.notify();
    result.outcome = Outcome::Done;
    // quiet drops only this success message; conflicts and failures are still shown.
    if (!quiet)
        dialogs.message(l10n.saveEnergy(), l10n.done() + " !", { l10n.ok() });
    return result;
}
