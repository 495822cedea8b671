/*
 * Derives energy, CO2, energy cost and payback time from a leak's loss, and formats such figures
 * as text. `energyTotals` sums what `leakEnergy` gives for each leak, so a change to the formula
 * reaches both the single figures and the totals.
 */
#include "rules/energy_figures.h"

#include "rules/repair_status.h"
#include "utils/number_format.h"
#include "utils/units.h"

LeakEnergy leakEnergy(const Leak& leak, const Project& project, const ProjectEnergy& energy, const LeakRepair* repair)
{
    LeakEnergy figures;
    const double hours = static_cast<double>(project.operating_hour_per_year);
    figures.kWhPerYear = Utils::flowInM3PerMin(leak.calculate_loss, project.flow_unit) * energy.specific_power * hours;
    figures.co2KgPerYear = figures.kWhPerYear * energy.emission_factor;
    if (energy.energy_price)
        figures.energyCostPerYear = figures.kWhPerYear * *energy.energy_price;
    // A leak that costs nothing would never pay a repair back.
    if (repair && repair->repair_cost && leak.calculate_costs > 0)
        figures.paybackMonths = *repair->repair_cost / leak.calculate_costs * 12;
    return figures;
}

EnergyTotals energyTotals(const std::vector<std::shared_ptr<Leak>>& leaks, const Project& project,
    const ProjectEnergy& energy, const RepairLookup& repairs)
{
    EnergyTotals totals;
    // Starting at 0 marks the price as known, so a project without leaks shows a cost of 0 and one
    // without a price shows none.
    if (energy.energy_price)
        totals.energyCost = 0.0;
    for (const auto& leak : leaks) {
        const LeakEnergy figures = leakEnergy(*leak, project, energy, nullptr);
        totals.kWh += figures.kWhPerYear;
        totals.co2Kg += figures.co2KgPerYear;
        if (totals.energyCost)
            *totals.energyCost += figures.energyCostPerYear.value_or(0);
        // Each leak counts as either realised or open, so the two add up to the total.
        if (isFixed(repairs.statusOf(leak->id))) {
            totals.realisedKWh += figures.kWhPerYear;
            totals.realisedCo2Kg += figures.co2KgPerYear;
        } else {
            totals.openKWh += figures.kWhPerYear;
            totals.openCo2Kg += figures.co2KgPerYear;
        }
    }
    return totals;
}

std::string kWhText(double kWh)
{
    return Utils::toFixed(kWh, 0) + " kWh";
}

std::string co2Text(double kg)
{
    // Exactly 1000 stays "1000 kg"; 1500 becomes "1.50 t".
    if (kg > 1000)
        return Utils::toFixed(kg / 1000, 2) + " t";
    return Utils::toFixed(kg, 0) + " kg";
}

std::string monthsText(double months)
{
    return Utils::toFixed(months, 1);
}

// Non-metric figures are per 100 cfm. `storedSpecificPower` is the exact inverse, and the two must
// change together.
double shownSpecificPower(double perM3PerMin, bool metric)
{
    return metric ? perM3PerMin : perM3PerMin * 100 / kCfmPerM3PerMin;
}

double storedSpecificPower(double shown, bool metric)
{
    return metric ? shown : shown * kCfmPerM3PerMin / 100;
}
