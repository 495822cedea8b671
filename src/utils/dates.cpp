/*
 * Converts time stamps, held as text in whole seconds since 1970, to local date and time, and
 * gives the current time in either form. formatDateFromSecondFromEpoch relies on the strict
 * parseWholeNumber and throws FormatError on input it cannot use; dateOnly cuts the date from its
 * result and turns that error into an empty text.
 */
#include "utils/dates.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace Utils {

std::int64_t parseWholeNumber(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars accepts no leading plus, so it is skipped here. The last condition below
    // then refuses "+-5", which would otherwise pass as -5.
    if (begin != end && *begin == '+')
        ++begin;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || ptr != end || (begin != text.data() && *begin == '-'))
        throw FormatError("Invalid whole number \"" + text + "\"");
    return value;
}

std::string formatDateFromSecondFromEpoch(const std::string& seconds, ZoneLookup zone)
{
    std::int64_t ms = 0;
    try {
        // Appending "000" turns seconds into milliseconds, "12" into 12000, so a value whose
        // milliseconds do not fit in 64 bits is refused here.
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
    // localtime_r is not required to read the time zone setting itself; with ZoneLookup::Each it
    // is read anew for this call.
    if (zone == ZoneLookup::Each)
        tzset();
    if (!localtime_r(&t, &tm))
        throw FormatError("Time stamp out of range: \"" + seconds + "\"");
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    char buf[64];
    // The sign is printed apart from the digits, so year -5 gives "-0005"; %04lld alone would
    // count the minus in the width and give "-005".
    std::snprintf(buf, sizeof buf, "%s%04lld-%02d-%02d %02d:%02d:%02d.%03d", year < 0 ? "-" : "",
        year < 0 ? -year : year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buf;
}

std::string dateOnly(const std::string& seconds)
{
    try {
        return formatDateFromSecondFromEpoch(seconds).substr(0, 10);
    } catch (const FormatError&) {
        return {};
    }
}

std::string nowSeconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string localDateTimeNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    const std::time_t t = static_cast<std::time_t>(micros / 1000000);
    const int fraction = static_cast<int>(micros % 1000000);
    std::tm tm {};
    tzset();
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec, fraction / 1000);
    std::string text = buf;
    // Microseconds are added only when they are not zero: a fraction of 123456 ends in ".123456",
    // one of 123000 in ".123".
    if (fraction % 1000 != 0) {
        std::snprintf(buf, sizeof buf, "%03d", fraction % 1000);
        text += buf;
    }
    return text;
}

} // namespace Utils
