// The header row as a widget: its buttons reach the screen core, the wordmark carries the manual's
// mark, and the chip and the tape button are painted in their colours.
#include "Q27AU/device/DeviceHeaderView.h"
#include "Q27AU/device/FaceButton.h"
#include "Q27AU/device/Palette.h"
#include "Q27AU/manual/GravelManualMark.h"
#include "tests/views/DeviceScreenFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;
using Button = DeviceHeaderView::Button;

namespace {

class DeviceHeaderViewTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<DeviceHeaderView> header = [this] {
        auto view = std::make_unique<DeviceHeaderView>(*screen, 0.8);
        view->resize(int(560 * 0.8), int(34 * 0.8));
        view->setReferenceWidth(560);
        return view;
    }();

    void click(Button which) const {
        FaceButton& button = header->button(which);
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCoreApplication::processEvents(); // the mark and the names follow once the change has landed
    }
};

} // namespace

TEST_F(DeviceHeaderViewTest, ButtonsReachTheScreen) {
    click(Button::previousBank);
    EXPECT_EQ(model->currentBankIndex(), 9);
    click(Button::nextBank);
    EXPECT_EQ(model->currentBankIndex(), 0);

    model->setBankName(0, "dusty kit");
    QCoreApplication::processEvents();
    EXPECT_EQ(header->button(Button::bankChip).accessibleName(), "A · DUSTY KIT");
    click(Button::bankChip);
    EXPECT_TRUE(screen->showPresets());
    EXPECT_FALSE(screen->presetsFocusName());

    EXPECT_EQ(header->button(Button::tape).accessibleName(), "The tape");
    click(Button::tape);
    EXPECT_TRUE(screen->showTape());

    EXPECT_FALSE(defaults->boolValue(GravelManualMark::kFoundKey));
    click(Button::wordmark);
    EXPECT_TRUE(screen->showManual());
    EXPECT_EQ(defaults->boolValue(GravelManualMark::kFoundKey), true) << "the manual has been found";
}

TEST_F(DeviceHeaderViewTest, TheChipAndTheTapeInTheirColours) {
    const QImage picture = header->grab().toImage();
    const QRect chip = header->button(Button::bankChip).geometry();
    EXPECT_EQ(picture.pixelColor(chip.left() + 4, chip.center().y()), QColor(Color(u"0A0B0D")));
    const QRect tape = header->button(Button::tape).geometry();
    EXPECT_EQ(picture.pixelColor(tape.center().x(), tape.top() + 3), Palette::accent()) << "above the symbol";
    // Chevrons square, the chip and the free space sharing what is left.
    const QRect previous = header->button(Button::previousBank).geometry();
    EXPECT_NEAR(previous.width(), 0.95 * 34 * 0.8, 1);
    EXPECT_EQ(previous.width(), previous.height());
    EXPECT_NEAR(tape.left() - header->button(Button::nextBank).geometry().right(), chip.width() + 2 * 8 * 0.8,
                2);
}
