#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

enum class PressureUnit { MPA, BAR, PSI };
enum class FlowUnit { L_PER_MIN, M3_PER_H, CFM };

// The unit text a member stands for; only the text is ever stored.
const char* unitText(PressureUnit unit);
const char* unitText(FlowUnit unit);

// A time stamp that is not a whole number of seconds.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Utils {
public:
    // Seconds since 1970 as decimal text -> "YYYY-MM-DD HH:MM:SS.000" in the local time zone
    // (TZ is honoured). The empty text is 0. Throws FormatError.
    static std::string formatDateFromSecondFromEpoch(const std::string& seconds);

    // A signed whole number in decimal digits (a leading "+" allowed), as time stamps are
    // compared. Throws FormatError for anything else or a number beyond 64 bits.
    static std::int64_t parseWholeNumber(const std::string& text);

    // The first 10 characters of the date text, or an empty text when the stamp is unreadable.
    static std::string dateOnly(const std::string& seconds);

    // Unit conversions. The factors are the detector's own short ones, so the two directions
    // are not exact inverses; any pair outside the tables (equal units included) gives 0.
    static double conventDistance(double value, const std::string& from, const std::string& to);
    static double conventFlow(double value, const std::string& from, const std::string& to);
    static double converPressure(double value, const std::string& from, const std::string& to);
    static double convertCostPerUnit(double value, const std::string& from, const std::string& to);

    // Yearly cost of a leak of `loss` in `flowUnit`, running `hours` a year, at `costPerUnit`
    // per 1000 m3 (metric flows) or per 1000 cf (cfm). An unknown flow unit costs 0.
    static double calculateCost(const std::string& flowUnit, double loss, std::int64_t hours, double costPerUnit);

    // Exactly `decimals` digits after a ".", no grouping, rounded half away from zero on the
    // exact binary value: 0.125 -> "0.13", 2.5 -> "3", 1.005 -> "1.00".
    static std::string toFixed(double value, int decimals);

    // Shortest text that reads back to the same double, ".0" on whole numbers: 35 -> "35.0".
    static std::string realToString(double value);
};
