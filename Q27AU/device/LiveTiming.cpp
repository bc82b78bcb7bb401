/*
 * Turns tap times, drags and elapsed seconds into tempos and steps. Nothing is kept between calls,
 * so a run of taps goes on by passing the returned list in again.
 */
#include "Q27AU/device/LiveTiming.h"

#include "Q27AU/model/PatternStore.h"

#include <algorithm>
#include <cmath>

namespace q27 {

TapTempo tempoFromTaps(const std::vector<double>& taps, double now) {
    TapTempo result;
    for (const double tap : taps)
        if (now - tap < tapWindowSeconds) result.taps.push_back(tap);
    result.taps.push_back(now);
    if (result.taps.size() < 2) return result;
    double sum = 0;
    for (std::size_t i = 1; i < result.taps.size(); ++i)
        sum += result.taps[i] - result.taps[i - 1];
    // Taps at 0, 0.5 and 1 s have a mean of 0.5 s: 120 BPM.
    const double mean = sum / double(result.taps.size() - 1);
    if (mean > 0) result.bpm = std::clamp(std::round(60 / mean), lowestBpm, highestBpm);
    return result;
}

double tempoFromDrag(double startBpm, double dy) {
    return std::clamp(std::round(startBpm - 0.25 * dy), lowestBpm, highestBpm);
}

double sixteenthSeconds(double bpm) {
    return 60 / bpm * 0.25;
}

std::int64_t quantisedStep(double elapsed, double stepSeconds, std::int64_t bars) {
    // At 1.75 steps the sum is 2.05, so step 2; at 1.6 it is 1.9, so step 1.
    const double step = std::floor(elapsed / stepSeconds + 0.3);
    // Written negated so that NaN gives 0 as well.
    if (!(step >= 0)) return 0;
    const std::int64_t length = std::max<std::int64_t>(1, bars) * PatternStore::stepsPerBar;
    // Far past the slot (a screen left running for years) the step only needs its place in the slot.
    return std::int64_t(std::fmod(step, double(length)));
}

} // namespace q27
