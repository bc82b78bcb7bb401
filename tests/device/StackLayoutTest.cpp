/*
 * Runs a one-dimensional stack layout on plain numbers and compares the spans it returns, each a
 * start and a length along the stack's axis. The first test feeds a table of children, spacing and
 * alignment through stack() and checks each resulting span. The other two check the length of a
 * whole stack and the rectangles of a row's items. The tests share no state, so the order of the
 * tests and of the table's rows does not matter.
 */
#include "Q27AU/device/StackLayout.h"
#include "tests/support/RectExpect.h"

#include <gtest/gtest.h>

#include <vector>

using q27::layout::stack;
using q27::layout::StackAlignment;
using q27::layout::StackChild;
using q27::layout::StackSpan;

namespace {

// One row of the table; expected[i] is the span of children[i], so both lists keep the same order
// and length.
struct StackCase {
    const char* name;
    double offered;
    std::vector<StackChild> children;
    double spacing;
    StackAlignment alignment;
    std::vector<StackSpan> expected;
};

TEST(StackLayout, SizesInFlexibilityOrderAndPlacesByAlignment) {
    using C = StackChild;
    // Spacing comes off the offer before flexible children share it. In the 533 row three gaps of
    // 8 leave 509, the fixed 40 and 207 leave 262, and half of that, 131, is under the grid's
    // minimum: it keeps 132 and the trailing space gets 130. With 120 offered to two children, an
    // equal share would be 60, but the second one's minimum of 80 leaves the first only 40.
    const std::vector<StackCase> cases{
        {"fixed children centred in room to spare",
         100,
         {C::fixed(20), C::fixed(30)},
         10,
         StackAlignment::centre,
         {{20, 20}, {50, 30}}},
        {"the same at the start",
         100,
         {C::fixed(20), C::fixed(30)},
         10,
         StackAlignment::start,
         {{0, 20}, {30, 30}}},
        {"the same at the end",
         100,
         {C::fixed(20), C::fixed(30)},
         10,
         StackAlignment::end,
         {{40, 20}, {70, 30}}},
        {"an overflow sticks out equally at both ends",
         100,
         {C::fixed(80), C::fixed(60)},
         0,
         StackAlignment::centre,
         {{-20, 80}, {60, 60}}},
        {"an overflow at the start runs past the end",
         100,
         {C::fixed(80), C::fixed(60)},
         0,
         StackAlignment::start,
         {{0, 80}, {80, 60}}},
        {"the least flexible child is offered its equal share first",
         300,
         {C::flexible(), C::flexible(0, 50), C::flexible()},
         0,
         StackAlignment::centre,
         {{0, 125}, {125, 50}, {175, 125}}},
        // The stacked part face at 300 x 533: the grid (120 to 300 high, padded 12 above) is
        // offered half of what is left beside the trailing space and keeps its minimum.
        {"a minimum above the share is kept, the rest goes on",
         533,
         {C::fixed(40), C::fixed(207), C::flexible(132, 312), C::flexible()},
         8,
         StackAlignment::centre,
         {{0, 40}, {48, 207}, {263, 132}, {403, 130}}},
        {"a spacer between fixed children takes spacing on both sides",
         100,
         {C::fixed(20), C::flexible(), C::fixed(20)},
         10,
         StackAlignment::centre,
         {{0, 20}, {30, 40}, {80, 20}}},
        {"an ideal child takes its ideal length, never less than its minimum",
         400,
         {C::ideal(115, 92), C::ideal(70, 92), C::flexible()},
         8,
         StackAlignment::centre,
         {{0, 115}, {123, 92}, {223, 177}}},
        {"equally flexible children are sized in their own order",
         50,
         {C::flexible(0, 10), C::flexible(30, 40)},
         0,
         StackAlignment::start,
         {{0, 10}, {10, 40}}},
        // A row of knobs with their texts: the short one first would take half the row and leave
        // the long one less than its texts need at the readable size.
        {"an earlier child leaves the later ones their minimums",
         120,
         {C::flexible(0, 60), C::ideal(200, 80)},
         0,
         StackAlignment::start,
         {{0, 40}, {40, 80}}},
        {"nothing to lay", 100, {}, 8, StackAlignment::centre, {}},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spans = stack(c.offered, c.children, c.spacing, c.alignment);
        // Ends the test here when the counts differ, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(spans.size(), c.expected.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(spans[i].start, c.expected[i].start, 1e-9);
            EXPECT_NEAR(spans[i].length, c.expected[i].length, 1e-9);
        }
    }
}

TEST(StackLayout, StackLengthRunsFromFirstStartToLastEnd) {
    const std::vector<StackChild> children{StackChild::fixed(80), StackChild::fixed(60)};
    // Fixed children keep their lengths although only 100 is offered: 80 + 5 + 60 = 145.
    EXPECT_DOUBLE_EQ(q27::layout::stackLength(stack(100, children, 5)), 145);
    EXPECT_DOUBLE_EQ(q27::layout::stackLength(std::vector<StackSpan>{}), 0);
}

TEST(StackLayout, RowItemsSpanTheRowsHeight) {
    const std::vector<StackChild> children{StackChild::flexible(), StackChild::fixed(40)};
    // The gap and the fixed child leave 200 - 10 - 40 = 150 for the flexible one, and the second
    // item starts at 10 + 150 + 10 = 170.
    const auto items = q27::layout::rowItems(QRectF(10, 20, 200, 44), children, 10);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(q27::test::rectNear(items[0], 10, 20, 150, 44));
    EXPECT_TRUE(q27::test::rectNear(items[1], 170, 20, 40, 44));
}

} // namespace
