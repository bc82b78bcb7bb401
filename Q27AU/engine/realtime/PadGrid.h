#pragma once
#include <cstdint>

// The instrument's shape, shared by every layer from the realtime core up: how many pads there
// are, how they are numbered and played from MIDI, and the longest render call.
namespace q27 {

// Sixteen pads in four rows of four, indexed 0-15 from the top-left pad, row by row.
inline constexpr int kPadCount = 16;
inline constexpr int kPadsPerRow = 4;
inline constexpr int kPadRows = kPadCount / kPadsPerRow;

// The most frames one render call may ask for; hosts size their buffers by it.
inline constexpr std::uint32_t kMaximumFramesToRender = 4096;

// Pads are printed 1-16 from the bottom-left pad, left to right and upwards: the bottom row reads
// 1-4, the top row 13-16.
constexpr int printedPadNumber(int padIndex) noexcept {
    const int rowFromBottom = kPadRows - 1 - padIndex / kPadsPerRow;
    return rowFromBottom * kPadsPerRow + padIndex % kPadsPerRow + 1;
}

// The index of the pad printed with `number` (1-16).
constexpr int padIndexOfPrintedNumber(int number) noexcept {
    const int rowFromTop = kPadRows - 1 - (number - 1) / kPadsPerRow;
    return rowFromTop * kPadsPerRow + (number - 1) % kPadsPerRow;
}

// MIDI note 36 plays the bottom-left pad and each next note the next printed number; the sixteen
// repeat every sixteen notes in both directions.
inline constexpr int kBottomLeftPadNote = 36;

// The printed number (1-16) of the pad a MIDI note plays.
constexpr int printedNumberOfNote(int note) noexcept {
    return ((note - kBottomLeftPadNote) % kPadCount + kPadCount) % kPadCount + 1;
}

} // namespace q27
