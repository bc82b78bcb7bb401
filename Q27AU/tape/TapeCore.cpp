/*
 * Copies windows of audio, notes and peaks out of rings, and stores seek and end requests for the
 * player. Positions are absolute frame numbers counted from the tape's start; a ring slot is that
 * number modulo the ring's size. Times in seconds behind live are turned into frames and limited
 * to what the ring still holds before anything is read.
 */
#include "Q27AU/tape/TapeCore.h"

#include "Q27AU/tape/SessionSpool.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace q27 {

namespace {

// A non-negative count from a product of times and rates, truncated towards zero. Negative and NaN
// values count as 0, and values beyond the range of Int64 saturate instead of converting out of range.
std::int64_t truncatedCount(double value) {
    if (!(value > 0)) return 0;
    // The largest Int64 has no exact double and rounds up to 2^63, so the limit itself must
    // saturate too.
    if (value >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

} // namespace

TapeCore::TapeCore(int seconds, bool trackNotes)
    : trackNotes_(trackNotes), peaks_(static_cast<std::size_t>(seconds) * 10, 0.0f),
      noteRing_(trackNotes ? noteSlots : 0) {}

// Defined here because the unique_ptr needs the complete SessionSpool to delete it.
TapeCore::~TapeCore() = default;

SessionSpool& TapeCore::session() {
    if (!session_) session_ = std::make_unique<SessionSpool>(*this);
    return *session_;
}

std::int64_t TapeCore::framesBehind(double seconds) const {
    return truncatedCount(seconds * sampleRate_);
}

std::int64_t TapeCore::heldFrames() const {
    return std::min(cap_, total_);
}

TapeCore::Window TapeCore::window(double fromBehind, double toBehind) const {
    // At 48000 Hz with 480000 frames passed and all held, window(3, 1) gives back 144000 and front
    // 48000, so frames 336000 to 432000. Limiting front to back keeps the start from passing the
    // end.
    const std::int64_t back = std::min(heldFrames(), framesBehind(fromBehind));
    const std::int64_t front = std::max<std::int64_t>(std::min(back, framesBehind(toBehind)), 0);
    return {total_ - back, total_ - front};
}

// Callers must make sure that cap_ is above 0, that from is not negative or past to, and that the
// ring still holds the range; nothing is checked here.
TapeCore::Audio TapeCore::frames(std::int64_t from, std::int64_t to) const {
    Audio out;
    out.left.reserve(static_cast<std::size_t>(to - from));
    out.right.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t frame = from; frame < to; ++frame) {
        const auto slot = static_cast<std::size_t>(frame % cap_);
        out.left.push_back(static_cast<float>(buf_[2 * slot]) / 32767.0f);
        out.right.push_back(static_cast<float>(buf_[2 * slot + 1]) / 32767.0f);
    }
    return out;
}

void TapeCore::seek(double behind) {
    // framesBehind() never returns a negative count, so the request cannot lie past live.
    seekRequest_ = std::max(total_ - framesBehind(behind), total_ - heldFrames());
}

void TapeCore::setPlayEnd(double behind) {
    // Limited to frame 0 only, not to the oldest held frame as in seek().
    playEndRequest_ = std::max<std::int64_t>(total_ - framesBehind(behind), 0);
}

std::optional<TapeCore::Audio> TapeCore::audio(double fromBehind, double toBehind) const {
    if (!reviewing_ || buf_.empty() || cap_ <= 0) return std::nullopt;
    const Window w = window(fromBehind, toBehind);
    // Anything up to 0.05 s is too short to be a take.
    if (w.end - w.start <= static_cast<std::int64_t>(sampleRate_) / 20) return std::nullopt;
    return frames(w.start, w.end);
}

std::vector<TapeCore::WindowNote> TapeCore::notes(double fromBehind, double toBehind) const {
    std::vector<WindowNote> out;
    if (!trackNotes_) return out;
    const Window w = window(fromBehind, toBehind);
    for (std::size_t i = 0; i < noteRing_.size(); ++i) {
        // Starting at the next slot to be written visits the oldest entries first once the ring
        // has wrapped; before that, the empty slots come first and are skipped.
        const Note& note = noteRing_[(noteWrite_ + i) % noteRing_.size()];
        if (note.midi < 0 || note.frame < w.start || note.frame > w.end) continue;
        out.push_back({static_cast<double>(note.frame - w.start) / sampleRate_, note.midi, note.on});
    }
    return out;
}

std::vector<float> TapeCore::peaks(int count, double fromBehind, double toBehind) const {
    const auto ringSize = static_cast<std::int64_t>(peaks_.size());
    // A tape of 0 seconds has no peak ring to take a stride modulo of.
    if (count <= 0 || cap_ <= 0 || ringSize == 0) return {};
    // From here on the unit is strides, not frames: 480000 frames passed make 100 strides.
    const std::int64_t live = total_ / peakStride;
    const std::int64_t held = heldFrames() / peakStride;
    const std::int64_t oldest = std::max<std::int64_t>(live - std::min(ringSize, held), 0);
    const std::int64_t first =
        std::max(oldest, live - truncatedCount(fromBehind * sampleRate_ / static_cast<double>(peakStride)));
    const std::int64_t last =
        std::max(first + 1, live - truncatedCount(toBehind * sampleRate_ / static_cast<double>(peakStride)));
    const std::int64_t span = last - first;

    std::vector<float> out(static_cast<std::size_t>(count), 0.0f);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t k0 = span * i / count;
        // Each value covers at least one stride, so neighbours repeat when count exceeds the span.
        // With 50 strides and 100 values, values 2 and 3 both show stride 1 of the window.
        const std::int64_t k1 = std::max(k0 + 1, span * (i + 1) / count);
        float value = 0;
        for (std::int64_t k = k0; k < k1; ++k) {
            const std::int64_t stride = first + k;
            value =
                std::max(value, peaks_[static_cast<std::size_t>((stride % ringSize + ringSize) % ringSize)]);
        }
        out[static_cast<std::size_t>(i)] = value;
    }
    return out;
}

std::optional<TapeCore::AudioSince> TapeCore::audio(std::int64_t since) const {
    if (buf_.empty() || cap_ <= 0) return std::nullopt;
    // Keep 0.1 s away from live and from the oldest slot, the next one to be overwritten.
    const std::int64_t guard = static_cast<std::int64_t>(sampleRate_) / 10;
    const std::int64_t end = total_ - guard;
    // Frames before 0 never were on the tape.
    const std::int64_t from = std::max({since, total_ + guard - cap_, std::int64_t{0}});
    if (from >= end) return std::nullopt;
    Audio out = frames(from, end);
    // Passing this end back as the next `since` joins the takes without gap or overlap.
    return AudioSince{std::move(out.left), std::move(out.right), end};
}

} // namespace q27
