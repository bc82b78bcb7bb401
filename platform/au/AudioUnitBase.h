#pragma once
// A small audio-unit base of our own: what an audio host sees of an instrument (its component
// description, busses and formats, frame limit, host blocks, presets, tail time and render block) and
// the order in which it drives it: create, set formats and blocks, allocate, render, deallocate.
// Plain C++, no Qt, so it can sit next to the realtime core.
#include "platform/au/AURenderTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q27 {

// Status codes a unit answers with (the values hosts know from the platform).
constexpr AUAudioUnitStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr AUAudioUnitStatus kAudioUnitErr_Uninitialized = -10867;
constexpr AUAudioUnitStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr AUAudioUnitStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr AUAudioUnitStatus kAudioUnitErr_FailedInitialization = -10875;

// A four-character code such as 'aumu', packed big-endian as hosts expect.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) noexcept {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

// Identifies a unit to a host.
struct AudioComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;

    bool operator==(const AudioComponentDescription&) const = default;
};

// A named setting the host can offer and choose.
struct AUAudioUnitPreset {
    std::int64_t number = 0;
    std::string name;

    bool operator==(const AUAudioUnitPreset&) const = default;
};

// A unit made by a factory, or the status that says why there is none.
template <class Unit> struct CreatedUnit {
    std::shared_ptr<Unit> unit;
    AUAudioUnitStatus status = noErr;
};

class AudioUnitBase;

// One bus of a unit. Its format is deinterleaved 32-bit float; the host may change it while the
// unit's render resources are not allocated.
class AUAudioUnitBus {
public:
    struct Format {
        double sampleRate = 48000;
        std::uint32_t channelCount = 2;
        bool deinterleavedFloat32 = true; // one float buffer per channel; nothing else is supported

        bool operator==(const Format&) const = default;
    };

    const Format& format() const noexcept { return format_; }
    // Refused with kAudioUnitErr_CannotDoInCurrentContext while render resources are allocated, and
    // with kAudioUnitErr_FormatNotSupported for a rate that is not a positive number, a channel count
    // the bus does not support, or a layout other than deinterleaved float.
    AUAudioUnitStatus setFormat(const Format& format);

private:
    friend class AudioUnitBase;
    AUAudioUnitBus(const AudioUnitBase& owner, Format format, std::vector<std::uint32_t> channelCounts)
        : owner_(owner), format_(format), channelCounts_(std::move(channelCounts)) {}
    bool accepts(const Format& format) const;

    const AudioUnitBase& owner_;
    Format format_;
    std::vector<std::uint32_t> channelCounts_;
};

// The busses of one direction, in order; only the unit adds to it.
class AUAudioUnitBusArray {
public:
    std::size_t count() const noexcept { return busses_.size(); }
    AUAudioUnitBus& operator[](std::size_t index) { return *busses_.at(index); }
    const AUAudioUnitBus& operator[](std::size_t index) const { return *busses_.at(index); }

private:
    friend class AudioUnitBase;
    std::vector<std::unique_ptr<AUAudioUnitBus>> busses_;
};

// The base of an instrument unit. Everything but the render block is called on the host's thread, never
// from inside a render call.
class AudioUnitBase {
public:
    explicit AudioUnitBase(const AudioComponentDescription& description);
    virtual ~AudioUnitBase() = default;
    AudioUnitBase(const AudioUnitBase&) = delete;
    AudioUnitBase& operator=(const AudioUnitBase&) = delete;

    const AudioComponentDescription& componentDescription() const noexcept { return description_; }

    AUAudioUnitBusArray& outputBusses() noexcept { return outputBusses_; }

    // The most frames one render call may ask for. Refused (kAudioUnitErr_CannotDoInCurrentContext)
    // while render resources are allocated.
    AUAudioFrameCount maximumFramesToRender() const noexcept { return maximumFrames_.load(); }
    AUAudioUnitStatus setMaximumFramesToRender(AUAudioFrameCount frames);

    // The host's clock. Set before allocation; the unit takes them over when it allocates.
    const AUHostMusicalContextBlock& musicalContextBlock() const noexcept { return musicalContext_; }
    void setMusicalContextBlock(AUHostMusicalContextBlock block) { musicalContext_ = std::move(block); }
    const AUHostTransportStateBlock& transportStateBlock() const noexcept { return transportState_; }
    void setTransportStateBlock(AUHostTransportStateBlock block) { transportState_ = std::move(block); }

    bool renderResourcesAllocated() const noexcept { return allocated_.load(); }
    // Closes the render block (waiting for a call in flight to return), runs the unit's preparation and
    // opens the block again only once that succeeded, so a render call never meets a unit half prepared.
    // Allocating again while allocated redoes the preparation. A preparation that fails is released
    // again and its status answered; the unit then stays unallocated.
    AUAudioUnitStatus allocateRenderResources();
    // Closes the render block, waits for a render call in flight to return, then runs the unit's release:
    // nothing a render call uses goes away under it.
    void deallocateRenderResources();

    // Presets the host can offer; none unless the unit has some.
    virtual std::vector<AUAudioUnitPreset> factoryPresets() const { return {}; }
    virtual std::optional<AUAudioUnitPreset> currentPreset() const { return currentPreset_; }
    virtual void setCurrentPreset(std::optional<AUAudioUnitPreset> preset) {
        currentPreset_ = std::move(preset);
    }

    // Seconds of sound the unit may still make after its last input.
    virtual double tailTime() const { return 0; }

    // The unit's own render call. Called once, by renderBlock().
    virtual AUInternalRenderBlock internalRenderBlock() = 0;

    // What the host calls on its audio thread: the internal block, behind the host-side checks.
    // Answers kAudioUnitErr_Uninitialized while render resources are not allocated and
    // kAudioUnitErr_TooManyFramesToProcess above maximumFramesToRender, leaving the buffers untouched.
    // Fetch it on the host thread (the first call builds it); calling it allocates nothing.
    const AUInternalRenderBlock& renderBlock();

protected:
    // The unit's own preparation and release. They run while no render call runs or can start.
    virtual AUAudioUnitStatus prepareRenderResources() { return noErr; }
    virtual void releaseRenderResources() {}

    // For the unit's constructor. Fails with kAudioUnitErr_FormatNotSupported when the bus would not
    // accept its own format.
    AUAudioUnitStatus addOutputBus(AUAudioUnitBus::Format format, std::vector<std::uint32_t> channelCounts);

private:
    // Turns every new render call away and returns once none is in flight.
    void closeRenderBlock() noexcept;

    AudioComponentDescription description_;
    AUAudioUnitBusArray outputBusses_;
    std::atomic<AUAudioFrameCount> maximumFrames_{512};
    std::atomic<bool> allocated_{false}; // render calls are let through; set last, cleared first
    std::atomic<int> rendersInFlight_{0};
    AUHostMusicalContextBlock musicalContext_;
    AUHostTransportStateBlock transportState_;
    std::optional<AUAudioUnitPreset> currentPreset_;
    std::optional<AUInternalRenderBlock> renderBlock_;
};

} // namespace q27
