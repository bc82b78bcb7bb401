/*
 * Pins down how pad indices, counted from the top left, printed numbers, counted from the bottom
 * left, and notes, counted from 36, map to each other.
 */
#include "Q27AU/engine/realtime/PadGrid.h"

#include <gtest/gtest.h>

namespace q27 {
namespace {

TEST(PadGrid, PadsArePrintedFromTheBottomLeftAndEachNumberNamesOnePad) {
    // Index order, top-left first: the printed numbers as the pads show them.
    const int printed[kPadCount] = {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
    for (int pad = 0; pad < kPadCount; ++pad) {
        EXPECT_EQ(printedPadNumber(pad), printed[pad]) << pad;
        EXPECT_EQ(padIndexOfPrintedNumber(printed[pad]), pad) << printed[pad];
    }
}

TEST(PadGrid, NotesFromTheBottomLeftNoteNameThePrintedNumbersInTurn) {
    // Notes outside 36 to 51 wrap by 16 both ways: 127 is 91 above 36, and 91 mod 16 is 11, so it
    // prints 12.
    const struct {
        int note, printed;
    } cases[] = {{36, 1}, {39, 4}, {40, 5}, {51, 16}, {52, 1}, {35, 16}, {20, 1}, {0, 13}, {127, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(printedNumberOfNote(c.note), c.printed) << c.note;
}

} // namespace
} // namespace q27
