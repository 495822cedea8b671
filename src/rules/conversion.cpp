/*
 * Reads typed numbers and carries a project's changed settings over to its leaks. `needUpdateLeak`
 * tells whether a change concerns the leaks at all, and `convertLeak` then adapts one leak in
 * place. A leak stores the units, price and hours its figures were made with, and these are
 * compared with the project's to decide what to convert.
 */
#include "rules/conversion.h"

#include <charconv>
#include <cmath>

#include "utils/units.h"

std::optional<double> readCost(const QString& text)
{
    const std::string trimmed = text.trimmed().toStdString();
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // `std::from_chars` takes a leading minus but no plus, so the plus is skipped by hand.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    // Independent of the system's locale. It stops at the first character that doesn't fit, so
    // "12abc" reads 12 and is refused only because `ptr` is short of `end`.
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // "nan" and "inf" read as doubles but are no price anybody means; they would print as
    // costs of "NaN" and "Infinity".
    if (begin == end || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> readLocalNumber(const QString& text, const QLocale& locale)
{
    if (locale.decimalPoint() == QLatin1String(",") && text.count(',') == 1 && !text.contains('.'))
        return readCost(QString(text).replace(',', '.'));
    // Everything else goes through unchanged, so a comma left in the text makes `readCost` refuse
    // it.
    return readCost(text);
}

bool needUpdateLeak(const Project& newProject, const Project& oldProject)
{
    // NaN never equals anything, itself included: a cost that is not a number counts as changed.
    return !(newProject.cost_per_unit == oldProject.cost_per_unit)
        || newProject.distance_unit != oldProject.distance_unit || newProject.currency_unit != oldProject.currency_unit
        || newProject.flow_unit != oldProject.flow_unit || newProject.pressure_unit != oldProject.pressure_unit
        || newProject.volume_unit != oldProject.volume_unit
        || newProject.operating_hour_per_year != oldProject.operating_hour_per_year;
}

// The units come first and the yearly cost last, as the cost is computed from a loss already in
// the project's flow unit. A figure stored without its unit is left alone, since there is nothing
// to convert from.
Leak& convertLeak(Leak& leak, const Project& project)
{
    if (leak.pressure_unit && *leak.pressure_unit != project.pressure_unit) {
        leak.pressure = Utils::convertPressure(leak.pressure, *leak.pressure_unit, project.pressure_unit);
        leak.pressure_unit = project.pressure_unit;
    }
    if (leak.flow_unit && *leak.flow_unit != project.flow_unit) {
        leak.calculate_loss = Utils::convertFlow(leak.calculate_loss, *leak.flow_unit, project.flow_unit);
        leak.flow_unit = project.flow_unit;
    }
    if (leak.distance_unit && *leak.distance_unit != project.distance_unit) {
        leak.distance = Utils::convertDistance(leak.distance, *leak.distance_unit, project.distance_unit);
        leak.distance_unit = project.distance_unit;
    }
    // A price per volume has to be converted along with its volume unit, so both must be present.
    if (leak.volume_unit && leak.cost_per_unit && *leak.volume_unit != project.volume_unit) {
        leak.cost_per_unit = Utils::convertCostPerUnit(*leak.cost_per_unit, *leak.volume_unit, project.volume_unit);
        leak.volume_unit = project.volume_unit;
    }
    // Without these three the stored yearly cost stays as it is; the conversions above still hold.
    if (!leak.flow_unit || !leak.cost_per_unit || !leak.operating_hour_per_year)
        return leak;
    // The price is compared after its conversion, so a mere change of volume unit can end here
    // with the yearly cost untouched.
    if (*leak.flow_unit == project.flow_unit && *leak.cost_per_unit == project.cost_per_unit
        && *leak.operating_hour_per_year == project.operating_hour_per_year)
        return leak;
    leak.calculate_costs = Utils::calculateCost(
        project.flow_unit, leak.calculate_loss, project.operating_hour_per_year, project.cost_per_unit);
    // Records what the new cost was computed with, so that the next call finds the leak up to
    // date.
    leak.flow_unit = project.flow_unit;
    leak.cost_per_unit = project.cost_per_unit;
    leak.operating_hour_per_year = project.operating_hour_per_year;
    return leak;
}
