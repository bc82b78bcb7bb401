#pragma once
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/WriteError.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace q27 {

// A variable-length quantity of a Standard MIDI File: 7-bit groups, most significant first, bit 7
// set on all but the last. Negative values count as 0 and values past the format's largest
// (0x0FFFFFFF, four bytes) as that largest.
std::vector<std::uint8_t> midiVLQ(std::int64_t value);

std::vector<std::uint8_t> bigEndianUInt32(std::uint32_t value);

// A take's notes as a Standard MIDI File of format 0: one track at 480 ticks a quarter note and
// 120 BPM (960 ticks a second), the notes in time order (equal times keep their order) as note-on
// velocity 100 or note-off velocity 0 on channel 1, each with its own status byte, and the track's
// end at `duration` seconds or at the last note when that is later.
std::vector<std::uint8_t> notesMIDIBytes(std::span<const TapeCore::WindowNote> notes, double duration);

// Writes notesMIDIBytes() to `path`, replacing what is there. Any thread.
WriteError writeNotesMIDI(std::span<const TapeCore::WindowNote> notes, const QString& path, double duration);

} // namespace q27
