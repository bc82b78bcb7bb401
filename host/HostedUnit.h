#pragma once
#include "Q27AU/device/Q27AUViewController.h"
#include "Q27AU/engine/Q27AudioUnit.h"
#include "platform/au/HostClock.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace q27::host {

// The instrument as this program hosts it: the view controller, asked for the unit, which gets the
// rate, the largest render call and the clock's blocks before its render resources are allocated.
// Everything here runs on the host's (main) thread; throws HostFailure when the unit refuses.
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
    // The controller that made the unit; its view is the instrument's face.
    Q27AUViewController& controller() { return controller_; }
    const AUInternalRenderBlock& renderBlock() { return unit_->renderBlock(); }

    // The table installed since this object was made, waiting up to `timeout` for one; null if none came.
    std::shared_ptr<const PadTable> waitForInstall(std::chrono::milliseconds timeout);

private:
    void setFormat(double sampleRate, AUAudioFrameCount maximumFrames);

    // Filled by the unit's load or mirror thread, waited for here.
    struct Installed {
        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<const PadTable> table;
    };

    Q27AUViewController controller_;
    std::shared_ptr<Q27AudioUnit> unit_;
    std::shared_ptr<Installed> installed_ = std::make_shared<Installed>();
};

} // namespace q27::host
