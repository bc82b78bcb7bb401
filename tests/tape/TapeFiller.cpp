/*
 * Writes straight into the fields of a TapeCore, so a test gets a tape with known contents without
 * running a recorder. The setters share the one tape passed in and return the filler, so they
 * chain. ring() has to come before roll() for the ramp to be stored. rampAudio() computes the same
 * ramp from frame numbers alone, which gives tests something to compare the tape's answers with.
 */
#include "tests/tape/TapeFiller.h"

#include <gtest/gtest.h>

namespace q27::test {

TapeFiller& TapeFiller::ring(std::int64_t cap) {
    tape_.cap_ = cap;
    tape_.buf_.assign(2 * static_cast<std::size_t>(cap), 0);
    return *this;
}

TapeFiller& TapeFiller::sampleRate(double rate) {
    tape_.sampleRate_ = rate;
    return *this;
}

TapeFiller& TapeFiller::roll(std::int64_t frames) {
    if (tape_.cap_ > 0) {
        // A frame's slot is its number modulo cap_: with a ring of 96000, frame 96000 overwrites
        // slot 0. The total moves after the loop because both loop bounds read it.
        for (std::int64_t frame = tape_.total_; frame < tape_.total_ + frames; ++frame) {
            const auto slot = static_cast<std::size_t>(frame % tape_.cap_);
            tape_.buf_[2 * slot] = rampSample(frame);
            tape_.buf_[2 * slot + 1] = static_cast<std::int16_t>(-rampSample(frame));
        }
    }
    tape_.total_ += frames;
    return *this;
}

TapeFiller& TapeFiller::peak(std::int64_t stride, float value) {
    const auto size = static_cast<std::int64_t>(tape_.peaks_.size());
    if (size == 0) {
        ADD_FAILURE() << "a tape of 0 seconds has no peak ring";
        return *this;
    }
    tape_.peaks_[static_cast<std::size_t>(stride % size)] = value;
    return *this;
}

TapeFiller& TapeFiller::note(std::int64_t frame, int midi, bool on) {
    if (tape_.noteRing_.empty()) {
        ADD_FAILURE() << "the tape does not track notes";
        return *this;
    }
    tape_.noteRing_[tape_.noteWrite_] = {frame, midi, on};
    // The write position wraps, so in a full ring the next note replaces the oldest.
    tape_.noteWrite_ = (tape_.noteWrite_ + 1) % tape_.noteRing_.size();
    return *this;
}

TapeFiller& TapeFiller::review(bool on) {
    tape_.reviewing_ = on;
    return *this;
}

// A rising ramp with a period that no ring in the tests shares, so a misplaced window shows.
std::int16_t TapeFiller::rampSample(std::int64_t frame) {
    return static_cast<std::int16_t>(frame % 32749);
}

TapeCore::Audio TapeFiller::rampAudio(std::int64_t from, std::int64_t to) {
    TapeCore::Audio audio;
    for (std::int64_t frame = from; frame < to; ++frame) {
        audio.left.push_back(static_cast<float>(rampSample(frame)) / 32767.0f);
        audio.right.push_back(static_cast<float>(-rampSample(frame)) / 32767.0f);
    }
    return audio;
}

} // namespace q27::test
