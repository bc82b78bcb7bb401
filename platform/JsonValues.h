#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Strict readers for JSON that other programs (or earlier versions) wrote: each answers nullopt
// when the value is of another kind or does not fit, never converts between kinds.
namespace q27::jsonvalue {

std::optional<std::string> asString(const nlohmann::json& value);
std::optional<bool> asBool(const nlohmann::json& value);     // true and false only
std::optional<double> asNumber(const nlohmann::json& value); // any finite number
std::optional<float> asFloat(const nlohmann::json& value);   // a number within float range

enum class IntegralFloats { accepted, rejected };
// Integer literals that fit 64 bits; with IntegralFloats::accepted also 3.0.
std::optional<std::int64_t> asInteger(const nlohmann::json& value,
                                      IntegralFloats floats = IntegralFloats::accepted);

// Whether the JSON text opens more than `depth` arrays or objects inside one another (brackets in
// strings do not count). One pass over the bytes, without decoding: a deeply nested document costs
// far more to build than its size suggests.
bool nestsDeeperThan(std::string_view text, int depth);

// The member under key, or nullptr when it is absent or null.
const nlohmann::json* member(const nlohmann::json& object, const char* key);

// The document as JSON text, compact or indented by `indent` spaces; nullopt when a text in it is not
// UTF-8, the one thing that stops encoding. Never throws for that.
template <typename Json> std::optional<std::string> encode(const Json& document, int indent = -1) {
    try {
        return document.dump(indent);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// A 32-bit float as the number to write: the shortest decimal that reads back as the same float
// ("0.3", not the digits of its double widening), or the exact value where no decimal does.
double shortestFloat(float value);

} // namespace q27::jsonvalue
