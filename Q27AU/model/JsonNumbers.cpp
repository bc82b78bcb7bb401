/*
 * Converts numbers between the model's values and JSON without silent damage: floats are written
 * by way of their shortest decimal form, and a value the target type cannot hold is refused rather
 * than wrapped or saturated.
 */
#include "Q27AU/model/JsonNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace q27::json_numbers {

double forWriting(float value) {
    if (!std::isfinite(value)) return double(value);
    // The shortest digits that give the same float back, parsed as a double: 0.1f widens to
    // 0.10000000149..., but its digits "0.1" parse to the double 0.1.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    double widened = 0;
    std::from_chars(digits, end, widened);
    return widened;
}

std::optional<float> asFloat(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (std::fabs(number) > double(std::numeric_limits<float>::max())) return std::nullopt;
    return float(number);
}

std::optional<std::int64_t> asInteger(const nlohmann::json& value) {
    // Asked first because is_number_integer() is also true for unsigned values, and those above
    // the int64 maximum would wrap.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // 3.0 is read as 3 and 3.5 is refused.
        const double number = value.get<double>();
        // 2^63 is the first double outside int64; integral values below it convert exactly.
        if (number != std::trunc(number) || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return std::int64_t(number);
    }
    return std::nullopt;
}

std::optional<bool> asBool(const nlohmann::json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

} // namespace q27::json_numbers
