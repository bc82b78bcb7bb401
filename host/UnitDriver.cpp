/*
 * Renders a cycle by calling the unit's render block once per stretch, handing it the queued MIDI
 * as a list linked through events_. addMidi() fills the queue and the next render() empties it, so
 * room from reserveMidi() must be made before the adds that need it. frames_ and events_ run in
 * parallel, with the first count_ entries in use.
 */
#include "host/UnitDriver.h"

#include <algorithm>

namespace q27::host {

// The maximum is raised to at least 1, since a stretch of length 0 would keep render() looping
// forever.
UnitDriver::UnitDriver(const AUInternalRenderBlock& renderBlock, AUAudioFrameCount maximumFrames,
                       double sampleRate, HostClock& clock, std::size_t midiCapacity)
    : renderBlock_(renderBlock), maximumFrames_(std::max<AUAudioFrameCount>(maximumFrames, 1)),
      sampleRate_(sampleRate), clock_(clock), frames_(midiCapacity),
      events_(midiCapacity, makeMIDIEvent(0, 0, 0, 0)) {}

bool UnitDriver::addMidi(std::uint32_t frame, std::span<const std::uint8_t> message) noexcept {
    if (message.empty() || message.size() > 3 || message[0] < 0x80 || message[0] >= 0xF0) return false;
    if (count_ == events_.size()) return false;
    AURenderEvent& event = events_[count_];
    event = makeMIDIEvent(0, message[0], message.size() > 1 ? message[1] : 0,
                          message.size() > 2 ? message[2] : 0);
    // Absent data bytes were filled with 0; the length tells a two-byte message from one whose
    // last byte is 0.
    event.MIDI.length = static_cast<std::uint16_t>(message.size());
    frames_[count_] = frame;
    ++count_;
    return true;
}

void UnitDriver::reserveMidi(std::size_t count) {
    if (count <= events_.size()) return;
    // At least doubling keeps one-by-one requests from resizing every time: with room for 16,
    // asking for 17 gives 32.
    const std::size_t capacity = std::max(count, 2 * events_.size());
    frames_.resize(capacity);
    events_.resize(capacity, makeMIDIEvent(0, 0, 0, 0));
}

AUAudioUnitStatus UnitDriver::render(AUAudioFrameCount frames, float* left, float* right) noexcept {
    AUAudioUnitStatus result = noErr;
    for (AUAudioFrameCount start = 0; start < frames;) {
        const AUAudioFrameCount length = std::min(maximumFrames_, frames - start);
        const bool last = start + length == frames;

        // Link this stretch's messages in the order they came; a frame past the cycle counts as its last.
        const AURenderEvent* head = nullptr;
        AURenderEvent* tail = nullptr;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint32_t frame = frames_[i];
            if (frame < start || (frame >= start + length && !last)) continue;
            AURenderEvent& event = events_[i];
            // The time is an offset into the stretch. With a maximum of 512 and 1000 frames, a
            // message at 600 lands at 88 in the second stretch, and one at 1200 at 999 - 512 =
            // 487.
            event.MIDI.eventSampleTime = std::min<std::int64_t>(frame, frames - 1) - start;
            event.MIDI.next = nullptr;
            if (tail)
                tail->MIDI.next = &event;
            else
                head = &event;
            tail = &event;
        }

        AudioBufferList output;
        output.mNumberBuffers = 2;
        output.mBuffers[0] = {1, length * static_cast<std::uint32_t>(sizeof(float)), left + start};
        output.mBuffers[1] = {1, length * static_cast<std::uint32_t>(sizeof(float)), right + start};
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp timestamp{.mSampleTime = sampleTime_};
        const AUAudioUnitStatus status = renderBlock_(&flags, &timestamp, length, 0, &output, head, nullptr);
        if (status != noErr) {
            std::fill(left + start, left + start + length, 0.0f);
            std::fill(right + start, right + start + length, 0.0f);
            if (result == noErr) result = status;
        }
        // Time moves on after a refused stretch too, so later ones keep their place.
        clock_.advance(length, sampleRate_);
        sampleTime_ += length;
        start += length;
    }
    count_ = 0;
    return result;
}

} // namespace q27::host
