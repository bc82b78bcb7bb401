#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text rules shared by the pattern readers: labels, tags and sample names are UTF-8 byte strings,
// compared in code-point order (which byte order gives for valid UTF-8).
namespace q27::patterntext {

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
bool isValidUtf8(std::string_view text);

// White space here is space and tab only, never a line break.
std::string_view trimmed(std::string_view text);

// Splits at every middle dot (U+00B7), keeping empty parts, and trims each part.
std::vector<std::string_view> trimmedPartsAtMiddleDot(std::string_view text);

// Full Unicode upper-casing ("ß" -> "SS"); invalid bytes become U+FFFD.
std::string uppercased(std::string_view text);

// An optional sign, then ASCII digits only. Anything else, or a number past 64 bits, is none.
std::optional<std::int64_t> wholeNumber(std::string_view text);

inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace q27::patterntext
