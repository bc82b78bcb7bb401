// Feeds bytes to the pattern-presets.json decoder; whatever it accepts must lay, make sections and
// tiles, and come back unchanged through writing and reading again.
#include "tests/fuzz/PatternFuzzChecks.h"

#include <cstdint>
#include <string_view>

using namespace q27;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto presets = PatternPreset::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!presets) return 0;
    for (const PatternPreset& preset : *presets) {
        FUZZ_CHECK(preset.bars >= 1 && preset.bars <= 64);
        for (const auto& hit : preset.hits) {
            FUZZ_CHECK(hit.step >= 0 && hit.step <= 1023);
            if (hit.vel) FUZZ_CHECK(*hit.vel >= 0 && *hit.vel <= 1);
        }
        (void)preset.id();
        for (std::int64_t bars : {std::int64_t{1}, preset.bars, std::int64_t{64}})
            for (const auto& hit : preset.tiledHits(bars))
                FUZZ_CHECK(hit.step >= 0 && hit.step < bars * 16);
        fuzz::checkLaying(preset);
        fuzz::checkSections(preset);
    }
    FUZZ_CHECK(PatternPreset::decode(PatternPreset::encode(*presets)) == presets);
    return 0;
}
