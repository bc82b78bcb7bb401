#pragma once
#include "Q27AU/engine/realtime/HostPattern.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace q27 {

class PadSlot;
class TapeCore;

// What a pad face needs from a sound engine. Every view reaches the engine through this one handle,
// on the main thread.
class PadBackend {
public:
    // Told of each sixteenth-note step of the engine's clock, on the main thread, in order, with the
    // moment the step is heard in seconds of the steady clock (DeviceScreenServices::steadySeconds)
    // and the length of a step in seconds at the tempo the clock plays.
    using SixteenthHandler = std::function<void(std::int64_t step, double heardAt, double stepSeconds)>;

    virtual ~PadBackend() = default;

    // Plays the pad at velocity × the pad's volume, limited to 0...1.
    virtual void trigger(const PadSlot& pad, float velocity) = 0;
    virtual void release(int pad) = 0;
    virtual void stopAll() = 0;

    // Following the engine's clock: the staged pattern plays from its first step.
    virtual void startFollow() = 0;
    virtual void stopFollow() = 0;
    virtual const SixteenthHandler& onSixteenth() const = 0;
    virtual void setOnSixteenth(SixteenthHandler handler) = 0;
    // The pattern the clock plays: `steps` long, hits as (step, pad, level).
    virtual void stagePattern(int steps, std::span<const HostPattern::Hit> events) = 0;

    virtual void setFX(float filter, float delay, float reverb, float crush, float comp) = 0;
    virtual TapeCore& tape() = 0;
    virtual void setMasterVolume(float volume) = 0;
    virtual void setBanks(const std::vector<std::vector<PadSlot*>>& banks) = 0;
};

} // namespace q27
