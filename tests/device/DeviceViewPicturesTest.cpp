// Reference pictures of the device view in each of its layouts, written into the build folder
// (pictures/) for people to look at; nothing compares them pixel by pixel. Each picture shows the
// backdrop's gradient at the top centre, which is all they assert.
#include "Q27AU/device/LayoutTransition.h"
#include "Q27AU/device/PadGridView.h"
#include "Q27AU/device/Q27DeviceView.h"
#include "Q27AU/face/PadView.h"
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <functional>

namespace q27::test {
namespace {

class DeviceViewPictures : public DeviceScreenTest {
protected:
    QString picture(const QString& name) const {
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/pictures");
        QDir().mkpath(folder);
        return folder + "/device-" + name + ".png";
    }
};

TEST_F(DeviceViewPictures, EveryLayout) {
    for (int index : {0, 1, 4, 12, 13})
        loaded(index);
    pad(12).setIsPlaying(true);
    Q27DeviceView view(*model, backend, true, defaults);
    view.show();
    Q27DeviceScreen& screen = view.screen();
    const struct {
        const char* name;
        QSize size;
        bool partFace, partFX;
        std::function<void()> then;
    } layouts[] = {
        {"desk", {560, 1018}, false, false, [] {}},
        {"desk-least", {360, 600}, false, false, [] {}},
        {"landscape", {1280, 800}, false, false, [] {}},
        // Playing, with an effect set while the FX row is hidden: STOP lit, a dot on FX.
        {"part-side-by-side",
         {1000, 560},
         true,
         false,
         [&] {
             screen.playButtonTapped();
             screen.setFxFilter(0.7);
         }},
        // Stopped and armed, the FX row shown.
        {"part-stacked",
         {420, 900},
         true,
         true,
         [&] {
             screen.playButtonTapped();
             screen.recButtonTapped();
         }},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        view.setPartFace(layout.partFace);
        screen.setPartFX(layout.partFX);
        layout.then();
        view.resize(layout.size);
        QCoreApplication::processEvents();
        const QImage image = view.grab().toImage();
        EXPECT_TRUE(image.save(picture(layout.name)));
        const QColor top = image.pixelColor(image.width() / 2, 1);
        EXPECT_GT(top.red(), Palette::chassis().red() + 3) << "the surface colour at the gradient's centre";
    }
}

// Two moments of the desk's animations, stepped: pad 13 a quarter of the way into its flash, then
// the pattern panel half-way through expanding, the grid fading on its way to the bottom edge.
TEST_F(DeviceViewPictures, MidAnimation) {
    for (int index : {0, 1, 4, 12, 13})
        loaded(index);
    Q27DeviceView view(*model, backend, true, defaults);
    view.show();
    view.resize(560, 1018);
    PadView& flashing = *view.padGrid().padView(0);
    flashing.pad()->setIsTriggerFlash(true);
    QCoreApplication::sendPostedEvents(&flashing, QEvent::MetaCall);
    flashing.flashAnimation().animation().setCurrentTime(40);
    EXPECT_GT(flashing.shownStyle().glowOpacity, 0);
    EXPECT_LT(flashing.shownStyle().glowOpacity, 0.65);
    EXPECT_TRUE(view.grab().save(picture("pad-flashing")));

    view.screen().setPatternExpanded(true);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    ASSERT_TRUE(view.layoutTransition().isRunning());
    view.layoutTransition().animation().setCurrentTime(130);
    EXPECT_TRUE(view.grab().save(picture("expanding")));
}

} // namespace
} // namespace q27::test
