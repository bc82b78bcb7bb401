// The pad face: its colours by state, presses by QTest, drops built over QMimeData, and pixel probes
// where only the picture shows the result.
#include "Q27AU/face/PadView.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/model/PadSlot.h"
#include "platform/Animation.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace q27;

namespace {

struct Drop {
    QString file;
    bool temporaryCopy;
};

class PadViewTest : public ::testing::Test {
protected:
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    PadSlot pad{0, 12};
    int taps = 0, releases = 0;
    std::vector<Drop> drops;

    std::unique_ptr<PadView> makeView(bool acceptsDrops = true, std::optional<double> height = std::nullopt) {
        auto view = std::make_unique<PadView>(
            &pad, [this] { ++taps; }, [this] { ++releases; }, 100, height, 1,
            acceptsDrops ? PadView::DropAction([this](const QString& f, bool t) {
                drops.push_back({f, t});
            })
                         : PadView::DropAction());
        view->resize(view->sizeHint());
        return view;
    }

    // Sends enter and drop of `data`; answers whether the drop was taken.
    bool drop(PadView& view, QMimeData& data, bool* ringShown = nullptr) {
        const QPoint at(50, 50);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        if (ringShown) *ringShown = view.isDropTarget();
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &dropped);
        EXPECT_FALSE(view.isDropTarget());
        EXPECT_TRUE(drops.empty()) << "the action runs after the drop returns";
        for (int i = 0; i < 50 && main.runPending() == 0; ++i)
            waitForBackgroundWork();
        return dropped.isAccepted();
    }
};

QColor pixel(QWidget& view, QPoint at) {
    return view.grab().toImage().pixelColor(at);
}

// Colours that differ by no more than the rounding to 8 bits.
bool sameColour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

} // namespace

TEST(PadFaceStyleTest, ColoursByState) {
    const QColor pressedFill = Color(u"1D2025");
    const struct {
        bool flash, playing, pressed, gate, loop, sample;
        QColor fill, outline;
        double width;
        QString badge;
        double numberAlpha, nameAlpha, glow;
    } cases[] = {
        // idle, pressed, looping, no sample: the example of the face's colour table
        {false, false, true, false, true, false, pressedFill, withOpacity(Palette::accent(), 0.55), 1.5, "L",
         0.35, 0.25, 0},
        {false, false, false, true, true, true, Palette::controlDim(), withOpacity(Palette::accent(), 0.55),
         1.5, "GL", 1, 1, 0},
        {false, false, false, true, false, true, Palette::controlDim(), withOpacity(Palette::accent(), 0.55),
         1.5, "G", 1, 1, 0},
        {false, false, false, false, false, true, Palette::controlDim(), Palette::hairline(), 1, "", 1, 1, 0},
        {false, true, true, true, true, true, Palette::accent(), Palette::accent(), 1, "", 1, 1, 0.4},
        {true, true, false, false, false, false, Palette::accent(), Palette::accent(), 1, "", 1, 1, 0.65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flash << c.playing << c.pressed << c.gate << c.loop << c.sample);
        const PadFaceStyle style = padFaceStyle(c.flash, c.playing, c.pressed, c.gate, c.loop, c.sample);
        EXPECT_EQ(style.fill, c.fill);
        EXPECT_EQ(style.outline, c.outline);
        EXPECT_EQ(style.outlineWidth, c.width);
        EXPECT_EQ(style.badge, c.badge);
        EXPECT_EQ(style.glowOpacity, c.glow);
        const QColor lit = Palette::chassis(), dim = Palette::inkDim();
        const bool isLit = c.flash || c.playing;
        EXPECT_EQ(style.number, isLit ? lit : withOpacity(dim, c.numberAlpha));
        EXPECT_EQ(style.name, isLit ? lit : withOpacity(dim, c.nameAlpha));
    }
    EXPECT_EQ(padNumberText(0), "");
    EXPECT_EQ(padNumberText(-3), "");
    EXPECT_EQ(padNumberText(4), "04");
    EXPECT_EQ(padNumberText(16), "16");
}

TEST_F(PadViewTest, APressTapsOnceAndItsEndReleases) {
    const auto view = makeView();
    EXPECT_EQ(view->sizeHint(), QSize(104, 104)) << "no height: square, in a frame 4 points larger";
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(view->isPressed());
    for (const QPoint at : {QPoint(40, 40), QPoint(80, 20), QPoint(200, 200)})
        QTest::mouseMove(view.get(), at);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(releases, 0);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(view->isPressed());
    EXPECT_EQ(makeView(true, 60.0)->sizeHint(), QSize(104, 64));
}

TEST_F(PadViewTest, ADroppedFileArrivesAsItIsAndOnlyTheFirst) {
    const auto view = makeView();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/music/Snare Hit.wav"), QUrl::fromLocalFile("/music/kick.wav")});
    bool ring = false;
    EXPECT_TRUE(drop(*view, files, &ring));
    EXPECT_TRUE(ring);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].file, "/music/Snare Hit.wav");
    EXPECT_FALSE(drops[0].temporaryCopy);
}

TEST_F(PadViewTest, WhatIsRefused) {
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/kick.wav")});
    QMimeData text;
    text.setText("kick");
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/music/kick.wav")});
    const auto view = makeView();
    EXPECT_FALSE(drop(*view, remote));
    EXPECT_FALSE(drop(*view, text));
    // Without a drop action (the editor's preview pad) nothing is taken and no ring shows.
    const auto preview = makeView(false);
    bool ring = true;
    EXPECT_FALSE(drop(*preview, file, &ring));
    EXPECT_FALSE(ring);
    EXPECT_TRUE(drops.empty());
}

