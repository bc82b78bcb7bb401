/*
 * Checks how a window's size becomes a choice of layout. The padding is taken off first, and the
 * area that remains, with two flags, decides the kind, the width of the side column and the number
 * of pattern rows. Most cases sit in pairs on either side of a threshold, so a changed comparison
 * shows up as well as a changed number.
 */
#include "Q27AU/device/LayoutChooser.h"
#include "tests/support/RectExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using q27::layout::chooseLayout;
using q27::layout::LayoutKind;

namespace {

TEST(LayoutChooser, TheWindowsPaddingLeavesTheArea) {
    // The controller's preferred 560 x 1018 gives the chooser 532 x 1012.
    EXPECT_TRUE(q27::test::rectNear(q27::layout::layoutArea(QSizeF(560, 1018), false), 14, 6, 532, 1012));
    // With the flag set the padding is 8 on all four sides. Without it, it is 14 left and right
    // and 6 at the top only, hence 1018 - 6 = 1012 above.
    EXPECT_TRUE(q27::test::rectNear(q27::layout::layoutArea(QSizeF(400, 300), true), 8, 8, 384, 284));
    // 10 - 28 would be negative: the size stops at 0 while the corner stays where the padding puts
    // it.
    EXPECT_TRUE(q27::test::rectNear(q27::layout::layoutArea(QSizeF(10, 4), false), 14, 6, 0, 0));
}

// The last two fields stay 0 for the kinds that do not use them, and the test checks that too.
struct ChoiceCase {
    double w;
    double h;
    bool partFace;
    bool partFX;
    LayoutKind kind;
    double sideWidth = 0;
    int rows = 0;
};

TEST(LayoutChooser, PicksTheLayoutBySizeAndFlags) {
    const auto side = LayoutKind::partSideBySide;
    const auto stacked = LayoutKind::partStacked;
    // The side column takes what a square grid as high as the area leaves after a gap of 10, at
    // least 300 but at most 0.52 w: 1200 - 600 - 10 = 590, while 800 - 600 - 10 = 190 becomes 300.
    const std::vector<ChoiceCase> cases{
        {532, 1012, false, false, LayoutKind::desk},
        {1050, 1000, false, false, LayoutKind::desk}, // w = 1.05 h exactly
        {1051, 1000, false, false, LayoutKind::landscape},
        {1920, 1080, false, false, LayoutKind::landscape},
        {600, 500, true, false, stacked, 0, 2}, // exactly 1.2 times as wide as high
        {800, 600, true, false, side, 300},
        {1200, 600, true, false, side, 590},
        {560, 400, true, false, side, 291.2}, // 0.52 w wins over the 300 minimum
        {300, 533, true, false, stacked, 0, 4},
        {300, 532, true, false, stacked, 0, 2},
        {300, 429, true, false, stacked, 0, 2},
        {300, 428, true, false, stacked, 0, 0},
        {700, 984, true, false, stacked, 0, 8},
        {700, 983, true, false, stacked, 0, 4},
        {561, 983, true, false, stacked, 0, 4},
        {400, 1000, true, false, stacked, 0, 8}, // up to 560 wide the threshold is w + 140
        {500, 450, true, false, stacked, 0, 2},
        {500, 450, true, true, stacked, 0, 0}, // the FX row raises every threshold by 48
        {300, 581, true, true, stacked, 0, 4},
        {300, 580, true, true, stacked, 0, 2},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.partFace ? " part face" : "")
                                        << (c.partFX ? " with FX" : ""));
        const auto choice = chooseLayout(QSizeF(c.w, c.h), c.partFace, c.partFX);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_NEAR(choice.sideWidth, c.sideWidth, 1e-9);
        EXPECT_EQ(choice.patternRows, c.rows);
    }
}

// Every ordered comparison with NaN is false, so the column has to be the choice left over when no
// other test holds.
TEST(LayoutChooser, ASizeThatDoesNotCompareGetsTheColumn) {
    EXPECT_EQ(chooseLayout(QSizeF(NAN, 800), false, false).kind, LayoutKind::column);
    EXPECT_EQ(chooseLayout(QSizeF(600, NAN), false, false).kind, LayoutKind::column);
}

} // namespace
