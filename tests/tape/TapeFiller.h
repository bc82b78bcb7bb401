#pragma once
#include "Q27AU/tape/TapeCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace q27::test {

// Records onto a TapeCore the way a recorder would, for tests: ring storage, a known audio ramp,
// peaks and notes. Calls chain: TapeFiller(tape).ring(48000).roll(120000).review();
class TapeFiller {
public:
    explicit TapeFiller(TapeCore& tape) : tape_(tape) {}

    // Gives the tape zeroed storage for `cap` frames; what was rolled before is gone, the total stays.
    TapeFiller& ring(std::int64_t cap);
    // Another frame rate, so that long recordings stay small.
    TapeFiller& sampleRate(double rate);
    // Rolls `frames` frames of the ramp onto the tape at live (only the total moves without a ring).
    TapeFiller& roll(std::int64_t frames);
    // The peak of stride k (frames k x peakStride onwards).
    TapeFiller& peak(std::int64_t stride, float value);
    // Writes a note event into the next slot of the note ring.
    TapeFiller& note(std::int64_t frame, int midi, bool on);
    TapeFiller& review(bool on = true);

    // Frames [from, to) of the rolled ramp as the tape's readers give them; left and right differ.
    static TapeCore::Audio rampAudio(std::int64_t from, std::int64_t to);

    static const std::vector<float>& peakRing(const TapeCore& tape) { return tape.peaks_; }
    static const std::vector<TapeCore::Note>& noteRing(const TapeCore& tape) { return tape.noteRing_; }

private:
    static std::int16_t rampSample(std::int64_t frame);

    TapeCore& tape_;
};

} // namespace q27::test
