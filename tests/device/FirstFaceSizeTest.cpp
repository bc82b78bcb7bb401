// The size a window first gives the face: the preferred 560 x 1018 where the screen has room, else
// scaled down to fit what is left of the screen's available area, never below the 360 x 600 minimum.
#include "Q27AU/device/FirstFaceSize.h"
#include "Q27AU/device/Q27AUViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>

using q27::firstFaceSize;
using q27::Q27AUViewController;

namespace {

constexpr QSize kPreferred = Q27AUViewController::preferredContentSize;
constexpr QSize kMinimum = Q27AUViewController::minimumContentSize;

TEST(FirstFaceSize, FitsTheScreenKeepingItsProportions) {
    const QMargins frame(8, 40, 8, 8);
    const QMargins frameAndBars(8, 88, 8, 8); // a host's window: frame, menu bar
    const struct {
        const char* screen;
        QSize available;
        QMargins around;
        QSize first;
    } cases[] = {
        {"1920 x 1200", {1920, 1200}, frame, {560, 1018}},
        {"1920 x 1200 in a host", {1920, 1200}, frameAndBars, {560, 1018}},
        {"exactly room for it", {576, 1066}, frame, {560, 1018}},
        {"one line short", {576, 1065}, frame, {559, 1017}},
        // 720 high: 560 x 720 / 1018 = 396.1 wide.
        {"1366 x 768", {1366, 768}, frame, {396, 720}},
        // 672 high: 369.7 wide.
        {"1366 x 768 in a host", {1366, 768}, frameAndBars, {369, 672}},
        // Less a 32-point top bar: 688 high, 378.5 wide.
        {"1366 x 768 with a panel", {1366, 736}, frame, {378, 688}},
        // Narrower than 560 across: the width sets the scale, 464 x 1018 / 560 = 843.5 high.
        {"a portrait screen", {480, 1920}, frame, {464, 843}},
        // 652 high would be 358.7 wide: the width is held at the minimum, the height keeps its fit.
        {"wide and low", {3840, 700}, frame, {360, 652}},
        {"800 x 600", {800, 600}, frame, kMinimum},
        {"no room at all", {0, 0}, frame, kMinimum},
        {"no screen size", {-1, -1}, frame, kMinimum},
        {"a frame wider than the screen", {1366, 768}, {2000, 40, 2000, 8}, kMinimum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(firstFaceSize(kPreferred, kMinimum, c.available, c.around), c.first);
    }
}

// Over screens of every size from tiny to large: the first size fits what the frame leaves of the
// screen wherever it is above the minimum, keeps the preferred proportions to within a point unless
// held at the minimum, and is never larger than preferred nor smaller than the minimum.
TEST(FirstFaceSize, FitsEveryScreenAboveTheMinimum) {
    const QMargins frame(8, 40, 8, 8);
    for (int width = 200; width <= 2200; width += 37) {
        for (int height = 300; height <= 1600; height += 29) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            const QSize first = firstFaceSize(kPreferred, kMinimum, {width, height}, frame);
            const QSize room(width - 16, height - 48);
            ASSERT_TRUE(first.width() <= std::max(room.width(), kMinimum.width()) &&
                        first.height() <= std::max(room.height(), kMinimum.height()));
            ASSERT_TRUE(first.boundedTo(kPreferred) == first && first.expandedTo(kMinimum) == first);
            if (first.width() > kMinimum.width() && first.height() > kMinimum.height()) {
                ASSERT_LE(std::abs(first.width() * kPreferred.height() - first.height() * kPreferred.width()),
                          kPreferred.height())
                    << first.width() << " x " << first.height();
            }
        }
    }
}

} // namespace
