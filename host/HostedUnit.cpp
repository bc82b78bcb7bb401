#include "host/HostedUnit.h"

#include "host/HostFailure.h"

#include <string>

namespace q27::host {

HostedUnit::HostedUnit(double sampleRate, AUAudioFrameCount maximumFrames, HostClock& clock) {
    CreatedUnit<Q27AudioUnit> created =
        controller_.createAudioUnit(Q27AUViewController::componentDescription);
    if (!created.unit)
        throw HostFailure("the instrument could not be created (status " + std::to_string(created.status) +
                          ")");
    unit_ = std::move(created.unit);

    // Before anything can load a kit, so no install goes unseen.
    unit_->setOnTableChanged([installed = installed_](std::shared_ptr<const PadTable> table) {
        {
            std::lock_guard lock(installed->mutex);
            installed->table = std::move(table);
        }
        installed->changed.notify_all();
    });

    AUAudioUnitBus::Format format = unit_->outputBusses()[0].format();
    format.sampleRate = sampleRate;
    if (const AUAudioUnitStatus status = unit_->outputBusses()[0].setFormat(format); status != noErr)
        throw HostFailure("the instrument refuses the sample rate " + std::to_string(sampleRate) +
                          " Hz (status " + std::to_string(status) + ")");
    if (const AUAudioUnitStatus status = unit_->setMaximumFramesToRender(maximumFrames); status != noErr)
        throw HostFailure("the instrument refuses " + std::to_string(maximumFrames) +
                          " frames a call (status " + std::to_string(status) + ")");
    unit_->setMusicalContextBlock(clock.musicalContextBlock());
    unit_->setTransportStateBlock(clock.transportStateBlock());
    unit_->renderBlock(); // built here, on the host's thread, never on the render thread
}

HostedUnit::~HostedUnit() {
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
    unit_->setOnTableChanged(nullptr);
}

void HostedUnit::allocate() {
    if (const AUAudioUnitStatus status = unit_->allocateRenderResources(); status != noErr)
        throw HostFailure("the instrument could not allocate its render resources (status " +
                          std::to_string(status) + ")");
}

std::shared_ptr<const PadTable> HostedUnit::waitForInstall(std::chrono::milliseconds timeout) {
    std::unique_lock lock(installed_->mutex);
    installed_->changed.wait_for(lock, timeout, [&] { return installed_->table != nullptr; });
    return installed_->table;
}

} // namespace q27::host
