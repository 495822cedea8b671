#pragma once

#include <cstdint>
#include <string>

// The pressure and flow units the project settings offer; only the unit text is ever stored.
enum class PressureUnit { MPA, BAR, PSI };
enum class FlowUnit { L_PER_MIN, M3_PER_H, CFM };

const char* unitText(PressureUnit unit);
const char* unitText(FlowUnit unit);

namespace Utils {

// Unit conversions. The factors are the detector's own short ones, so the two directions are not
// exact inverses; any pair outside the tables (equal units included) gives 0.
double convertDistance(double value, const std::string& from, const std::string& to);
double convertFlow(double value, const std::string& from, const std::string& to);
double convertPressure(double value, const std::string& from, const std::string& to);
// A price per 1000 m3 to one per 1000 cf and back.
double convertCostPerUnit(double value, const std::string& from, const std::string& to);

// A flow in m³/min, by the short factors above; an unknown unit gives 0.
double flowInM3PerMin(double value, const std::string& flowUnit);

// Yearly cost of a leak of `loss` in `flowUnit`, running `hours` a year, at `costPerUnit` per
// 1000 m3 (metric flows) or per 1000 cf (cfm). An unknown flow unit costs 0.
double calculateCost(const std::string& flowUnit, double loss, std::int64_t hours, double costPerUnit);

} // namespace Utils
