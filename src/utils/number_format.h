#pragma once

#include <string>

namespace Utils {

// Exactly `decimals` digits after a ".", no grouping, rounded half away from zero on the exact
// binary value: 0.125 -> "0.13", 2.5 -> "3", 1.005 -> "1.00".
std::string toFixed(double value, int decimals);

// Up to `decimals` digits after a ".", rounded as toFixed(), without trailing zeros: 16.00 -> "16",
// 5.650 -> "5.65".
std::string toShortFixed(double value, int decimals);

// Shortest text that reads back to the same double, ".0" on whole numbers: 35 -> "35.0".
std::string realToString(double value);

} // namespace Utils
