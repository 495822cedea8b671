#include "utils/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

std::string nonFinite(double value)
{
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

} // namespace

namespace Utils {

std::string toFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (decimals < 0)
        decimals = 0;
    // The exact decimal expansion of the double (1074 digits after the point are the most one
    // can have), so the cut below sees the true value and ties are real ties. to_chars, unlike
    // printf, writes a "." whatever LC_NUMERIC says: the window runs under the system's locale,
    // and a German one would write a comma.
    std::array<char, 309 + 2 + 1080> buf {};
    const auto written
        = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed, 1080);
    std::string exact(buf.data(), written.ptr);
    const std::size_t point = exact.find('.');
    std::string intPart = exact.substr(0, point);
    std::string frac = exact.substr(point + 1);
    if (frac.size() < static_cast<std::size_t>(decimals) + 1)
        frac.append(static_cast<std::size_t>(decimals) + 1 - frac.size(), '0');

    std::string digits = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    if (frac[static_cast<std::size_t>(decimals)] >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    const std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
    std::string out = digits.substr(0, intLen);
    if (decimals > 0)
        out += "." + digits.substr(intLen);
    // A value that rounds to nothing shows no sign: "-0.00" would read as a loss in a report.
    const bool allZero = digits.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !allZero)
        out.insert(out.begin(), '-');
    return out;
}

std::string realToString(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits, then laid out as plain decimals from 1e-6 up to 1e21 and in
    // exponent form outside, the way the detector's own software writes its numbers.
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string s(sci, res.ptr);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const std::size_t e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    std::string digits = s.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    std::string out;
    const int n = static_cast<int>(digits.size());
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (n > 1)
            out += "." + digits.substr(1);
        out += std::string("e") + (exponent >= 0 ? "+" : "-") + std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        if (n <= exponent + 1) {
            out = digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0') + ".0";
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            out = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return negative ? "-" + out : out;
}

std::string toShortFixed(double value, int decimals)
{
    std::string text = toFixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

} // namespace Utils
