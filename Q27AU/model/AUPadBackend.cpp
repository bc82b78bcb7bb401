#include "Q27AU/model/AUPadBackend.h"

#include "Q27AU/engine/Q27AudioUnit.h"
#include "Q27AU/model/PadSlot.h"
#include "platform/Dispatch.h"
#include "platform/rt/RenderThread.h"
#include "platform/rt/SpscRing.h"

#include <algorithm>

namespace q27 {

namespace {
// How often the main thread collects steps while the unit follows: well inside a sixteenth at the
// fastest tempo (37.5 ms at 400 BPM).
constexpr double kDrainSeconds = 0.005;
} // namespace

struct AUPadBackend::StepRelay {
    SpscRing<RenderState::StepAnnouncement, 256> steps; // the render thread pushes, the main thread pops
    SixteenthHandler handler;                           // main thread
    bool draining = false;                              // main thread: a drain is scheduled
};

AUPadBackend::AUPadBackend(std::weak_ptr<Q27AudioUnit> au, TapeCore& tape)
    : au_(std::move(au)), tape_(tape), relay_(std::make_shared<StepRelay>()) {}

AUPadBackend::~AUPadBackend() {
    relay_->handler = nullptr; // a drain still scheduled finds nothing to call
    if (const auto unit = au_.lock()) unit->state().setOnStep(nullptr);
}

void AUPadBackend::trigger(const PadSlot& pad, float velocity) {
    Q27_ASSERT_MAIN_THREAD();
    const auto unit = au_.lock();
    if (!unit) return;
    const float product = velocity * pad.volume();
    const float level = product > 0 ? std::min(product, 1.0f) : 0.0f; // not a number counts as 0
    unit->state().kernel.enqueue(
        {PadSamplerKernel::Event::kTrigger, static_cast<std::int32_t>(pad.padIndex()), level});
}

void AUPadBackend::release(int pad) {
    Q27_ASSERT_MAIN_THREAD();
    if (const auto unit = au_.lock())
        unit->state().kernel.enqueue({PadSamplerKernel::Event::kRelease, pad, 0});
}

void AUPadBackend::stopAll() {
    Q27_ASSERT_MAIN_THREAD();
    if (const auto unit = au_.lock()) unit->state().kernel.enqueue({PadSamplerKernel::Event::kStopAll, 0, 0});
}

void AUPadBackend::startFollow() {
    Q27_ASSERT_MAIN_THREAD();
    const auto unit = au_.lock();
    if (!unit) return;
    if (unit->onFollow) unit->onFollow(true);
    unit->state().restart.store(true);
    unit->state().following.store(true);
    startDraining();
}

void AUPadBackend::stopFollow() {
    Q27_ASSERT_MAIN_THREAD();
    const auto unit = au_.lock();
    if (!unit) return;
    if (unit->onFollow) unit->onFollow(false);
    unit->state().following.store(false);
}

const PadBackend::SixteenthHandler& AUPadBackend::onSixteenth() const {
    return relay_->handler;
}

void AUPadBackend::setOnSixteenth(SixteenthHandler handler) {
    Q27_ASSERT_MAIN_THREAD();
    relay_->handler = std::move(handler);
    const auto unit = au_.lock();
    if (!unit) return;
    if (!relay_->handler) {
        unit->state().setOnStep(nullptr);
        return;
    }
    unit->state().setOnStep(
        [relay = relay_](RenderState::StepAnnouncement step) { relay->steps.push(step); });
    startDraining();
}

void AUPadBackend::stagePattern(int steps, std::span<const HostPattern::Hit> events) {
    Q27_ASSERT_MAIN_THREAD();
    if (const auto unit = au_.lock()) unit->stageHostPattern(steps, events);
}

void AUPadBackend::setFX(float filter, float delay, float reverb, float crush, float comp) {
    Q27_ASSERT_MAIN_THREAD();
    const auto unit = au_.lock();
    if (unit && unit->onFX) unit->onFX(filter, delay, reverb, crush, comp);
}

void AUPadBackend::startDraining() {
    if (relay_->draining) return;
    relay_->draining = true;
    drainLater(relay_, au_);
}

// Hands the steps waiting in the ring to the handler, and keeps doing so while the unit follows (and
// once more after a drain that found steps, for those of the last call before following stopped).
void AUPadBackend::drainLater(std::weak_ptr<StepRelay> relay, std::weak_ptr<Q27AudioUnit> au) {
    afterOnMain(kDrainSeconds, [relay = std::move(relay), au = std::move(au)]() mutable {
        const auto held = relay.lock();
        if (!held) return;
        bool found = false;
        while (const auto step = held->steps.pop()) {
            found = true;
            // A copy: the handler may replace itself.
            if (const SixteenthHandler handler = held->handler)
                handler(step->step, step->heardAt, step->stepSeconds);
        }
        const auto unit = au.lock();
        if (held->handler && unit && (found || unit->state().following.load())) {
            drainLater(std::move(relay), std::move(au));
            return;
        }
        held->draining = false;
    });
}

} // namespace q27
