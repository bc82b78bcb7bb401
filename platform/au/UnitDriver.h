#pragma once
#include "platform/au/AURenderTypes.h"
#include "platform/au/HostClock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace q27 {

// Drives the unit's render block the way an audio host does, for the offline renderer, the JACK
// process callback, the silent clock and the plug-in. The unit applies MIDI at the start of a render
// call, so a cycle is rendered in calls that start at each queued message's frame: every message acts
// on its own frame. Realtime-safe after construction: MIDI goes into storage made up front, and a
// stretch longer than the unit's maximum is rendered in several calls.
class UnitDriver {
public:
    // `renderBlock` and `clock` must outlive the driver. `midiCapacity`: messages one cycle can hold.
    UnitDriver(const AUInternalRenderBlock& renderBlock, AUAudioFrameCount maximumFrames, double sampleRate,
               HostClock& clock, std::size_t midiCapacity);

    // Render thread. Queues a short channel message (status 0x80-0xEF and its data bytes) at a frame
    // of the coming cycle; a frame at or past the cycle's end counts as its last. Messages are kept in
    // frame order, those on one frame in the order they came. Anything else, and messages past the
    // capacity, are dropped (false).
    bool addMidi(std::uint32_t frame, std::span<const std::uint8_t> message) noexcept;

    // Not on the render thread: room for at least `count` messages in one cycle.
    void reserveMidi(std::size_t count);
    // Messages queued for the coming cycle.
    std::size_t queuedMidi() const noexcept { return count_; }

    // Render thread. Renders `frames` into left and right: a render call starts at every frame that
    // holds queued messages (given those messages) and at least every unit's maximum, with the clock
    // moving on after each call. `heardAt`, from a host that plays in real time, is the host time at
    // which the first frame is heard; each call is stamped with its own first frame's. The queue is
    // empty afterwards. A call the unit refuses is silent; the first refusal's status is answered,
    // else noErr.
    AUAudioUnitStatus render(AUAudioFrameCount frames, float* left, float* right,
                             std::optional<std::uint64_t> heardAt) noexcept;

private:
    const AUInternalRenderBlock& renderBlock_;
    AUAudioFrameCount maximumFrames_;
    double sampleRate_;
    HostClock& clock_;
    std::vector<std::uint32_t> frames_; // of each queued message, ascending
    std::vector<AURenderEvent> events_; // the queued messages, linked per call
    std::size_t count_ = 0;
    double sampleTime_ = 0; // frames rendered so far, for the time stamp
};

} // namespace q27
