#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A time stamp that is not a whole number of seconds.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Utils {

// Seconds since 1970 as decimal text -> "YYYY-MM-DD HH:MM:SS.000" in the local time zone (TZ is
// honoured). The empty text is 0. Throws FormatError.
// The time zone is looked up anew on every call, which costs a look at the zone's file: a caller
// with thousands of stamps in a row looks it up once and passes `ZoneLookup::Done`.
enum class ZoneLookup { Each, Done };
std::string formatDateFromSecondFromEpoch(const std::string& seconds, ZoneLookup zone = ZoneLookup::Each);

// A signed whole number in decimal digits (a leading "+" allowed), as time stamps are compared.
// Throws FormatError for anything else or a number beyond 64 bits.
std::int64_t parseWholeNumber(const std::string& text);

// The first 10 characters of the date text, or an empty text when the stamp is unreadable.
std::string dateOnly(const std::string& seconds);

// The current time as whole seconds since 1970 in decimal digits, as saves stamp `update_at`.
std::string nowSeconds();

// The current local date and time as records made by the application carry it:
// "2021-06-01 14:05:09.123", followed by three more digits of microseconds when they are not 0.
std::string localDateTimeNow();

} // namespace Utils
