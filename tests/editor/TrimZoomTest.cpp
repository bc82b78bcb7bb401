/*
 * Checks the arithmetic behind the trim view, from zoom steps to the rectangles that are drawn. A
 * zoom and a centre give a VisibleWindow in fractions of the file, and the geometry functions
 * combine such fractions with a view size to place flags, shades, bars and the strip's frame. All
 * of it is free functions on plain values, so the tests need no widget and keep no state between
 * them. Many rows probe the limits: reversed points, zero sizes, NaN and infinity.
 */
#include "Q27AU/editor/TrimZoom.h"
#include "Q27AU/editor/TrimGeometry.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace q27;
namespace geometry = q27::trim_geometry;

// Ten doublings of 1 make exactly 1024, and powers of two are exact in doubles, so plain equality
// holds. One more press at either limit changes nothing.
TEST(TrimZoom, StepsStayWithinOneTo1024) {
    double zoom = 1;
    for (int press = 0; press < 10; ++press)
        zoom = zoomedBy(zoom, 2);
    EXPECT_EQ(zoom, 1024);
    EXPECT_EQ(zoomedBy(zoom, 2), 1024);
    EXPECT_EQ(zoomReadout(zoom), "×1024");
    for (int press = 0; press < 10; ++press)
        zoom = zoomedBy(zoom, 0.5);
    EXPECT_EQ(zoom, 1);
    EXPECT_EQ(zoomedBy(zoom, 0.5), 1);
    // A factor that is zero, negative or not finite leaves the zoom as it was.
    for (const double refused : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(zoomedBy(4, refused), 4) << refused;

    // Readouts are whole numbers, with a half going up: 2.5 gives ×3 and 2.4 gives ×2.
    const struct {
        double zoom;
        const char* readout;
    } readouts[] = {{0.5, "×1"}, {1, "×1"}, {2.5, "×3"}, {2.6, "×3"}, {2.4, "×2"}, {64, "×64"}};
    for (const auto& r : readouts)
        EXPECT_EQ(zoomReadout(r.zoom), r.readout) << r.zoom;
}

// The zoom is 1 / (width * 1.3), held between 1 and 1024. A trim from 0.2 to 0.3 gives 1 / 0.13,
// about 7.7, and so fills some 77% of the view. No width gives 1 / 0.00013, about 7692, which is
// cut to 1024. The expected values subtract and add in floats before widening, since doing so in
// doubles would differ by more than the comparison allows.
TEST(TrimZoom, FitCentresTheTrimWithAMargin) {
    const struct {
        float start, end;
        double zoom, centre;
    } cases[] = {
        {0, 1, 1, 0.5},          // 1/1.3 is below 1
        {0.5f, 0.5f, 1024, 0.5}, // no width counts as 0.0001
        {0.2f, 0.3f, 1 / (double(0.3f - 0.2f) * 1.3), double((0.2f + 0.3f) * 0.5f)},
        {0.9f, 0.1f, 1024, double((0.9f + 0.1f) * 0.5f)}, // reversed points count as no width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        const ZoomFit fit = fitZoom(c.start, c.end);
        EXPECT_DOUBLE_EQ(fit.zoom, c.zoom);
        EXPECT_DOUBLE_EQ(fit.centre, c.centre);
    }
}

// The window is 1 / zoom wide and slides to stay inside the file instead of being cut. Zoom 4
// around 0.02 would start at -0.105, so it becomes 0 to 0.25. A zoom below 1 or NaN shows the
// whole file.
TEST(TrimZoom, WindowStopsAtTheEndsOfTheFile) {
    const struct {
        double zoom, centre;
        VisibleWindow window;
    } cases[] = {
        {1, 0.5, {0, 1}},
        {0.5, 0.2, {0, 1}},
        {4, 0.02, {0, 0.25f}},
        {4, 0.99, {0.75f, 1}},
        {2, 0.5, {0.25f, 0.75f}},
        {std::nan(""), 0.3, {0, 1}},
        {1024, 1.5, {1 - float(1 / 1024.0), 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " centre " << c.centre);
        const VisibleWindow window = visibleWindow(c.zoom, c.centre);
        EXPECT_FLOAT_EQ(window.start, c.window.start);
        EXPECT_FLOAT_EQ(window.end, c.window.end);
    }
}

TEST(TrimZoom, RangeLabels) {
    const struct {
        float start, end;
        double duration;
        const char* label;
    } cases[] = {
        {0.1f, 1, 2.5, "0.250s – 2.500s"},
        {0.5f, 1, 90, "0:45.000 – 1:30.000"},
        {0.5f, 1, 251, "2:05.500 – 4:11.000"},
        {5 / 60.0f, 1, 60, "0:05.000 – 1:00.000"},        // the file's length picks the form, not the point
        {119.9996f / 120, 1, 120, "2:00.000 – 2:00.000"}, // the minute carries
        {119.999f / 120, 1, 120, "1:59.999 – 2:00.000"},
        {0.1f, 1, 0, "10% – 100%"}, // no duration: percentages
        {0.25f, 1, 0, "25% – 100%"},
        {0.999f, 1, 0, "99% – 100%"},
        {std::numeric_limits<float>::max(), std::nanf(""), 0, "1000000000000000% – 0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rangeLabel(c.start, c.end, c.duration), c.label) << c.label;
    EXPECT_FALSE(timeString(std::numeric_limits<float>::max(), 90).isEmpty()) << "no undefined conversion";
}

TEST(TrimGeometry, FlagsAreDrawnAtTheirPointOrPinnedDimmedToAnEdge) {
    const VisibleWindow window{0.25f, 0.5f};
    EXPECT_EQ(geometry::pointX(0.3f, window, 100), double((0.3f - 0.25f) / 0.25f) * 100);
    // A point left of the window must keep its negative x, because flagPlacement tells from it
    // that the flag has to be dimmed.
    EXPECT_LT(geometry::pointX(0.1f, window, 100), 0) << "not clamped";

    const struct {
        double x;
        double shownAt, opacity;
    } flags[] = {{-5, 0, 0.4}, {0, 0, 1}, {50, 50, 1}, {100, 100, 1}, {150, 100, 0.4}};
    // A flag exactly on an edge, at 0 or 100, is still in view and fully opaque; only beyond it
    // does the opacity fall to 0.4.
    for (const auto& f : flags) {
        const auto placement = geometry::flagPlacement(f.x, 100);
        EXPECT_EQ(placement.x, f.shownAt) << f.x;
        EXPECT_EQ(placement.opacity, f.opacity) << f.x;
    }

    const auto inside = geometry::shades(20, 60, QSizeF(100, 84));
    EXPECT_EQ(inside.left, QRectF(0, 0, 20, 84));
    EXPECT_EQ(inside.right, QRectF(60, 0, 40, 84));
    // Points beyond the view leave nothing to shade, and the widths stop at 0 where plain
    // subtraction would give -10 and -50.
    const auto outside = geometry::shades(-10, 150, QSizeF(100, 84));
    EXPECT_EQ(outside.left.width(), 0);
    EXPECT_EQ(outside.right.width(), 0);
}

TEST(TrimGeometry, BarsKeepTheirSlotsAndAFiniteHeight) {
    const std::vector<float> peaks{0.5f, 0, 1.5f, std::numeric_limits<float>::infinity()};
    const auto bars = geometry::trimBars(peaks, QSizeF(100, 84));
    ASSERT_EQ(bars.size(), 4u);
    // Four bars share 100 points, so a slot is 25 wide. The bar takes 75% of it, 18.75, with 3.125
    // on either side, and a peak of 0.5 is 42 of the 84 points high, centred at y 21.
    EXPECT_EQ(bars[0], QRectF(3.125, 21, 18.75, 42));
    EXPECT_EQ(bars[1].height(), 2) << "silence still shows a line";
    EXPECT_EQ(bars[2], QRectF(53.125, 0, 18.75, 84)) << "taller than the view: clipped to it";
    EXPECT_EQ(bars[3].height(), 84);
    EXPECT_TRUE(geometry::trimBars({}, QSizeF(100, 84)).empty());

    // Four bars with centres at 1/8, 3/8, 5/8 and 7/8: those on the trim's edges count as inside.
    const auto strip = geometry::stripBars(std::vector<float>(4, 0.5f), QSizeF(100, 22), 0.375f, 0.625f);
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_FALSE(strip[0].insideTrim);
    EXPECT_TRUE(strip[1].insideTrim);
    EXPECT_TRUE(strip[2].insideTrim);
    EXPECT_FALSE(strip[3].insideTrim);
    // Strip bars take 70% of their slot, 17.5 of 25, and a full peak would reach 85% of the
    // height. They are centred on the middle line at 11.
    EXPECT_EQ(strip[0].rect, QRectF(3.75, 11 - 0.5 * 22 * 0.85 / 2, 17.5, 0.5 * 22 * 0.85));
    // A slot is 0.25 wide here and 70% of it would be 0.175, so the minimum width of 0.8 applies.
    EXPECT_EQ(geometry::stripBars(std::vector<float>(400, 0), QSizeF(100, 22), 0, 1)[0].rect.width(), 0.8);
}

TEST(TrimGeometry, StripWindowFrameAndScrub) {
    EXPECT_EQ(geometry::windowFrame({0.25f, 0.75f}, QSizeF(200, 22)), QRectF(50, 0, 100, 22));
    // The plain width would be 0.0001 * 200 = 0.02 points.
    EXPECT_EQ(geometry::windowFrame({0.5f, 0.5001f}, QSizeF(200, 22)).width(), 6) << "never narrower than 6";

    // The fraction is x / width held between 0 and 1, so 50 of 200 gives 0.25. A width of 0 gives
    // 0 instead of a division by zero.
    const struct {
        double x, width;
        float fraction;
    } scrubs[] = {{-10, 200, 0}, {250, 200, 1}, {50, 200, 0.25f}, {50, 0, 0}};
    for (const auto& s : scrubs)
        EXPECT_EQ(geometry::scrubFraction(s.x, s.width), s.fraction) << s.x << " of " << s.width;
}
