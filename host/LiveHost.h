#pragma once
#include "Q27AU/device/Q27AUViewController.h"
#include "platform/au/HostClock.h"

#include <jack/transport.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace q27::host {

enum class LiveFallback {
    none,        // --headless: without a JACK server, fail
    silentClock, // the plain program: without a JACK server, run the unit on a silent clock
};

// Opens what shows the instrument once it runs; it is closed before the instrument stops.
using LiveFace = std::function<std::unique_ptr<QWidget>(Q27AUViewController& controller)>;

// Runs the instrument live until SIGINT or SIGTERM (or, with a face, until its window closes): under
// JACK as client "q27" with out_L, out_R and midi_in, its transport as the host's clock. Throws
// HostFailure when it cannot start, or when the JACK server goes away while running.
void runLive(LiveFallback fallback, const LiveFace& face = {});

// The host's clock from the JACK transport at the start of a cycle: rolling moves it; tempo and beat
// (in quarter notes) come from bar, beat and tick when the transport has them, otherwise the unit gets
// no musical context at all, as from a host without one.
void setClockFromTransport(HostClock& clock, jack_transport_state_t state,
                           const jack_position_t& position) noexcept;

} // namespace q27::host
