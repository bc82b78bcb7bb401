#include "Q27AU/face/FacePainting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace q27;

// The readable size is the least whole points drawn at least 7 pixels high, or the text's own size
// where that is smaller.
TEST(FacePaintingTest, TheReadableSizeIsWholePointsOfAtLeastSevenPixels) {
    const struct {
        double size, scale, expected;
    } cases[] = {
        {10, 1, 7}, {10, 0.8526, 9}, {10, 2, 4}, {6, 1, 6}, {9.6, 0.7, 9.6}, {18.6, 0.5, 14}, {10, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " points at " << c.scale);
        EXPECT_EQ(smallestReadableSize(c.size, c.scale), c.expected);
    }
}

// Across every width, a label that shrinks takes the largest whole size that fits, never smaller
// than the readable size; one that does not shrink keeps its size.
TEST(FacePaintingTest, ALabelShrinksToTheLargestSizeThatFitsDownToTheReadableSize) {
    const struct {
        const char* text;
        LabelStyle style;
        double scale;
    } cases[] = {
        {"FILTER", {9.6, QFont::DemiBold, 1.5, 0.7}, 0.8526},
        {"♩135 — PLAY A PAD IN TIME", {14.88, QFont::Medium, 1.5, 0.6}, 0.8526},
        {"PAD J16 · LOAD", {30, QFont::DemiBold, 1, 0.5}, 1},
        {"SAMPLER", {7, QFont::Medium, 1.6, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const double full = labelWidth(text, c.style);
        const double readable = smallestStyle(c.style, c.scale).size;
        EXPECT_EQ(readable,
                  c.style.minimumScale < 1 ? smallestReadableSize(c.style.size, c.scale) : c.style.size);
        for (double width = 1; width <= full + 10; width += 0.5) {
            SCOPED_TRACE(testing::Message() << "width " << width);
            const double size = labelFittingSize(text, c.style, width, c.scale);
            const bool fits = labelWidth(text, atSize(c.style, size)) <= width;
            if (width >= full) {
                EXPECT_EQ(size, c.style.size);
                continue;
            }
            ASSERT_GE(size, readable);
            EXPECT_TRUE(fits || size == readable) << "cut short at " << size << " above " << readable;
            // Type comes in whole pixels: one pixel more would not fit.
            const double larger = std::lround(size) + 1;
            if (larger < c.style.size) {
                EXPECT_GT(labelWidth(text, atSize(c.style, larger)), width);
            }
        }
    }
}
