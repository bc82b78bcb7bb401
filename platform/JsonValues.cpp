/*
 * Reads parsed JSON values by testing the stored kind before extracting, so a mismatch or misfit
 * ends as nullopt. The float reader builds on the double reader's finite check. Beside the readers
 * are a nesting scan that works on raw text, before any document is built, and a float widening
 * that drops binary noise. Nothing is kept between calls.
 */
#include "platform/JsonValues.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace q27::jsonvalue {

bool nestsDeeperThan(std::string_view text, int depth) {
    int open = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the count.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With depth 2, {"a":[1]} peaks at 2 and passes, while {"a":[[1]]} reaches 3 and ends
            // the scan there.
            if (++open > depth) return true;
        } else if (c == ']' || c == '}') {
            --open;
        }
    }
    return false;
}

std::optional<std::string> asString(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> asBool(const nlohmann::json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<double> asNumber(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<float> asFloat(const nlohmann::json& value) {
    const auto number = asNumber(value);
    // Compared as doubles before narrowing, because converting an out-of-range double to float is
    // undefined; 1e39 is refused here.
    if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max())) return std::nullopt;
    return float(*number);
}

std::optional<std::int64_t> asInteger(const nlohmann::json& value, IntegralFloats floats) {
    // Unsigned values are handled first because is_number_integer() is true for them too, and 2^63
    // would come out negative there.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float() && floats == IntegralFloats::accepted) {
        const double number = value.get<double>();
        // 2^63 is the first double outside int64; integral values below it convert exactly.
        if (number != std::trunc(number) || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return std::int64_t(number);
    }
    return std::nullopt;
}

// The pointer refers into `object`, so it is valid only while that member stays in place.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

double shortestFloat(float value) {
    if (!std::isfinite(value)) return double(value);
    char text[32];
    // 0.3f widens to 0.30000001192092896, but its shortest text "0.3" parses to the double 0.3,
    // which narrows back to the same float.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = value;
    std::from_chars(text, written.ptr, decimal);
    return float(decimal) == value ? decimal : double(value);
}

} // namespace q27::jsonvalue
