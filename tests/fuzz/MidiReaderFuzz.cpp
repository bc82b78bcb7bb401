// Feeds bytes to the MIDI reader, then carries what it reads through presets, sections and laying.
// Input: one byte choosing the role hint, one byte giving the label's length, the label, the file.
#include "tests/fuzz/PatternFuzzChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_set>

using namespace q27;
using GravelPatternFile::Role;

namespace {

void checkLabel(std::string_view label) {
    const auto reading = GravelPatternFile::parseLabel(label);
    if (reading.bpm) FUZZ_CHECK(*reading.bpm >= 20 && *reading.bpm <= 400);
    for (const auto& key : {reading.key, GravelPatternFile::Key::fromName(label)})
        if (key) FUZZ_CHECK(key->tonic >= 0 && key->tonic <= 11);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::optional<Role> hint;
    if (data[0] % 6 < 5) hint = Role(Role::allCases[data[0] % 6]);
    const std::size_t labelLength = std::min<std::size_t>(data[1], size - 2);
    const std::string_view label(reinterpret_cast<const char*>(data + 2), labelLength);
    const std::span<const std::uint8_t> midi(data + 2 + labelLength, size - 2 - labelLength);
    checkLabel(label);

    const auto pattern = GravelPatternFile::read(midi, label, hint);
    if (midi.size() < 4 || std::memcmp(midi.data(), "MThd", 4) != 0) FUZZ_CHECK(!pattern);
    if (!pattern) return 0;

    FUZZ_CHECK(pattern->bars >= 1);
    FUZZ_CHECK(pattern->bpm > 0);
    if (hint) FUZZ_CHECK(pattern->role == *hint);
    if (pattern->key)
        FUZZ_CHECK(pattern->role.isTonal() && pattern->key->tonic >= 0 && pattern->key->tonic <= 11);
    std::unordered_set<std::uint64_t> seen;
    for (const auto& note : pattern->notes) {
        FUZZ_CHECK(note.step >= 0 && note.step < pattern->bars * 16);
        FUZZ_CHECK(note.velocity >= 1 && note.velocity <= 127);
        FUZZ_CHECK(note.length >= 1);
        FUZZ_CHECK(note.key >= 0 && note.key <= 255);
        FUZZ_CHECK(
            seen.insert(static_cast<std::uint64_t>(note.step) * 256 + static_cast<std::uint64_t>(note.key))
                .second);
    }

    const PatternPreset preset(*pattern, pattern->feel.value_or(""));
    fuzz::checkLaying(preset);
    fuzz::checkSections(preset);
    return 0;
}
