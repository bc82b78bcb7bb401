// The pad grid over the current bank, looked at as the window shows it (its backing store, not a
// fresh paint): the glows it paints under its pads follow every face, across a bank switch too.
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/face/PadView.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/support/Wait.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace q27::test {
namespace {

class PadGridViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();

    // The window's pixel as it stands on screen now.
    static QColor shownAt(QWidget& window, QPoint at) {
        return window.screen()->grabWindow(window.winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    static bool amber(const QColor& colour) { return colour.red() - colour.blue() > 10; }
};

TEST_F(PadGridViewTest, ABankSwitchTakesAwayTheGlowsOfTheBankBefore) {
    PadGridView grid(*screen);
    grid.setArea(QRectF(0, 0, 400, 400), true);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Between pad 5 and its unlit left neighbour, outside both faces, next to pad 5: only the grid
    // paints there, and pad 5's glow reaches it.
    const QRect left = grid.padView(4)->geometry(), right = grid.padView(5)->geometry();
    ASSERT_LT(left.right() + 3, right.left());
    const QPoint gap(right.left() - 2, right.center().y());
    ASSERT_TRUE(waitUntil([&] { return shownAt(grid, gap) == grid.grab().toImage().pixelColor(gap); }));
    const QColor quiet = shownAt(grid, gap);
    ASSERT_FALSE(amber(quiet));

    pad(5).setIsPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return amber(shownAt(grid, gap)); }));

    model->setCurrentBankIndex(1); // whose pad 5 is empty and dark
    EXPECT_EQ(grid.padView(5)->pad(), model->banks()[1][5]) << "at once, with no turn of the event loop";
    EXPECT_TRUE(waitUntil([&] { return shownAt(grid, gap) == quiet; }, std::chrono::seconds(10)))
        << "the halo of bank A's pad stays on";
}

} // namespace
} // namespace q27::test
