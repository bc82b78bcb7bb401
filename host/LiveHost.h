#pragma once
#include "Q27AU/engine/Q27AudioUnit.h"
#include "host/CommandLine.h"
#include "platform/au/HostClock.h"

#include <jack/transport.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace q27::host {

enum class LiveFallback {
    none,        // --headless: without a JACK server, fail
    silentClock, // the plain program: without a JACK server, run the unit on a silent clock
};

// Opens what shows the running unit; it is closed before the instrument stops.
using LiveFace = std::function<std::unique_ptr<QObject>(const std::shared_ptr<Q27AudioUnit>& unit)>;

// Runs the instrument live until SIGINT, SIGTERM or SIGHUP (or, with a face, until its window closes):
// under JACK as client "q27" with out_L, out_R and midi_in, its transport as the host's clock. With
// the silent-clock fallback the face comes at once on the silent clock, a server that is missing or goes
// away leaves the unit there (one line on stderr), and a server that comes is joined. The main thread
// never waits on the server: a signal ends the run whatever the server does. Throws HostFailure when it
// cannot start, or without that fallback when there is no JACK server or it goes away.
void runLive(LiveFallback fallback, const LiveOptions& options, const LiveFace& face = {});

// The host's clock from the JACK transport at the start of a cycle: rolling moves it; tempo and beat
// (in quarter notes) come from bar, beat and tick when the transport has them, otherwise from `tempo`
// with the beat at the transport's frame, otherwise the unit gets no musical context at all, as from
// a host without one.
void setClockFromTransport(HostClock& clock, jack_transport_state_t state, const jack_position_t& position,
                           std::optional<double> tempo = std::nullopt) noexcept;

} // namespace q27::host
