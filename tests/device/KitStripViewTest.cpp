// The kit strip as a widget: its three buttons reach the screen core, their spoken names follow the
// last pad and the touch velocity, and the load tag and the strip are painted in their colours.
#include "Q27AU/device/KitStripView.h"
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/support/MouseInput.h"

#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

constexpr double k = 0.8;

class KitStripViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<KitStripView> strip = [this] {
        auto view = std::make_unique<KitStripView>(*screen, k);
        view->resize(int(560 * k), int(124 * k));
        return view;
    }();

    QStringList names() const {
        QStringList names;
        for (const auto& control : strip->accessibleControls())
            names << control.name;
        return names;
    }
    void click(const QRectF& points) const { Mouse(*strip).click(points.center() * k); }
};

} // namespace

TEST_F(KitStripViewTest, ButtonsAndTheirNames) {
    EXPECT_EQ(names(),
              (QStringList{"Name this kit", "Tap a pad first", "Touch velocity on — tap for fixed level"}));

    click(strip->items().kit);
    EXPECT_TRUE(screen->showPresets());
    EXPECT_TRUE(screen->presetsFocusName());

    click(strip->items().lastPad);
    EXPECT_EQ(screen->selectedPad(), nullptr) << "no pad touched yet";

    screen->select(pad(0)); // no sample: nothing to load peaks from
    EXPECT_EQ(names()[1], "Load a sample onto pad A13");
    pad(0).setSampleURL("/samples/kick.wav");
    EXPECT_EQ(names()[1], "Edit pad A13");
    click(strip->items().lastPad);
    EXPECT_EQ(screen->selectedPad(), &pad(0));

    click(strip->items().status);
    EXPECT_EQ(screen->velocitySense(), 0);
    EXPECT_EQ(screen->statusText(), "FIXED LEVEL");
    EXPECT_EQ(names()[2], "Fixed level — tap for touch velocity");
}

TEST_F(KitStripViewTest, TheLoadTagAndTheStripInTheirColours) {
    screen->select(pad(0));
    const QImage picture = strip->grab().toImage();
    // The tag is the last-pad button's lower line, its padding in the accent.
    const QRectF last = strip->items().lastPad;
    const QPointF tagPadding(last.right() - 3, last.bottom() - 0.15 * 124 / 2);
    EXPECT_EQ(picture.pixelColor((tagPadding * k).toPoint()), Palette::accent());
    EXPECT_EQ(picture.pixelColor(strip->width() / 2, 3), QColor(Color(u"121417"))) << "the strip's ground";
}
