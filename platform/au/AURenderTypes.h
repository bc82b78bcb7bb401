#pragma once
// The vocabulary between an audio host and the unit's render call: buffer lists, the realtime event
// list, the host's musical-context and transport-state blocks and the render block itself. Plain
// structs and std::function blocks, laid out so a host can hand its own buffers and events through
// without copying. Nothing here allocates when used on the render thread.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace q27 {

using AUAudioFrameCount = std::uint32_t;
using AUAudioUnitStatus = std::int32_t;
using AudioUnitRenderActionFlags = std::uint32_t;

constexpr AUAudioUnitStatus noErr = 0;

// One buffer of a list: deinterleaved float samples, so one channel per buffer in this system.
// mData may be null: the unit then supplies storage of its own for the call.
struct AudioBuffer {
    std::uint32_t mNumberChannels = 1;
    std::uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

// The buffers of one bus. Held by value so a host can build one on its stack per call.
struct AudioBufferList {
    static constexpr std::uint32_t kMaxBuffers = 8;

    std::uint32_t mNumberBuffers = 0;
    std::array<AudioBuffer, kMaxBuffers> mBuffers{};

    // The buffers in use; a count above the capacity is read as the capacity.
    std::uint32_t count() const noexcept {
        return mNumberBuffers < kMaxBuffers ? mNumberBuffers : kMaxBuffers;
    }
};

// Deinterleaved float storage allocated in advance (the unit's scratch for buffers without storage).
class AudioPCMBuffer {
public:
    AudioPCMBuffer(std::uint32_t channelCount, AUAudioFrameCount frameCapacity)
        : frameCapacity_(frameCapacity), channels_(channelCount, std::vector<float>(frameCapacity)) {}

    std::uint32_t channelCount() const noexcept { return static_cast<std::uint32_t>(channels_.size()); }
    AUAudioFrameCount frameCapacity() const noexcept { return frameCapacity_; }
    // channel < channelCount()
    float* channelData(std::uint32_t channel) noexcept { return channels_[channel].data(); }

private:
    AUAudioFrameCount frameCapacity_;
    std::vector<std::vector<float>> channels_;
};

// Host time: nanoseconds of the steady clock (CLOCK_MONOTONIC), the clock the face reads too, so a
// moment stamped on the render thread compares with the face's own.
inline std::uint64_t hostTimeNow() noexcept {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
inline double hostTimeInSeconds(std::uint64_t hostTime) noexcept {
    return static_cast<double>(hostTime) * 1e-9;
}
// `seconds` later than `hostTime` (earlier when negative).
inline std::uint64_t hostTimeAfter(std::uint64_t hostTime, double seconds) noexcept {
    return hostTime + static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

// Which fields of a time stamp hold a value.
enum AudioTimeStampFlags : std::uint32_t {
    kAudioTimeStampSampleTimeValid = 1,
    kAudioTimeStampHostTimeValid = 2,
};

// Where a render call stands: the frames rendered before it and, from a host that plays in real
// time, the host time at which its first frame is heard (the output's latency included).
struct AudioTimeStamp {
    double mSampleTime = 0;
    std::uint64_t mHostTime = 0;
    std::uint32_t mFlags = 0;
};

enum class AURenderEventType : std::uint8_t {
    Parameter = 1,
    ParameterRamp = 2,
    MIDI = 8,
    MIDISysEx = 9,
};

union AURenderEvent;

// The fields every event starts with.
struct AURenderEventHeader {
    const AURenderEvent* next = nullptr;
    std::int64_t eventSampleTime = 0; // frame offset inside the render call
    AURenderEventType eventType = AURenderEventType::MIDI;
    std::uint8_t reserved = 0;
};

// A short MIDI message: status byte, then up to two data bytes.
struct AUMIDIEvent {
    const AURenderEvent* next = nullptr;
    std::int64_t eventSampleTime = 0;
    AURenderEventType eventType = AURenderEventType::MIDI;
    std::uint8_t reserved = 0;
    std::uint16_t length = 3;
    std::uint8_t cable = 0;
    std::array<std::uint8_t, 3> data{};
};

// One entry of the host's realtime event list, a singly linked list through `next`. Both members
// share the header's layout, so `head` can be read whatever the event is.
union AURenderEvent {
    AURenderEventHeader head{};
    AUMIDIEvent MIDI;
};

// A MIDI event ready to link into a list (hosts and tests build lists from these).
inline AURenderEvent makeMIDIEvent(std::int64_t sampleTime, std::uint8_t status, std::uint8_t data1,
                                   std::uint8_t data2) noexcept {
    AURenderEvent event{.MIDI = {}};
    event.MIDI.eventSampleTime = sampleTime;
    event.MIDI.data = {status, data1, data2};
    return event;
}

// Flags a host's transport-state block reports.
enum AUHostTransportStateFlags : std::uint32_t {
    AUHostTransportStateChanged = 1,
    AUHostTransportStateMoving = 2,
    AUHostTransportStateRecording = 4,
    AUHostTransportStateCycling = 8,
};

// The host's musical context. Every argument is an optional out-pointer: the block fills those that
// are not null and answers whether it could.
using AUHostMusicalContextBlock =
    std::function<bool(double* currentTempo, double* timeSignatureNumerator,
                       std::int64_t* timeSignatureDenominator, double* currentBeatPosition,
                       std::int64_t* sampleOffsetToNextBeat, double* currentMeasureDownbeatPosition)>;

// The host's transport. Every argument is an optional out-pointer, as above.
using AUHostTransportStateBlock =
    std::function<bool(AUHostTransportStateFlags* transportStateFlags, double* currentSamplePosition,
                       double* cycleStartBeatPosition, double* cycleEndBeatPosition)>;

// Pulls input for an effect; an instrument without input busses receives null.
using AURenderPullInputBlock = std::function<AUAudioUnitStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    std::int64_t inputBusNumber, AudioBufferList* inputData)>;

// The unit's render call as the host sees it. Runs on the host's audio thread.
using AUInternalRenderBlock = std::function<AUAudioUnitStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    std::int64_t outputBusNumber, AudioBufferList* outputData, const AURenderEvent* realtimeEventListHead,
    const AURenderPullInputBlock* pullInputBlock)>;

} // namespace q27
