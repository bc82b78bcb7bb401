#pragma once
#include "Q27AU/engine/Q27AudioUnit.h"
#include "platform/au/AudioUnitBase.h"

#include <memory>

namespace q27 {

// The instrument's entry point and unit factory: what the host program constructs first and asks
// for the unit.
class Q27AUViewController {
public:
    // The instrument as hosts find it: a music device of the product's own codes.
    static constexpr AudioComponentDescription componentDescription{
        .componentType = fourCharCode("aumu"),
        .componentSubType = fourCharCode("q27p"),
        .componentManufacturer = fourCharCode("Q27x"),
    };

    // Creates a unit (its creation error, if any, is passed on) and keeps it as audioUnit().
    CreatedUnit<Q27AudioUnit> createAudioUnit(const AudioComponentDescription& description);

    // The unit this controller created last; none before the first creation.
    const std::shared_ptr<Q27AudioUnit>& audioUnit() const noexcept { return audioUnit_; }

private:
    std::shared_ptr<Q27AudioUnit> audioUnit_;
};

} // namespace q27
