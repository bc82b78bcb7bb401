#include "Q27AU/engine/realtime/RenderState.h"

#include "Q27AU/engine/realtime/MidiMapping.h"
#include "platform/rt/FlushToZero.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace q27 {

namespace {

constexpr double kDefaultTempo = 120;
// Beyond this many beats a position no longer resolves a step's fraction; such a host value counts as
// absent, like a value that is not a number.
constexpr double kBeatLimit = 1e12;
// The pull toward the host's position weighs 1/2, 1/3 ... 1/50 after each jump, then stays at 1/50.
constexpr int kSteadyLock = 50;

std::int64_t firstStepAtOrAfter(double pos) noexcept {
    return static_cast<std::int64_t>(std::ceil(pos));
}

// When the call's first frame is heard, in seconds of host time.
double callHeardAt(const AudioTimeStamp* timestamp) noexcept {
    const bool stamped = timestamp && (timestamp->mFlags & kAudioTimeStampHostTimeValid);
    return hostTimeInSeconds(stamped ? timestamp->mHostTime : hostTimeNow());
}

} // namespace

bool RenderState::setSampleRate(double rate) noexcept {
    renderThread_.forget();
    if (!kernel.setRenderRate(rate)) return false;
    sampleRate_ = rate;
    return true;
}

void RenderState::setOnStep(StepHandler handler) {
    Q27_ASSERT_MAIN_THREAD();
    Q27_ASSERT_OUTSIDE_RENDER();
    onStep_.install(handler ? std::make_shared<const StepHandler>(std::move(handler)) : nullptr);
    onStep_.awaitRetired();
}

void RenderState::stageHostPattern(int steps, std::span<const HostPattern::Hit> events) {
    Q27_ASSERT_MAIN_THREAD();
    Q27_ASSERT_OUTSIDE_RENDER();
    auto next = std::make_shared<const HostPattern>(steps, events);
    std::shared_ptr<const HostPattern> replaced; // released after unlocking
    std::lock_guard guard(lock_);
    replaced = std::exchange(staged_, std::move(next));
    stagedPending_ = true;
}

void RenderState::silence(AudioBufferList* list, AUAudioFrameCount frameCount) noexcept {
    if (!list) return;
    for (std::uint32_t i = 0; i < list->count(); ++i)
        if (void* data = list->mBuffers[i].mData)
            std::memset(data, 0, std::size_t(frameCount) * sizeof(float));
}

void RenderState::fireStep(std::int64_t step) noexcept {
    if (!pattern_) return;
    const std::int64_t steps = pattern_->steps;
    const auto patternStep = static_cast<int>((step % steps + steps) % steps);
    for (const int hit : pattern_->hitsAt(patternStep))
        kernel.enqueueOnRenderThread(
            {PadSamplerKernel::Event::kTrigger, pattern_->pad[hit], pattern_->level[hit]});
}

AUAudioUnitStatus RenderState::render(AUAudioFrameCount n, AudioBufferList* outputData,
                                      const AURenderEvent* events, const AudioTimeStamp* timestamp) noexcept {
    const RenderThread::Call call(renderThread_);
    const ScopedFlushToZero flushToZero;

    enqueueMidi(events);
    const std::optional<StereoOutput> output = boundOutput(n, outputData);
    if (!output) {
        silence(outputData, n);
        return noErr;
    }
    takeStagedPattern();

    if (!following.load(std::memory_order_acquire)) {
        wasMoving_ = false;
        expected_ = kFarAway;
        kernel.render(output->left, output->right, n);
        return noErr;
    }

    const HostContext host = hostContext();
    resetClock(host.moving);
    // A call in which the transport starts or stops plays no step.
    if (host.moving != wasMoving_) {
        wasMoving_ = host.moving;
        expected_ = kFarAway;
        kernel.render(output->left, output->right, n);
        return noErr;
    }
    const double pos = startPosition(host);
    renderAcrossSteps(pos, host, *output, n, callHeardAt(timestamp));
    return noErr;
}

// MIDI: every event acts from the start of this call.
void RenderState::enqueueMidi(const AURenderEvent* events) noexcept {
    for (const AURenderEvent* event = events; event; event = event->head.next) {
        if (event->head.eventType != AURenderEventType::MIDI) continue;
        if (const auto kernelEvent = q27::kernelEvent(event->MIDI))
            kernel.enqueueOnRenderThread(*kernelEvent);
    }
}

// Outputs: buffers without storage borrow the scratch channels. None when there is nothing to render
// into; the caller then silences what storage there is.
std::optional<RenderState::StereoOutput> RenderState::boundOutput(AUAudioFrameCount n,
                                                                  AudioBufferList* outputData) noexcept {
    if (!outputData || outputData->count() < 2 || !scratch || scratch->channelCount() == 0 ||
        scratch->frameCapacity() < n)
        return std::nullopt;
    for (std::uint32_t i = 0; i < outputData->count(); ++i) {
        AudioBuffer& buffer = outputData->mBuffers[i];
        if (!buffer.mData) buffer.mData = scratch->channelData(std::min(i, scratch->channelCount() - 1));
        buffer.mDataByteSize = n * sizeof(float);
    }
    auto* left = static_cast<float*>(outputData->mBuffers[0].mData);
    auto* right = static_cast<float*>(outputData->mBuffers[1].mData);
    if (!left || !right) return std::nullopt;
    return StereoOutput{left, right};
}

