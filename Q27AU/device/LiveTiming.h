#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace q27 {

// Tap tempo: the taps younger than 3 s are kept and `now` appended; from two taps on, the tempo of
// their mean interval, rounded (halves away from zero) and limited to 40...200 BPM. No tempo when the
// mean interval is not above 0. Times in seconds.
struct TapTempo {
    std::vector<double> taps;
    std::optional<double> bpm;
};
TapTempo tempoFromTaps(const std::vector<double>& taps, double now);

// The tempo a drag on the tempo readout sets, `dy` points below where it went down: 4 points up
// raise it by 1, rounded (halves away from zero) and limited to 40...200 BPM.
double tempoFromDrag(double startBpm, double dy);

// The length of a sixteenth note at `bpm`, in seconds.
double sixteenthSeconds(double bpm);

// The step a live hit lands on, `elapsed` seconds after its slot's step 0, each step lasting
// `stepSeconds` (above 0): a hit up to 0.3 of a step early takes the coming step. Wrapped into the
// slot's bars × 16 steps; before the slot began, step 0.
std::int64_t quantisedStep(double elapsed, double stepSeconds, std::int64_t bars);

inline constexpr double tapWindowSeconds = 3.0;
inline constexpr double lowestBpm = 40;
inline constexpr double highestBpm = 200;

} // namespace q27
