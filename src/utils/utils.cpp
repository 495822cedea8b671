/*
 * Reads time stamps, prints them as local dates, and converts and prices measured figures by unit
 * text. The date path runs from the strict number parser through the formatter to the short date,
 * with FormatError passing up until the short date turns it into an empty text. The functions keep
 * no state of their own, but formatting refreshes the C library's process-wide time zone data.
 */
#include "utils/utils.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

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

std::int64_t Utils::parseWholeNumber(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars() takes a "-" but no "+", so the plus is stepped over by hand.
    if (begin != end && *begin == '+')
        ++begin;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Stopping short of the end rejects "12a", and the last test rejects "+-5", which would
    // otherwise read as -5 once the plus is skipped.
    if (begin == end || ec != std::errc() || ptr != end || (begin != text.data() && *begin == '-'))
        throw FormatError("Invalid whole number \"" + text + "\"");
    return value;
}

std::string Utils::formatDateFromSecondFromEpoch(const std::string& seconds)
{
    std::int64_t ms = 0;
    try {
        // Appending three zeros turns seconds into milliseconds inside the parser's own overflow
        // check, and makes the empty text "000", which is 0. A fraction such as "1.5" still fails
        // at its point.
        ms = parseWholeNumber(seconds + "000");
    } catch (const FormatError&) {
        throw FormatError("Invalid time stamp \"" + seconds + "\": expected whole seconds since 1970");
    }
    std::int64_t secs = ms / 1000;
    std::int64_t millis = ms % 1000;
    if (millis < 0) {
        millis += 1000;
        secs -= 1;
    }
    static_assert(sizeof(std::time_t) == 8, "64-bit time_t needed for far dates");
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm {};
    // localtime_r() is not required to read TZ itself, so the zone is set up before it runs.
    tzset();
    // Null means the year does not fit the int in tm.
    if (!localtime_r(&t, &tm))
        throw FormatError("Time stamp out of range: \"" + seconds + "\"");
    // Widened before adding, since a tm_year near the int limit would overflow.
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    char buf[64];
    // The sign is printed apart from the digits so that the padding counts digits only: year -5
    // becomes "-0005".
    std::snprintf(buf, sizeof buf, "%s%04lld-%02d-%02d %02d:%02d:%02d.%03d", year < 0 ? "-" : "",
        year < 0 ? -year : year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buf;
}

std::string Utils::dateOnly(const std::string& seconds)
{
    try {
        // Ten characters hold the whole date for years 0 to 9999.
        return formatDateFromSecondFromEpoch(seconds).substr(0, 10);
    } catch (const FormatError&) {
        return {};
    }
}

double Utils::conventDistance(double value, const std::string& from, const std::string& to)
{
    if (from == "cm" && to == "ft")
        return value * 0.033;
    if (from == "ft" && to == "cm")
        return value * 30.48;
    return 0;
}

double Utils::conventFlow(double value, const std::string& from, const std::string& to)
{
    // Each direction has its own rounded factor, so a round trip drifts: 100 l/min gives 3.53 cfm,
    // which comes back as about 99.97.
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

double Utils::converPressure(double value, const std::string& from, const std::string& to)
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

double Utils::convertCostPerUnit(double value, const std::string& from, const std::string& to)
{
    if (from == "1000m3" && to == "1000cf")
        return value / 35.31467;
    if (from == "1000cf" && to == "1000m3")
        return value * 35.31467;
    return 0;
}

double Utils::calculateCost(const std::string& flowUnit, double loss, std::int64_t hours, double costPerUnit)
{
    const double h = static_cast<double>(hours);
    if (flowUnit == "l/min")
        return ((loss * 60) * h) * costPerUnit / 1000000;
    if (flowUnit == "m3/h")
        return (loss * h) * costPerUnit / 1000;
    // Cubic feet per minute become cubic feet over the running hours, priced per 1000: 5 cfm over
    // 2000 h is 600000 cf, which at 10 costs 6000.
    if (flowUnit == "cfm")
        return ((loss * 60) * h) * costPerUnit / 1000;
    return 0;
}