// Staged pattern: an exchange, so the render thread never releases a pattern.
void RenderState::takeStagedPattern() noexcept {
    if (!lock_.try_lock()) return;
    if (stagedPending_) {
        pattern_.swap(staged_);
        stagedPending_ = false;
    }
    lock_.unlock();
}

// Host context: values that are absent or not numbers fall back to 120 BPM and beat 0.
RenderState::HostContext RenderState::hostContext() const noexcept {
    double tempo = kDefaultTempo;
    double beat = 0;
    bool moving = false;
    if (transportState) {
        AUHostTransportStateFlags flags{};
        moving = transportState(&flags, nullptr, nullptr, nullptr) && (flags & AUHostTransportStateMoving);
    }
    if (musicalContext) musicalContext(&tempo, nullptr, nullptr, &beat, nullptr, nullptr);
    if (!std::isfinite(tempo)) tempo = kDefaultTempo;
    if (!(std::abs(beat) <= kBeatLimit)) beat = 0;
    tempo = std::clamp(tempo, 20.0, 400.0);
    return {sampleRate_ * 15 / tempo, beat, moving};
}

// Resets. A restart also forgets the last announced step, so the new run's first step is announced.
void RenderState::resetClock(bool moving) noexcept {
    if (restart.exchange(false, std::memory_order_acq_rel)) {
        expected_ = kFarAway;
        freeStep_ = 0;
        announced_ = kNoStep;
    } else if (wasMoving_ && !moving) {
        expected_ = kFarAway;
        freeStep_ = 0;
    }
}

// Position at the start of the call: the host's, after a jump; otherwise the prediction, pulled toward
// the host's while it moves. Steps the start passes over are fired here.
double RenderState::startPosition(const HostContext& host) noexcept {
    const double target = host.moving ? host.beat * 4 : freeStep_;
    double pos;
    if (std::abs(target - expected_) > 0.5) {
        locked_ = 0;
        pos = target;
        lastFired_ = firstStepAtOrAfter(pos) - 1;
        const double fraction = pos - std::floor(pos);
        // Landing just past a step still plays it, from frame 0, without announcing it.
        if (host.moving && fraction > 0 && fraction < 0.3)
            fireStep(static_cast<std::int64_t>(std::floor(pos)));
    } else {
        if (host.moving) {
            locked_ = std::min(locked_ + 1, kSteadyLock);
            const double weight = locked_ < kSteadyLock ? 1.0 / (locked_ + 1) : 0.02;
            pos = expected_ + (target - expected_) * weight;
        } else {
            pos = freeStep_;
        }
        // A step that the pull carried the start past plays from frame 0 (not announced).
        for (std::int64_t step = std::max(lastFired_ + 1, firstStepAtOrAfter(expected_));
             step < firstStepAtOrAfter(pos); ++step) {
            fireStep(step);
            lastFired_ = step;
        }
    }
    return pos;
}

// Walk the step boundaries inside this buffer, rendering up to each one before firing it. Each step is
// announced with the moment its frame is heard and the step's length: the face measures live hits from
// the one in units of the other.
void RenderState::renderAcrossSteps(double pos, const HostContext& host, const StereoOutput& output,
                                    AUAudioFrameCount n, double heardAt) noexcept {
    const auto onStep = onStep_.read();
    const double stepSeconds = host.framesPerStep / sampleRate_;
    const double end = pos + n / host.framesPerStep;
    AUAudioFrameCount rendered = 0;
    for (std::int64_t step = firstStepAtOrAfter(pos); static_cast<double>(step) < end; ++step) {
        const double offset = std::trunc((static_cast<double>(step) - pos) * host.framesPerStep);
        const auto frame = static_cast<AUAudioFrameCount>(std::clamp(offset, double(rendered), double(n)));
        if (frame > rendered) {
            kernel.render(output.left + rendered, output.right + rendered, frame - rendered);
            rendered = frame;
        }
        // A pull back across a step already played does not play it twice.
        if (step > lastFired_) {
            fireStep(step);
            lastFired_ = step;
        }
        if (step != announced_) {
            announced_ = step;
            if (onStep) (*onStep)({step, heardAt + frame / sampleRate_, stepSeconds});
        }
    }

    expected_ = end;
    if (!host.moving) freeStep_ = end;
    wasMoving_ = host.moving;
    if (rendered < n) kernel.render(output.left + rendered, output.right + rendered, n - rendered);
}

} // namespace q27
