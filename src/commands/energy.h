#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "commands/form.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"
#include "rules/energy_figures.h"

class AppLocalizations;
class Dialogs;
class RepairState;
struct AppStates;

// The energy panel's form and `quor set-energy`.
enum class EnergyField { SpecificPower, EmissionFactor, Price };
inline constexpr int kEnergyFieldCount = 3;

// All three are numbers: none has a member, the form converts them.
using EnergyFieldInfo = FieldInfo<EnergyField, ProjectEnergy>;
const std::array<EnergyFieldInfo, kEnergyFieldCount>& energyFields();

using EnergyForm = FormTexts<kEnergyFieldCount>;
// The stored figures as the fields show them; the specific power in the unit system's unit, to two
// decimals at most; no price: an empty field.
EnergyForm energyFormOf(const ProjectEnergy& energy, bool metric);

// "Specific power (kW per m³/min) *", "Emission factor (kg CO2/kWh) *", "Electricity price (EUR/kWh)".
QString energyFieldLabel(EnergyField field, const AppLocalizations& l10n, bool metric, const std::string& currency);
// Where a figure comes from and what to enter.
QString energyFieldHint(EnergyField field, const AppLocalizations& l10n);
// The message for a field that fails its check, naming the value; empty when it passes. The
// specific power must be above 0, the factor and the price 0 or more; only the price may be empty.
QString checkEnergyField(EnergyField field, const QString& text, const AppLocalizations& l10n);

struct SaveEnergyResult : FormResult<kEnergyFieldCount> {
    // The user chose to take the figures as another workstation left them.
    bool reloaded = false;
};

// Checks the form; when it passes, stores the project's figures and waits for the write: "Done"
// once it went through, otherwise "Save energy figures error" with the failure and nothing
// changed. A specific power left as the form showed it keeps the stored value (the shown one is
// rounded). `quiet` leaves out the "Done".
// On a server, `began` (the text each field showed when the user began to edit it) limits the
// check against other workstations' changes to the figures the user changed; a figure another
// workstation changed too is refused with the dialog that offers to reload, the others keep
// their values.
SaveEnergyResult saveEnergy(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    const std::string& projectId, const EnergyForm& form, bool metric, bool quiet = false,
    const FormStarts<kEnergyFieldCount>* began = nullptr);
