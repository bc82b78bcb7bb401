#pragma once
#include "platform/au/HostClock.h"

#include <cmath>
#include <optional>

namespace q27::lv2 {

// What one position message from the host says; each field may be missing. Bars and beats count from
// 0, beats in the time signature's note value (beatUnit 8: eighth notes).
struct TransportPosition {
    std::optional<double> speed;          // 0 standing, 1 rolling
    std::optional<double> bar;
    std::optional<double> barBeat;
    std::optional<double> beatUnit;
    std::optional<double> beatsPerBar;
    std::optional<double> beatsPerMinute; // in the time signature's beats
};

// The host's clock from a position message, as from the JACK transport: the speed says whether it
// rolls (a message without one leaves that as it was); tempo and beat in quarter notes come from bar,
// beat, time signature and tempo when the message has them all, otherwise the unit gets no musical
// context at all, as from a host without one. Between messages the clock moves on with the frames.
inline void setClockFromPosition(HostClock& clock, const TransportPosition& position) noexcept {
    if (position.speed) clock.moving = *position.speed > 0;
    clock.hasMusicalContext = false;
    if (!position.bar || !position.barBeat || !position.beatUnit || !position.beatsPerBar ||
        !position.beatsPerMinute)
        return;
    if (!(*position.beatUnit > 0) || !(*position.beatsPerBar > 0) || !(*position.beatsPerMinute > 0)) return;
    const double quarters = 4 / *position.beatUnit;
    const double tempo = *position.beatsPerMinute * quarters;
    const double beat = (*position.bar * *position.beatsPerBar + *position.barBeat) * quarters;
    if (!std::isfinite(tempo) || !std::isfinite(beat)) return;
    clock.tempo = tempo;
    clock.beat = beat;
    clock.hasMusicalContext = true;
}

} // namespace q27::lv2
