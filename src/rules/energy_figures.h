#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"

class RepairLookup;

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
    const ProjectEnergy& energy, const RepairLookup& repairs);

// The texts of the figures: "1234 kWh", "494 kg" up to 1000 kg and "1.23 t" above, "7.5".
std::string kWhText(double kWh);
std::string co2Text(double kg);
std::string monthsText(double months);

// The specific power as the application's unit system shows it: kW per m³/min (metric) or per
// 100 cfm (imperial); and back.
double shownSpecificPower(double perM3PerMin, bool metric);
double storedSpecificPower(double shown, bool metric);
