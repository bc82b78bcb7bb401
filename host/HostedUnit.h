#pragma once
#include "Q27AU/engine/Q27AudioUnit.h"
#include "platform/au/HostClock.h"

#include <QString>

#include <memory>

namespace q27::host {

// The instrument as this program hosts it: the unit as the view controller makes it, which gets the
// rate, the largest render call and the clock's blocks before its render resources are allocated.
// No view is made here: a window's view controller adopts the unit (so render and --headless need
// nothing of Qt Gui). Everything here runs on the host's (main) thread; throws HostFailure when the
// unit refuses.
class HostedUnit {
public:
    HostedUnit(double sampleRate, AUAudioFrameCount maximumFrames, HostClock& clock);
    ~HostedUnit(); // releases the render resources
    HostedUnit(const HostedUnit&) = delete;
    HostedUnit& operator=(const HostedUnit&) = delete;

    void allocate();
    // Follows a new rate or largest call: the render resources are released, the bus and the limit
    // set, and the resources allocated again. No render call may run meanwhile.
    void reformat(double sampleRate, AUAudioFrameCount maximumFrames);

    // The unit and its host-side render block.
    Q27AudioUnit& unit() { return *unit_; }
    // The unit as a view controller adopts it for the instrument's face.
    const std::shared_ptr<Q27AudioUnit>& sharedUnit() const { return unit_; }
    const AUInternalRenderBlock& renderBlock() { return unit_->renderBlock(); }

private:
    void setFormat(double sampleRate, AUAudioFrameCount maximumFrames);

    std::shared_ptr<Q27AudioUnit> unit_;
};

} // namespace q27::host
