#pragma once
#include "Q27AU/engine/realtime/HostPattern.h"
#include "Q27AU/engine/realtime/PadSamplerKernel.h"
#include "platform/au/AURenderTypes.h"
#include "platform/rt/RealtimeHandoff.h"
#include "platform/rt/RenderThread.h"
#include "platform/rt/UnfairLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>

namespace q27 {

// Everything the unit's render block needs: the kernel, the host's blocks, the staged pattern and
// a sixteenth-note step clock that is phase-locked to the host's beat while its transport moves and
// runs free at the host's tempo while it stands. The render block captures this object, not the unit.
class RenderState {
public:
    // A step as the clock announces it: its number, the moment its first frame is heard, in seconds
    // of host time (the steady clock the face reads), and how long a step lasts at the rate and tempo
    // the clock ran at, in seconds: the sixteenth that plays, whatever tempo the face shows.
    struct StepAnnouncement {
        std::int64_t step;
        double heardAt;
        double stepSeconds;
    };
    // Called on the render thread with each new step: must neither block nor allocate.
    using StepHandler = std::function<void(StepAnnouncement)>;

    PadSamplerKernel kernel;

    // Written only while render resources are allocated or released, never during a render call.
    std::optional<AudioPCMBuffer> scratch; // storage for output buffers that arrive without any
    AUHostMusicalContextBlock musicalContext;
    AUHostTransportStateBlock transportState;
    // The output rate, for the clock and the kernel (which it resets). Only while no render call runs;
    // the next may come from another thread. A rate that is not a positive number is refused (false)
    // and the previous rate kept.
    bool setSampleRate(double rate) noexcept;
    double sampleRate() const noexcept { return sampleRate_; }

    // Written by the main thread, read once per render call. Starting sets `restart`, then `following`.
    std::atomic<bool> following{false};
    std::atomic<bool> restart{false};

    // Main thread. Returns once the render thread can no longer call the replaced handler (at most
    // one render call later), which is then freed here, never on the render thread.
    void setOnStep(StepHandler handler);

    // Main thread. Builds the pattern and hands it over under the state lock; the render thread takes it
    // over at its next call that finds the lock free. The pattern it parks is released by the next stage.
    void stageHostPattern(int steps, std::span<const HostPattern::Hit> events);
    // Guards the staged pattern: the face holds it for one exchange, the render thread only tries it.
    UnfairLock& stagedLock() noexcept { return lock_; }

    // The render block's body, on the render thread; realtime-safe. Its MIDI and pattern hits reach the
    // kernel without a lock. The call's first frame is heard at the time stamp's host time; without
    // one (none given, or an offline host's), when the call runs. Always answers noErr.
    AUAudioUnitStatus render(AUAudioFrameCount frameCount, AudioBufferList* outputData,
                             const AURenderEvent* events, const AudioTimeStamp* timestamp) noexcept;

    // Writes frameCount floats of zeros into every buffer that has storage; byte sizes stay as they are.
    static void silence(AudioBufferList* list, AUAudioFrameCount frameCount) noexcept;

private:
    static constexpr double kFarAway = -1'000'000; // a clock position no host is near: forces a jump
    static constexpr std::int64_t kNoStep = std::numeric_limits<std::int64_t>::min();

    struct StereoOutput {
        float* left;
        float* right;
    };
    // What the host says at the start of a call, made safe to use.
    struct HostContext {
        double framesPerStep;
        double beat;
        bool moving;
    };

    // The phases of a render call, in order.
    void enqueueMidi(const AURenderEvent* events) noexcept;
    std::optional<StereoOutput> boundOutput(AUAudioFrameCount n, AudioBufferList* outputData) noexcept;
    void takeStagedPattern() noexcept;
    HostContext hostContext() const noexcept;
    void resetClock(bool moving) noexcept;
    double startPosition(const HostContext& host) noexcept;
    void renderAcrossSteps(double pos, const HostContext& host, const StereoOutput& output,
                           AUAudioFrameCount n, double heardAt) noexcept;
    void fireStep(std::int64_t step) noexcept;

    double sampleRate_ = 48000;
    RealtimeHandoff<StepHandler> onStep_;
    RenderThread renderThread_;

    // The clock; render thread only.
    bool wasMoving_ = false;
    double expected_ = -1;             // position predicted for the start of the next call
    double freeStep_ = 0;              // free-running position while the host stands
    std::int64_t announced_ = kNoStep; // last step handed to the step handler
    std::int64_t lastFired_ = kNoStep; // last step whose hits were fired in this run
    int locked_ = 0;                   // calls pulled toward the host since the last jump (capped)
    std::shared_ptr<const HostPattern> pattern_;

    UnfairLock lock_;
    std::shared_ptr<const HostPattern> staged_; // guarded by lock_
    bool stagedPending_ = false;                // guarded by lock_
};

} // namespace q27
