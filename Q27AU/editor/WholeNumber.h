#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace q27 {

// Whole numbers for read-outs. Pad values come from files, so they may be huge: they are limited
// before the conversion, which would be undefined beyond the integer's range, and a NaN counts as 0.
inline constexpr double kLargestWholeNumber = 1e15;

// Truncated toward zero.
inline std::int64_t wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    return std::int64_t(std::clamp(value, -kLargestWholeNumber, kLargestWholeNumber));
}

// To the nearest, halves away from zero.
inline std::int64_t nearestWholeNumber(double value) {
    return wholeNumber(std::round(value));
}

} // namespace q27
