// The header row as a widget: its buttons reach the screen core, the wordmark carries the manual's
// mark, and the chip and the tape button are painted in their colours and places.
#include "Q27AU/device/DeviceHeaderView.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/manual/GravelManualMark.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/support/MouseInput.h"

#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

constexpr double k = 0.8;

class DeviceHeaderViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<DeviceHeaderView> header = [this] {
        auto view = std::make_unique<DeviceHeaderView>(*screen, k);
        view->resize(int(560 * k), int(34 * k));
        view->setReferenceWidth(560);
        return view;
    }();

    void click(const QRectF& points) const { Mouse(*header).click(points.center() * k); }
};

} // namespace

TEST_F(DeviceHeaderViewTest, ButtonsReachTheScreen) {
    click(header->items().previousBank);
    EXPECT_EQ(model->currentBankIndex(), 9);
    click(header->items().nextBank);
    EXPECT_EQ(model->currentBankIndex(), 0);

    model->setBankName(0, "dusty kit");
    const auto controls = header->accessibleControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].name, "A · DUSTY KIT");
    EXPECT_EQ(controls[1].name, "The tape");
    click(header->items().bankChip);
    EXPECT_TRUE(screen->showPresets());
    EXPECT_FALSE(screen->presetsFocusName());

    click(header->items().tape);
    EXPECT_TRUE(screen->showTape());

    EXPECT_FALSE(defaults->boolValue(GravelManualMark::kFoundKey));
    click(header->items().wordmark);
    EXPECT_TRUE(screen->showManual());
    EXPECT_EQ(defaults->boolValue(GravelManualMark::kFoundKey), true) << "the mark hears of it at once";
}

TEST_F(DeviceHeaderViewTest, TheChipAndTheTapeInTheirColoursAndPlaces) {
    const QImage picture = header->grab().toImage();
    const HeaderItems items = header->items();
    EXPECT_EQ(picture.pixelColor((QPointF(items.bankChip.left() + 5, 17) * k).toPoint()),
              QColor(Color(u"0A0B0D")));
    EXPECT_EQ(picture.pixelColor((QPointF(items.tape.center().x(), items.tape.top() + 3) * k).toPoint()),
              Palette::accent())
        << "above the symbol";
    // Chevrons square, the chip and the free space after the next-bank chevron sharing what is left.
    const double H = header->pointSize().height(); // 27 pixels at 0.8
    EXPECT_DOUBLE_EQ(items.previousBank.width(), 0.95 * H);
    EXPECT_DOUBLE_EQ(items.previousBank.height(), 0.95 * H);
    EXPECT_NEAR(items.tape.left() - items.nextBank.right(), items.bankChip.width() + 2 * 8, 1e-9);
    EXPECT_DOUBLE_EQ(items.wordmark.left(), 5.6) << "padded by 0.01 W";
}
