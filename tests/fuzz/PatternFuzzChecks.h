/*
 * Two layers of checks: checkSections derives a preset for each section, tests its length and its
 * hits, then hands it to checkLaying, which lays it on a fixed bank of pad names and tests the
 * events that come out.
 */
#pragma once
// Properties every preset must keep downstream, whatever bytes it came from. A broken one stops
// the fuzzer at once.
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternSection.h"
#include "tests/fuzz/FuzzCheck.h"

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace q27::fuzz {

// A bank with samples on some pads, names that hit the role rules, and holes.
inline const std::vector<std::string>& padNames() {
    // Sixteen entries; the index is the pad's key and an empty string is a hole.
    static const std::vector<std::string> names{"Kick 2", "",      "Tom Mid", "HH Open", "HAT B", "Perc",
                                                "",       "Ride",  "",        "Clap",    "",      "Cymbal",
                                                "BD",     "Snare", "HHC",     ""};
    return names;
}

inline void checkLaying(const PatternPreset& preset) {
    const auto& names = padNames();
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (const PatternEvent& event : preset.events(names)) {
        // The range is tested first because the next line uses the key as an index.
        FUZZ_CHECK(event.key >= 0 && event.key < static_cast<std::int64_t>(names.size()));
        FUZZ_CHECK(!names[static_cast<std::size_t>(event.key)].empty());
        // emplace reports false for a pair already present, so one pad struck twice on a step
        // fails.
        FUZZ_CHECK(seen.emplace(event.step, event.key).second);
    }
}

inline void checkSections(const PatternPreset& preset) {
    for (PatternSection section : PatternSection::allCases) {
        const PatternPreset made = preset.section(section);
        FUZZ_CHECK(made.bars == section.bars());
        std::set<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>> seen;
        for (std::size_t i = 0; i < made.hits.size(); ++i) {
            const auto& hit = made.hits[i];
            FUZZ_CHECK(hit.step >= 0 && hit.step < made.bars * 16);
            // The pad is part of the identity: two hits may share step and role if their pads
            // differ.
            FUZZ_CHECK(seen.emplace(hit.step, hit.role, hit.pad).second);
            if (i > 0) {
                const auto& before = made.hits[i - 1];
                FUZZ_CHECK(before.step < hit.step || (before.step == hit.step && before.role <= hit.role));
            }
        }
        checkLaying(made);
    }
}

} // namespace q27::fuzz
