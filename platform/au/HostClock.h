#pragma once
#include "platform/au/AURenderTypes.h"

namespace q27 {

// A host's side of the unit's musical-context and transport-state blocks: what the offline renderer
// scripts, what the JACK transport reports, what a plug-in host's position messages say. Written and
// read on the render thread only (the blocks are called from inside the render call).
struct HostClock {
    double tempo = 120;            // quarter notes a minute
    double beat = 0;               // quarter-note position at the start of the coming render call
    bool moving = false;           // the transport rolls
    bool hasMusicalContext = true; // false: the block writes nothing, as a host without one

    // The beat moves on with the frames rendered while the transport rolls.
    void advance(AUAudioFrameCount frames, double sampleRate) noexcept {
        if (moving) beat += frames * tempo / (60 * sampleRate);
    }

    // Blocks for the unit; they read this clock, which must outlive the unit's render resources.
    AUHostMusicalContextBlock musicalContextBlock() {
        return [this](double* currentTempo, double*, std::int64_t*, double* currentBeatPosition,
                      std::int64_t*, double*) {
            if (!hasMusicalContext) return false;
            if (currentTempo) *currentTempo = tempo;
            if (currentBeatPosition) *currentBeatPosition = beat;
            return true;
        };
    }
    AUHostTransportStateBlock transportStateBlock() {
        return [this](AUHostTransportStateFlags* flags, double*, double*, double*) {
            if (flags) *flags = moving ? AUHostTransportStateMoving : AUHostTransportStateFlags{};
            return true;
        };
    }
};

} // namespace q27
