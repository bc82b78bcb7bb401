// The part face's transport strip as a widget: clicks reach the screen core, spoken names are the
// titles, the buttons keep their minimum widths, and a lit button is filled with its tint.
#include "Q27AU/device/TransportStripView.h"
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/support/MouseInput.h"

#include <gtest/gtest.h>

namespace q27::test {
namespace {

using Item = TransportStripView::Item;

class TransportStripViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    TransportStripView strip{*screen, 1};
    Mouse mouse{strip};

    TransportStripViewTest() { strip.resize(404, 40); }

    QStringList names() const {
        QStringList shown;
        for (const auto& control : strip.accessibleControls())
            shown << control.name;
        return shown;
    }
};

TEST_F(TransportStripViewTest, ClicksReachTheCoreAndTheTitlesFollow) {
    const struct {
        Item item;
        QStringList names; // afterwards
        bool partFX;
    } clicks[] = {
        {Item::play, {"STOP", "REC", "FX"}, false},          {Item::rec, {"STOP", "RECORDING", "FX"}, false},
        {Item::play, {"PLAY", "REC", "FX"}, false},          {Item::rec, {"PLAY", "HIT A PAD", "FX"}, false},
        {Item::fx, {"PLAY", "HIT A PAD", "FX"}, true},       {Item::fx, {"PLAY", "HIT A PAD", "FX"}, false},
        {Item::readout, {"PLAY", "HIT A PAD", "FX"}, false},
    };
    int index = 0;
    for (const auto& c : clicks) {
        SCOPED_TRACE(index++);
        mouse.click(strip.items()[c.item].center());
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(screen->partFX(), c.partFX);
    }
}

TEST_F(TransportStripViewTest, ButtonsKeepTheirMinimumsAndTheReadoutTakesTheRest) {
    const auto items = strip.items();
    EXPECT_GE(items[Item::play].width(), 92);
    EXPECT_GE(items[Item::rec].width(), 92);
    EXPECT_GE(items[Item::fx].width(), 64);
    EXPECT_NEAR(items[Item::readout].right(), 404, 1e-9);
    EXPECT_NEAR(items[Item::rec].left() - items[Item::play].right(), TransportStripView::spacing, 1e-9);
    // "RECORDING" asks for about 117 points: it shares what PLAY (92) and FX (64) leave equally with
    // the readout, (404 - 3 x 8 - 92 - 64) / 2 = 112, and its title shrinks to fit.
    screen->playButtonTapped();
    screen->recButtonTapped();
    ASSERT_EQ(strip.buttons()[Item::rec].title, "RECORDING");
    EXPECT_GT(stripButtonContentWidth(strip.buttons()[Item::rec]), 112);
    EXPECT_NEAR(strip.items()[Item::rec].width(), 112, 1e-9);
}

TEST_F(TransportStripViewTest, ALitButtonIsFilledWithItsTint) {
    const auto fill = [&](Item item) {
        const QRectF rect = strip.items()[item];
        return strip.grab().toImage().pixelColor(QPointF(rect.left() + 4, rect.center().y()).toPoint());
    };
    EXPECT_NE(fill(Item::play), Palette::accent());
    screen->playButtonTapped();
    EXPECT_EQ(fill(Item::play), Palette::accent());
    screen->recButtonTapped(); // recording
    EXPECT_EQ(fill(Item::rec), Palette::red());
}

} // namespace
} // namespace q27::test
