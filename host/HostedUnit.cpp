/*
 * Creates the instrument and takes it through the order hosting needs: format, clock blocks, then
 * render resources. Construction leaves it unallocated, so allocate() must follow before
 * rendering; reformat() later repeats the cycle for a new format. A refused creation, format or
 * allocation becomes a HostFailure carrying the status.
 */
#include "host/HostedUnit.h"

#include "host/HostFailure.h"

namespace q27::host {

HostedUnit::HostedUnit(double sampleRate, AUAudioFrameCount maximumFrames, HostClock& clock) {
    CreatedUnit<Q27AudioUnit> created = Q27AudioUnit::create(Q27AudioUnit::componentDescription);
    if (!created.unit)
        throw HostFailure(
            QStringLiteral("the instrument could not be created (status %1)").arg(created.status));
    unit_ = std::move(created.unit);
    setFormat(sampleRate, maximumFrames);
    unit_->setMusicalContextBlock(clock.musicalContextBlock());
    unit_->setTransportStateBlock(clock.transportStateBlock());
    unit_->renderBlock(); // built here, on the host's thread, never on the render thread
}

// The check covers a unit never allocated, and one whose reformat() threw after releasing its
// resources.
HostedUnit::~HostedUnit() {
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

void HostedUnit::allocate() {
    if (const AUAudioUnitStatus status = unit_->allocateRenderResources(); status != noErr)
        throw HostFailure(
            QStringLiteral("the instrument could not allocate its render resources (status %1)").arg(status));
}

// Also works on a unit not yet allocated. If the new format is refused, the exception leaves the
// unit without render resources.
void HostedUnit::reformat(double sampleRate, AUAudioFrameCount maximumFrames) {
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
    setFormat(sampleRate, maximumFrames);
    allocate();
}

void HostedUnit::setFormat(double sampleRate, AUAudioFrameCount maximumFrames) {
    // Starts from the bus's present format, so only the rate changes.
    AUAudioUnitBus::Format format = unit_->outputBusses()[0].format();
    format.sampleRate = sampleRate;
    if (const AUAudioUnitStatus status = unit_->outputBusses()[0].setFormat(format); status != noErr)
        throw HostFailure(QStringLiteral("the instrument refuses the sample rate %1 Hz (status %2)")
                              .arg(sampleRate)
                              .arg(status));
    if (const AUAudioUnitStatus status = unit_->setMaximumFramesToRender(maximumFrames); status != noErr)
        throw HostFailure(QStringLiteral("the instrument refuses %1 frames a call (status %2)")
                              .arg(maximumFrames)
                              .arg(status));
}

} // namespace q27::host
