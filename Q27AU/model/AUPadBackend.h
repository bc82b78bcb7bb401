#pragma once
#include "Q27AU/model/PadBackend.h"

#include <memory>

namespace q27 {

class Q27AudioUnit;

// The face's handle on the audio unit. Holds the unit weakly: once the unit is gone every operation
// does nothing, the sixteenth handler is only stored and the tape is still handed out. The tape is
// its owner's (the view controller's idle tape): nothing in this program writes to it.
//
// Steps leave the render thread, each with the moment it is heard, through a lock-free ring that the
// main scheduler drains while the unit follows its clock, so the handler runs on the main thread and
// the render thread allocates nothing for it. Its operations run on the main thread, which debug
// builds assert.
class AUPadBackend final : public PadBackend {
public:
    AUPadBackend(std::weak_ptr<Q27AudioUnit> au, TapeCore& tape);
    ~AUPadBackend() override;
    AUPadBackend(const AUPadBackend&) = delete;
    AUPadBackend& operator=(const AUPadBackend&) = delete;

    void trigger(const PadSlot& pad, float velocity) override;
    void release(int pad) override;
    void stopAll() override;

    // Sets the clock's restart, then following, so the first call that follows starts from step 0.
    void startFollow() override;
    // Leaves restart as it is.
    void stopFollow() override;
    const SixteenthHandler& onSixteenth() const override;
    void setOnSixteenth(SixteenthHandler handler) override;
    void stagePattern(int steps, std::span<const HostPattern::Hit> events) override;

    // Effects, master volume and banks have no effect on this engine: FX goes to the unit's onFX hook,
    // which the unit leaves unset.
    void setFX(float filter, float delay, float reverb, float crush, float comp) override;
    TapeCore& tape() override { return tape_; }
    void setMasterVolume(float) override {}
    void setBanks(const std::vector<std::vector<PadSlot*>>&) override {}

private:
    struct StepRelay;
    void startDraining();
    static void drainLater(std::weak_ptr<StepRelay> relay, std::weak_ptr<Q27AudioUnit> au);

    std::weak_ptr<Q27AudioUnit> au_;
    TapeCore& tape_;
    std::shared_ptr<StepRelay> relay_;
};

} // namespace q27
