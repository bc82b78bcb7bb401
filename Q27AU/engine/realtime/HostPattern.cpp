/*
 * Filters the hits once into parallel arrays and sorts an index over them, so that a lookup by
 * step is two binary searches without allocation.
 */
#include "Q27AU/engine/realtime/HostPattern.h"

#include "Q27AU/engine/realtime/PadGrid.h"

#include <algorithm>
#include <numeric>

namespace q27 {

HostPattern::HostPattern(int steps, std::span<const Hit> events) : steps(std::max(steps, 1)) {
    for (const Hit& hit : events) {
        if (hit.step < 0 || hit.step >= this->steps || hit.pad < 0 || hit.pad >= kPadCount) continue;
        at.push_back(hit.step);
        pad.push_back(hit.pad);
        level.push_back(hit.level > 0 ? std::min(hit.level, 1.0f) : 0.0f); // NaN reads as 0
    }
    byStep_.resize(at.size());
    std::iota(byStep_.begin(), byStep_.end(), 0);
    std::stable_sort(byStep_.begin(), byStep_.end(), [this](int a, int b) { return at[a] < at[b]; });
}

std::span<const int> HostPattern::hitsAt(int step) const noexcept {
    // Both searches need byStep_ sorted by step: hits at steps 4, 0, 4 give 1, 0, 2, so step 4
    // yields 0, 2 and step 3 an empty span.
    const auto first =
        std::partition_point(byStep_.begin(), byStep_.end(), [&](int hit) { return at[hit] < step; });
    const auto last = std::partition_point(first, byStep_.end(), [&](int hit) { return at[hit] == step; });
    return {first, last};
}

} // namespace q27