TEST_F(PadViewTest, AudioThatComesOnlyAsDataIsCopiedFirst) {
    const auto view = makeView();
    QMimeData data;
    data.setData("audio/x-wav", "RIFF....WAVE");
    EXPECT_TRUE(drop(*view, data));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_TRUE(drops[0].temporaryCopy);
    const QFileInfo copy(drops[0].file);
    EXPECT_EQ(copy.fileName(), "dropped.wav");
    EXPECT_EQ(copy.dir().dirName().size(), 36) << "a folder of its own, named by a new UUID";
    EXPECT_EQ(QFileInfo(copy.dir().path()).path(), QDir(paths::temporaryDir()).path());
    QFile file(drops[0].file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "RIFF....WAVE");
    file.remove();
    QDir().rmdir(copy.path());
}

TEST_F(PadViewTest, PictureOfALitPad) {
    const auto view = makeView();
    pad.setSampleURL("/s.wav");
    const QPoint centre(52, 52), outsideBody(1, 52);
    EXPECT_EQ(pixel(*view, centre), Palette::controlDim());
    const QColor quiet = pixel(*view, outsideBody);
    pad.setIsPlaying(true);
    EXPECT_EQ(pixel(*view, centre), Palette::accent());
    const QColor glowing = pixel(*view, outsideBody);
    EXPECT_GT(glowing.red() - glowing.blue(), quiet.red() - quiet.blue() + 20) << "amber glow past the body";
}

// Each animation stepped by hand: its time and curve, and the face half-way through.
TEST_F(PadViewTest, APressAFlashAndTheDropRingEaseInAndOut) {
    const auto view = makeView();
    pad.setSampleURL("/s.wav");
    const QPoint body(15, 52);
    const auto mid = [](const QColor& a, const QColor& b, double t) {
        PadFaceStyle from, to;
        from.fill = a;
        to.fill = b;
        return mixedStyle(from, to, t).fill;
    };

    EasedValue& press = view->pressAnimation();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(press.animation().duration(), 70);
    EXPECT_EQ(press.animation().easingCurve(), easing::easeInOut());
    press.animation().setCurrentTime(35);
    EXPECT_DOUBLE_EQ(view->shownScale(), 0.975);
    EXPECT_EQ(view->shownStyle().fill, mid(Palette::controlDim(), Color(u"1D2025"), 0.5));
    press.animation().setCurrentTime(70);
    EXPECT_DOUBLE_EQ(view->shownScale(), 0.95);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(30, 30));
    press.animation().setCurrentTime(70);
    EXPECT_DOUBLE_EQ(view->shownScale(), 1);

    EasedValue& flash = view->flashAnimation();
    pad.setIsTriggerFlash(true);
    EXPECT_TRUE(flash.isRunning()) << "the flag is followed as it lands, with no turn of the event loop";
    EXPECT_EQ(flash.animation().duration(), 160);
    EXPECT_EQ(flash.animation().easingCurve(), easing::easeOut());
    flash.animation().setCurrentTime(80); // an ease-out is three quarters there at half time
    EXPECT_DOUBLE_EQ(view->shownStyle().glowOpacity, 0.75 * 0.65);
    const QColor halfLit = mid(Palette::controlDim(), Palette::accent(), 0.75);
    EXPECT_EQ(view->shownStyle().fill, halfLit);
    EXPECT_TRUE(sameColour(pixel(*view, body), halfLit)) << "painted as it stands";
    flash.animation().setCurrentTime(160);
    EXPECT_EQ(pixel(*view, body).rgb(), Palette::accent().rgb());
    pad.setIsTriggerFlash(false);
    flash.animation().setCurrentTime(80);
    EXPECT_DOUBLE_EQ(view->shownStyle().glowOpacity, 0.25 * 0.65);
    flash.animation().setCurrentTime(160);
    EXPECT_EQ(pixel(*view, body).rgb(), Palette::controlDim().rgb());

    // Playing lights the pad at once; a flash over it only brightens the glow.
    pad.setIsPlaying(true);
    EXPECT_EQ(view->shownStyle().glowOpacity, 0.4);
    pad.setIsTriggerFlash(true);
    flash.animation().setCurrentTime(80);
    EXPECT_DOUBLE_EQ(view->shownStyle().glowOpacity, 0.4 + 0.75 * 0.25);
    EXPECT_EQ(view->shownStyle().fill, Palette::accent());

    EasedValue& ring = view->dropRingAnimation();
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/music/kick.wav")});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_EQ(ring.animation().duration(), 120);
    EXPECT_EQ(ring.animation().easingCurve(), easing::easeOut());
    ring.animation().setCurrentTime(60);
    EXPECT_DOUBLE_EQ(ring.value(), 0.75);
    ring.animation().setCurrentTime(120);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.get(), &leave);
    ring.animation().setCurrentTime(60);
    EXPECT_DOUBLE_EQ(ring.value(), 0.25);
}

TEST_F(PadViewTest, AnotherPadShowsAsItIsWithoutTheFlashOfTheOneBefore) {
    const auto view = makeView();
    pad.setIsTriggerFlash(true);
    view->flashAnimation().animation().setCurrentTime(160);
    PadSlot other{1, 12};
    int faceChanges = 0;
    QObject::connect(view.get(), &PadView::faceChanged, [&] { ++faceChanges; });
    view->setPad(&other);
    EXPECT_GT(faceChanges, 0) << "the grid repaints the glow it draws for this face";
    EXPECT_EQ(view->shownStyle().glowOpacity, 0);
    faceChanges = 0;
    other.setIsPlaying(true);
    EXPECT_EQ(faceChanges, 1);
    EXPECT_EQ(view->shownStyle().glowOpacity, 0.4);
}
