// The part face's transport strip as plain functions: what each button shows for the transport's
// flags, the position readout and the FX dot's test; and the FX toggle on the screen core.
#include "Q27AU/device/TransportStrip.h"
#include "Q27AU/face/Palette.h"
#include "tests/device/DeviceScreenFixture.h"

#include <gtest/gtest.h>

namespace q27::test {
namespace {

// Walks the four transport states. While armed, REC is lit and asks for a hit but keeps its record
// symbol; it changes to the stop symbol only once recording runs, and PLAY then reads STOP because
// the pattern is playing too.
TEST(TransportStrip, ButtonsFollowTheTransport) {
    const struct {
        const char* state;
        bool playing, recording, armed;
        const char *playTitle, *playSymbol;
        bool playLit;
        const char *recTitle, *recSymbol;
        bool recLit;
    } cases[] = {
        {"idle", false, false, false, "PLAY", "play.fill", false, "REC", "record.circle", false},
        {"armed", false, false, true, "PLAY", "play.fill", false, "HIT A PAD", "record.circle", true},
        {"recording", true, true, false, "STOP", "stop.fill", true, "RECORDING", "stop.circle", true},
        {"playing", true, false, false, "STOP", "stop.fill", true, "REC", "record.circle", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The three buttons come back in the order play, rec, fx. The last two arguments, the FX
        // row's visibility and whether an effect is active, stay false here and have their own
        // test below.
        const auto [play, rec, fx] = transportStripButtons(c.playing, c.recording, c.armed, false, false);
        EXPECT_EQ(play.title, c.playTitle);
        EXPECT_EQ(play.symbol, c.playSymbol);
        EXPECT_EQ(play.lit, c.playLit);
        EXPECT_EQ(play.tint, Palette::accent());
        EXPECT_EQ(rec.title, c.recTitle);
        EXPECT_EQ(rec.symbol, c.recSymbol);
        EXPECT_EQ(rec.lit, c.recLit);
        EXPECT_EQ(rec.tint, Palette::red());
        EXPECT_FALSE(play.dot || rec.dot);
        EXPECT_EQ(fx.title, "FX");
        EXPECT_EQ(fx.symbol, "slider.horizontal.3");
        // The minimum widths are compared as one sum, 248.
        EXPECT_EQ(play.minimumWidth + rec.minimumWidth + fx.minimumWidth, 92 + 92 + 64);
    }
}

// Lit follows the row's visibility alone. The dot needs an active effect and a hidden row, so
// opening the row removes it.
TEST(TransportStrip, FxButtonLitWithItsRowAndDottedWhenAnEffectIsHidden) {
    const struct {
        bool partFX, active, lit, dot;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, true},
        {true, true, true, false},
        {true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.partFX << " active " << c.active);
        const StripButton fx = transportStripButtons(false, false, false, c.partFX, c.active)[2];
        EXPECT_EQ(fx.lit, c.lit);
        EXPECT_EQ(fx.dot, c.dot);
    }
}

TEST(TransportStrip, PositionReadout) {
    // Steps count from 0 with 16 to a bar, and bars are shown from 1: 37 / 16 is 2 in whole
    // numbers, so bar 3, and step 127 falls in bar 8. When stopped, the step is ignored.
    EXPECT_EQ(positionReadout(true, 37, 4), "BAR 3/4");
    EXPECT_EQ(positionReadout(true, 0, 4), "BAR 1/4");
    EXPECT_EQ(positionReadout(true, 127, 8), "BAR 8/8");
    EXPECT_EQ(positionReadout(false, 37, 4), "PATTERN");
}

TEST(TransportStrip, FxActiveAwayFromRest) {
    // Filter rests at 0.5 and the others at 0. The filter may stray by 0.04 either way but not by
    // 0.06; the others count above 0.02. Each is judged alone: four settings at 0.02 together stay
    // inactive.
    const struct {
        double filter, crush, delay, reverb, comp;
        bool active;
    } cases[] = {
        {0.5, 0, 0, 0, 0, false},    {0.54, 0, 0, 0, 0, false},  {0.56, 0, 0, 0, 0, true},
        {0.44, 0, 0, 0, 0, true},    {0.5, 0.03, 0, 0, 0, true}, {0.5, 0.02, 0.02, 0.02, 0.02, false},
        {0.5, 0, 0.021, 0, 0, true}, {0.5, 0, 0, 0.03, 0, true}, {0.5, 0, 0, 0, 0.03, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.filter << " " << c.crush << " " << c.delay << " " << c.reverb << " " << c.comp);
        EXPECT_EQ(fxActive(c.filter, c.crush, c.delay, c.reverb, c.comp), c.active);
    }
}

TEST_F(DeviceScreenTest, FxToggleShowsTheRowAndTheDotReadsTheStoredSettings) {
    const auto screen = makeScreen();
    EXPECT_FALSE(screen->partFX());
    EXPECT_FALSE(screen->fxActive());
    screen->toggleFXPanel();
    EXPECT_TRUE(screen->partFX());
    screen->toggleFXPanel();
    EXPECT_FALSE(screen->partFX());
    screen->setFxFilter(0.56);
    EXPECT_TRUE(screen->fxActive());
    // Puts the filter back to rest first, so that only the compressor setting can make the next
    // check true.
    screen->setFxFilter(0.5);
    screen->setFxComp(0.03);
    EXPECT_TRUE(screen->fxActive());
}

} // namespace
} // namespace q27::test
