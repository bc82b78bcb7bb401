#pragma once
#include "host/HostClock.h"
#include "platform/au/AURenderTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace q27::host {

// Drives the unit's render block the way an audio host does, for the offline renderer, the JACK
// process callback and the silent clock. Realtime-safe after construction: MIDI goes into storage
// made up front, and a cycle longer than the unit's maximum is rendered in stretches.
class UnitDriver {
public:
    // `renderBlock` and `clock` must outlive the driver. `midiCapacity`: messages one cycle can hold.
    UnitDriver(const AUInternalRenderBlock& renderBlock, AUAudioFrameCount maximumFrames, double sampleRate,
               HostClock& clock, std::size_t midiCapacity);

    // Render thread. Queues a short channel message (status 0x80-0xEF and its data bytes) at a frame
    // of the coming cycle. Anything else, and messages past the capacity, are dropped (false).
    bool addMidi(std::uint32_t frame, std::span<const std::uint8_t> message) noexcept;

    // Not on the render thread: room for at least `count` messages in one cycle.
    void reserveMidi(std::size_t count);
    // Messages queued for the coming cycle.
    std::size_t queuedMidi() const noexcept { return count_; }

    // Render thread. Renders `frames` into left and right: in stretches of at most the unit's maximum,
    // each given the queued messages whose frame falls into it (in the order they were added), with
    // the clock moving on after each. The queue is empty afterwards. A stretch the unit refuses is
    // silent; the first refusal's status is answered, else noErr.
    AUAudioUnitStatus render(AUAudioFrameCount frames, float* left, float* right) noexcept;

private:
    const AUInternalRenderBlock& renderBlock_;
    AUAudioFrameCount maximumFrames_;
    double sampleRate_;
    HostClock& clock_;
    std::vector<std::uint32_t> frames_; // of each queued message
    std::vector<AURenderEvent> events_; // the queued messages, linked per stretch
    std::size_t count_ = 0;
    double sampleTime_ = 0; // frames rendered so far, for the time stamp
};

} // namespace q27::host
