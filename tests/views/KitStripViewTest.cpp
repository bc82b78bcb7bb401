// The kit strip as a widget: its three buttons reach the screen core, their spoken names follow the
// last pad and the touch velocity, and the load tag and the strip are painted in their colours.
#include "Q27AU/device/KitStripView.h"
#include "Q27AU/device/FaceButton.h"
#include "Q27AU/device/Palette.h"
#include "tests/views/DeviceScreenFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

class KitStripViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<KitStripView> strip = [this] {
        auto view = std::make_unique<KitStripView>(*screen, 0.8);
        view->resize(int(560 * 0.8), int(124 * 0.8));
        return view;
    }();

    void click(FaceButton& button) const {
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCoreApplication::processEvents(); // names and sizes follow once the change has landed
    }
};

} // namespace

TEST_F(KitStripViewTest, ButtonsAndTheirNames) {
    EXPECT_EQ(strip->kitButton().accessibleName(), "Name this kit");
    EXPECT_EQ(strip->lastPadButton().accessibleName(), "Tap a pad first");
    EXPECT_EQ(strip->statusButton().accessibleName(), "Touch velocity on — tap for fixed level");

    click(strip->kitButton());
    EXPECT_TRUE(screen->showPresets());
    EXPECT_TRUE(screen->presetsFocusName());

    click(strip->lastPadButton());
    EXPECT_EQ(screen->selectedPad(), nullptr) << "no pad touched yet";

    screen->select(pad(0)); // no sample: nothing to load peaks from
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->lastPadButton().accessibleName(), "Load a sample onto pad A13");
    pad(0).setSampleURL("/samples/kick.wav"); // the strip follows the last pad itself
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->lastPadButton().accessibleName(), "Edit pad A13");
    click(strip->lastPadButton());
    EXPECT_EQ(screen->selectedPad(), &pad(0));

    click(strip->statusButton());
    EXPECT_EQ(screen->velocitySense(), 0);
    EXPECT_EQ(screen->statusText(), "FIXED LEVEL");
    EXPECT_EQ(strip->statusButton().accessibleName(), "Fixed level — tap for touch velocity");
}

TEST_F(KitStripViewTest, TheLoadTagAndTheStripInTheirColours) {
    screen->select(pad(0));
    QCoreApplication::processEvents();
    const QImage picture = strip->grab().toImage();
    FaceButton& last = strip->lastPadButton();
    // The tag is the button's lower line, its padding in the accent.
    const QPoint tag = last.geometry().bottomRight() - QPoint(2, int(0.15 * 124 * 0.8 / 2));
    EXPECT_EQ(picture.pixelColor(tag), Palette::accent());
    EXPECT_EQ(picture.pixelColor(strip->width() / 2, 3), QColor(Color(u"121417"))) << "the strip's ground";
}
