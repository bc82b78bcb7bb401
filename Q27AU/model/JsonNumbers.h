#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace q27::json_numbers {

// A 32-bit float as the number to write, so that 0.3f is written "0.3" rather than the digits of
// its double widening; reading the text back gives the same float.
double forWriting(float value);

// Strict readers for the model's files: nullopt when the value is of another kind or does not fit.
std::optional<float> asFloat(const nlohmann::json& value);          // any number within float range
std::optional<std::int64_t> asInteger(const nlohmann::json& value); // integral numbers within int64
std::optional<bool> asBool(const nlohmann::json& value);            // true and false only

} // namespace q27::json_numbers
