/*
 * Cuts a host cycle into render calls so that queued messages fall on a call's first frame.
 * Queuing keeps two parallel arrays sorted by frame; rendering walks them once, linking the
 * messages due and ending each call at the next message or the frame limit. Messages must be
 * queued before the render of their cycle, which empties the queue.
 */
#include "platform/au/UnitDriver.h"

#include <algorithm>

namespace q27 {

// A maximum of 0 is raised to 1, as a call of no frames would keep the render loop from ending.
UnitDriver::UnitDriver(const AUInternalRenderBlock& renderBlock, AUAudioFrameCount maximumFrames,
                       double sampleRate, HostClock& clock, std::size_t midiCapacity)
    : renderBlock_(renderBlock), maximumFrames_(std::max<AUAudioFrameCount>(maximumFrames, 1)),
      sampleRate_(sampleRate), clock_(clock), frames_(midiCapacity),
      events_(midiCapacity, makeMIDIEvent(0, 0, 0, 0)) {}

bool UnitDriver::addMidi(std::uint32_t frame, std::span<const std::uint8_t> message) noexcept {
    if (message.empty() || message.size() > 3 || message[0] < 0x80 || message[0] >= 0xF0) return false;
    if (count_ == events_.size()) return false;
    // Missing data bytes become zero while length keeps the real size: C0 05 is stored as C0 05 00
    // with length 2.
    AURenderEvent event = makeMIDIEvent(0, message[0], message.size() > 1 ? message[1] : 0,
                                        message.size() > 2 ? message[2] : 0);
    event.MIDI.length = static_cast<std::uint16_t>(message.size());
    // Hosts send their events in order, so this moves nothing but for a host that does not.
    std::size_t at = count_;
    // The strict comparison keeps arrival order on equal frames: adding 20 to 10, 40, 40 shifts
    // both 40s and lands at index 1.
    for (; at > 0 && frames_[at - 1] > frame; --at) {
        frames_[at] = frames_[at - 1];
        events_[at] = events_[at - 1];
    }
    frames_[at] = frame;
    events_[at] = event;
    ++count_;
    return true;
}

void UnitDriver::reserveMidi(std::size_t count) {
    if (count <= events_.size()) return;
    // Doubling spares repeated growth: from 64, asking for 65 gives 128 and asking for 300 gives
    // 300.
    const std::size_t capacity = std::max(count, 2 * events_.size());
    frames_.resize(capacity);
    events_.resize(capacity, makeMIDIEvent(0, 0, 0, 0));
}

AUAudioUnitStatus UnitDriver::render(AUAudioFrameCount frames, float* left, float* right,
                                     std::optional<std::uint64_t> heardAt) noexcept {
    AUAudioUnitStatus result = noErr;
    std::size_t next = 0; // the first message not yet given to the unit
    for (AUAudioFrameCount start = 0; start < frames;) {
        // The messages on this call's first frame (a frame past the cycle counts as its last), in order.
        const AURenderEvent* head = nullptr;
        AURenderEvent* tail = nullptr;
        // With 256 frames, a maximum of 100 and messages at 0, 130 and 300, calls start at 0, 100,
        // 130, 230 and 255.
        for (; next < count_ && std::min(frames_[next], frames - 1) <= start; ++next) {
            AURenderEvent& event = events_[next];
            event.MIDI.eventSampleTime = 0;
            event.MIDI.next = nullptr;
            if (tail)
                tail->MIDI.next = &event;
            else
                head = &event;
            tail = &event;
        }
        AUAudioFrameCount end = start + std::min(maximumFrames_, frames - start);
        // Messages due by start are already taken, so end stays above start and each call has at
        // least one frame.
        if (next < count_) end = std::min(end, std::min(frames_[next], frames - 1));

        const AUAudioFrameCount length = end - start;
        AudioBufferList output;
        output.mNumberBuffers = 2;
        output.mBuffers[0] = {1, length * static_cast<std::uint32_t>(sizeof(float)), left + start};
        output.mBuffers[1] = {1, length * static_cast<std::uint32_t>(sizeof(float)), right + start};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp timestamp{.mSampleTime = sampleTime_, .mFlags = kAudioTimeStampSampleTimeValid};
        if (heardAt) {
            // Measured from the cycle's start, so rounding does not add up: frame 480 at 48000 Hz
            // is 10 ms later.
            timestamp.mHostTime = hostTimeAfter(*heardAt, start / sampleRate_);
            timestamp.mFlags |= kAudioTimeStampHostTimeValid;
        }
        const AUAudioUnitStatus status = renderBlock_(&flags, &timestamp, length, 0, &output, head, nullptr);
        if (status != noErr) {
            std::fill(left + start, left + end, 0.0f);
            std::fill(right + start, right + end, 0.0f);
            if (result == noErr) result = status;
        }
        // Advanced even after a refusal, since the silent frames still take up time.
        clock_.advance(length, sampleRate_);
        sampleTime_ += length;
        start = end;
    }
    count_ = 0;
    return result;
}

} // namespace q27
