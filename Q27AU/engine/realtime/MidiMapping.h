#pragma once
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/engine/realtime/PadSamplerKernel.h"
#include "platform/au/AURenderTypes.h"

#include <optional>

namespace q27 {

// The pad a MIDI note plays: notes 36-39 play the bottom row from the left (pads 12-15), each next
// four notes the row above, and the sixteen repeat every 16 notes in both directions.
constexpr int padForNote(int note) noexcept {
    return padIndexOfPrintedNumber(printedNumberOfNote(note));
}

// The kernel event a host MIDI event stands for, or nothing: note-on plays the pad at velocity/127,
// note-off and note-on at velocity 0 release it, controllers 120 (all sound off) and 123 (all notes
// off) stop every voice. Channel and sample offset do not matter.
std::optional<PadSamplerKernel::Event> kernelEvent(const AUMIDIEvent& event) noexcept;

} // namespace q27
