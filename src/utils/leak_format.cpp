/*
 * Joins a figure, rounded by the number helpers, and its unit text into one display string. No
 * value is converted here, so it must already be in the unit passed. The time stamp functions cut
 * the date formatter's text to length and catch its FormatError, so an unreadable stamp is shown
 * as it stands.
 */
#include "utils/leak_format.h"

#include "utils/dates.h"
#include "utils/number_format.h"

namespace LeakFormat {

std::string distance(double value, const std::string& unit)
{
    return Utils::toFixed(value, unit == "ft" ? 1 : 0) + " " + unit;
}

std::string pressure(double value, const std::string& unit)
{
    return Utils::toFixed(value, 1) + " " + unit;
}

std::string soundLevel(double value)
{
    return Utils::realToString(value) + " dB";
}

std::string loss(double value, const std::string& flowUnit)
{
    return Utils::toFixed(value, 2) + " " + flowUnit;
}

std::string costPerYear(double value, const std::string& currency, const std::string& year)
{
    return Utils::toFixed(value, 0) + " " + currency + "/" + year;
}

std::string cost(double value, const std::string& currency)
{
    return Utils::toFixed(value, 0) + " " + currency;
}

std::string dateTime(const std::string& seconds, Utils::ZoneLookup zone)
{
    try {
        // Nineteen characters end after the seconds, which drops the ".000" behind a four-digit
        // year.
        return Utils::formatDateFromSecondFromEpoch(seconds, zone).substr(0, 19);
    } catch (const FormatError&) {
        return seconds;
    }
}

std::string date(const std::string& seconds)
{
    try {
        return Utils::formatDateFromSecondFromEpoch(seconds).substr(0, 10);
    } catch (const FormatError&) {
        return seconds;
    }
}

} // namespace LeakFormat
