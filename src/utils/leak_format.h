#pragma once

#include <cstdint>
#include <string>

#include "utils/dates.h"

// The texts the project screen, the command line and the report show for a leak's and a
// project's figures, in the project's units.
namespace LeakFormat {

// 1 decimal in feet, none in any other unit: "3.3 ft", "153 cm".
std::string distance(double value, const std::string& unit);
// 1 decimal: "6.5 bar".
std::string pressure(double value, const std::string& unit);
// The shortest form that reads back as the same number: "35.0 dB", "41.25 dB".
std::string soundLevel(double value);
// 2 decimals: "12.30 l/min".
std::string loss(double value, const std::string& flowUnit);
// No decimals with the currency and the word for a year: "812 EUR/year".
std::string costPerYear(double value, const std::string& currency, const std::string& year);
// No decimals with the bare currency: "100 EUR".
std::string cost(double value, const std::string& currency);
// The local date and time of a seconds time stamp, "2021-06-01 14:05:09"; the stamp itself when
// it is not a whole number of seconds. `zone` as for Utils::formatDateFromSecondFromEpoch.
std::string dateTime(const std::string& seconds, Utils::ZoneLookup zone = Utils::ZoneLookup::Each);
// The local date alone, "2021-06-01"; the stamp itself when it is not a number of seconds.
std::string date(const std::string& seconds);

} // namespace LeakFormat
