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

class AppLocalizations;
class Dialogs;
class RepairState;
struct AppStates;

// What a leak costs beyond the compressed air: the electricity the compressors spend on it, the
// CO2 of that electricity and, with a price, its cost; and how soon a repair pays for itself.

// 1 m³/min is 35.3147 cfm: the specific power per m³/min and per 100 cfm differ by this / 100.
inline constexpr double kCfmPerM3PerMin = 35.3147;

struct LeakEnergy {
    double kWhPerYear = 0;
    double co2KgPerYear = 0;
    std::optional<double> energyCostPerYear; // only with a price
    std::optional<double> paybackMonths;     // only with a repair cost and a yearly cost above 0
};

// The leak's loss (in the project's flow unit) in m³/min × specific power × the project's hours;
// CO2 is that times the emission factor, the energy cost that times the price. The payback is the
// repair cost over the leak's yearly cost (its calculate_costs), in months.
LeakEnergy leakEnergy(const Leak& leak, const Project& project, const ProjectEnergy& energy, const LeakRepair* repair);

// The energy figures of a list of leaks, with the summary's split by repair: open leaks are those
// neither repaired nor verified, the others are realised savings.
struct EnergyTotals {
    double kWh = 0;
    double co2Kg = 0;
    std::optional<double> energyCost;
    double openKWh = 0;
    double openCo2Kg = 0;
    double realisedKWh = 0;
    double realisedCo2Kg = 0;
};
EnergyTotals energyTotals(const std::vector<std::shared_ptr<Leak>>& leaks, const Project& project,
    const ProjectEnergy& energy, const RepairState& repairs);

// The texts of the figures: "1234 kWh", "494 kg" up to 1000 kg and "1.23 t" above, "7.5".
std::string kWhText(double kWh);
std::string co2Text(double kg);
std::string monthsText(double months);

// The specific power as the application's unit system shows it: kW per m³/min (metric) or per
// 100 cfm (imperial); and back.
double shownSpecificPower(double perM3PerMin, bool metric);
double storedSpecificPower(double shown, bool metric);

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
