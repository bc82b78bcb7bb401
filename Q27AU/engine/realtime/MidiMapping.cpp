/*
 * Translates one MIDI message into a kernel event by its status byte, keeping no state between
 * calls.
 */
#include "Q27AU/engine/realtime/MidiMapping.h"

namespace q27 {

std::optional<PadSamplerKernel::Event> kernelEvent(const AUMIDIEvent& event) noexcept {
    using Event = PadSamplerKernel::Event;
    const auto [status, data1, data2] = event.data;
    // The mask drops the channel, so 0x93 is handled as 0x90.
    switch (status & 0xF0) {
    case 0x90:
        if (data2 > 0) return Event{Event::kTrigger, padForNote(data1), static_cast<float>(data2) / 127.0f};
        return Event{Event::kRelease, padForNote(data1), 0};
    case 0x80:
        return Event{Event::kRelease, padForNote(data1), 0};
    case 0xB0:
        // The kernel ignores pad and velocity for kStopAll.
        if (data1 == 120 || data1 == 123) return Event{Event::kStopAll, 0, 0};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace q27
