/*
 * Guards a unit's settings and gates its render calls with one flag and one counter. Format and
 * frame-limit changes are turned away while the flag is set, so both hold still while calls are
 * let through. Allocation closes the gate, waits for the counter to fall to zero, prepares, and
 * opens the gate last.
 */
#include "platform/au/AudioUnitBase.h"

#include "platform/rt/RenderThread.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace q27 {

bool AUAudioUnitBus::accepts(const Format& format) const {
    // An infinite rate would pass the comparison with zero, hence the separate finiteness test.
    return std::isfinite(format.sampleRate) && format.sampleRate > 0 && format.deinterleavedFloat32 &&
           std::ranges::find(channelCounts_, format.channelCount) != channelCounts_.end();
}

AUAudioUnitStatus AUAudioUnitBus::setFormat(const Format& format) {
    if (owner_.renderResourcesAllocated()) return kAudioUnitErr_CannotDoInCurrentContext;
    if (!accepts(format)) return kAudioUnitErr_FormatNotSupported;
    format_ = format;
    return noErr;
}

AudioUnitBase::AudioUnitBase(const AudioComponentDescription& description) : description_(description) {}

AUAudioUnitStatus AudioUnitBase::addOutputBus(AUAudioUnitBus::Format format,
                                              std::vector<std::uint32_t> channelCounts) {
    // The bus constructor is private to this friend class, so std::make_unique could not call it.
    std::unique_ptr<AUAudioUnitBus> bus(new AUAudioUnitBus(*this, format, std::move(channelCounts)));
    if (!bus->accepts(format)) return kAudioUnitErr_FormatNotSupported;
    outputBusses_.busses_.push_back(std::move(bus));
    return noErr;
}

AUAudioUnitStatus AudioUnitBase::setMaximumFramesToRender(AUAudioFrameCount frames) {
    if (renderResourcesAllocated()) return kAudioUnitErr_CannotDoInCurrentContext;
    maximumFrames_.store(frames);
    return noErr;
}

AUAudioUnitStatus AudioUnitBase::allocateRenderResources() {
    closeRenderBlock();
    // An override's release must cope with a preparation that stopped halfway, and its preparation
    // with resources left from an earlier allocation, since none are released first.
    if (const AUAudioUnitStatus status = prepareRenderResources(); status != noErr) {
        releaseRenderResources();
        return status;
    }
    allocated_.store(true, std::memory_order_seq_cst);
    return noErr;
}

void AudioUnitBase::deallocateRenderResources() {
    closeRenderBlock();
    releaseRenderResources();
}

// Against the render block's count-then-check: either the call sees the flag cleared and turns back,
// or this sees the call counted and waits for it. The count's release on return makes everything the
// call did happen before what the unit does next.
void AudioUnitBase::closeRenderBlock() noexcept {
    Q27_ASSERT_OUTSIDE_RENDER(); // the wait below would never end
    // Cleared before the count is read; the other way round, a call could slip in after a count of
    // zero.
    allocated_.store(false, std::memory_order_seq_cst);
    while (rendersInFlight_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

const AUInternalRenderBlock& AudioUnitBase::renderBlock() {
    // Built on first use because internalRenderBlock() is virtual and cannot be reached from the
    // base constructor.
    if (!renderBlock_) {
        renderBlock_ = [this, internal = internalRenderBlock()](
                           AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                           AUAudioFrameCount frameCount, std::int64_t outputBusNumber,
                           AudioBufferList* outputData, const AURenderEvent* events,
                           const AURenderPullInputBlock* pullInput) {
            // The destructor uncounts the call on every way out, after the internal block has
            // finished.
            struct InFlight {
                std::atomic<int>& count;
                explicit InFlight(std::atomic<int>& c) noexcept : count(c) {
                    count.fetch_add(1, std::memory_order_seq_cst);
                }
                ~InFlight() { count.fetch_sub(1, std::memory_order_release); }
            } inFlight(rendersInFlight_);
            if (!allocated_.load(std::memory_order_seq_cst)) return kAudioUnitErr_Uninitialized;
            // Relaxed is enough: the limit changes only while the flag is cleared, and reading the
            // flag as set makes that change visible. With a limit of 512, 512 frames pass and 513
            // are refused.
            if (frameCount > maximumFrames_.load(std::memory_order_relaxed))
                return kAudioUnitErr_TooManyFramesToProcess;
            return internal(actionFlags, timestamp, frameCount, outputBusNumber, outputData, events,
                            pullInput);
        };
    }
    return *renderBlock_;
}

} // namespace q27
