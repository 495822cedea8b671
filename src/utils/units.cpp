/*
 * Gives the unit enums their texts and converts figures by comparing such texts exactly, case
 * included. Each conversion tests directed pairs, every one with its own factor, and falls through
 * to 0. The flow-per-minute helper builds on the flow table, while the cost formula works from the
 * flow unit directly.
 */
#include "utils/units.h"

const char* unitText(PressureUnit unit)
{
    switch (unit) {
    case PressureUnit::MPA:
        return "MPa";
    case PressureUnit::BAR:
        return "bar";
    case PressureUnit::PSI:
        return "psi";
    }
    return "";
}

const char* unitText(FlowUnit unit)
{
    switch (unit) {
    case FlowUnit::L_PER_MIN:
        return "l/min";
    case FlowUnit::M3_PER_H:
        return "m3/h";
    case FlowUnit::CFM:
        return "cfm";
    }
    return "";
}

namespace Utils {

double convertDistance(double value, const std::string& from, const std::string& to)
{
    if (from == "cm" && to == "ft")
        return value * 0.033;
    if (from == "ft" && to == "cm")
        return value * 30.48;
    // Equal units land here too, so a caller compares them first: 10 cm to cm gives 0, not 10.
    return 0;
}

double convertFlow(double value, const std::string& from, const std::string& to)
{
    if (from == "l/min" && to == "cfm")
        return value * 0.0353;
    if (from == "cfm" && to == "l/min")
        return value * 28.32;
    if (from == "l/min" && to == "m3/h")
        return value * 0.06;
    if (from == "m3/h" && to == "l/min")
        return value * 16.67;
    if (from == "m3/h" && to == "cfm")
        return value * 0.589;
    if (from == "cfm" && to == "m3/h")
        return value * 1.7;
    return 0;
}

double convertPressure(double value, const std::string& from, const std::string& to)
{
    if (from == "MPa" && to == "bar")
        return value * 10;
    if (from == "bar" && to == "MPa")
        return value / 10;
    if (from == "bar" && to == "psi")
        return value * 14.503;
    if (from == "psi" && to == "bar")
        return value / 14.503;
    if (from == "MPa" && to == "psi")
        return value * 145.03;
    if (from == "psi" && to == "MPa")
        return value / 145.03;
    return 0;
}

double convertCostPerUnit(double value, const std::string& from, const std::string& to)
{
    // A price moves against the volume: 353.1467 per 1000 m3 becomes 10 per 1000 cf.
    if (from == "1000m3" && to == "1000cf")
        return value / 35.31467;
    if (from == "1000cf" && to == "1000m3")
        return value * 35.31467;
    return 0;
}

double flowInM3PerMin(double value, const std::string& flowUnit)
{
    // Needs its own branch, because convertFlow() gives 0 for m3/h to m3/h.
    if (flowUnit == "m3/h")
        return value / 60;
    // Through m3/h, so that the energy of a leak follows the same factors as its converted loss.
    return convertFlow(value, flowUnit, "m3/h") / 60;
}

double calculateCost(const std::string& flowUnit, double loss, std::int64_t hours, double costPerUnit)
{
    const double h = static_cast<double>(hours);
    // Litres per minute times 60 times hours gives litres; the million is 1000 litres per m3 times
    // the 1000 m3 priced. 10 l/min over 8000 h at 20 costs 96.
    if (flowUnit == "l/min")
        return ((loss * 60) * h) * costPerUnit / 1000000;
    if (flowUnit == "m3/h")
        return (loss * h) * costPerUnit / 1000;
    if (flowUnit == "cfm")
        return ((loss * 60) * h) * costPerUnit / 1000;
    return 0;
}

} // namespace Utils
