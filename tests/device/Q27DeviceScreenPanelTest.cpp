// The pattern panel's and the pattern grid's operations on the screen core: bar counts and pins,
// clearing and copying slots with their section tags, and the grid's hits and held levels.
#include "Q27AU/patterns/PatternSection.h"
#include "tests/device/DeviceScreenFixture.h"

#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

PatternEvent hit(std::int64_t step, std::int64_t pad, std::optional<float> velocity = std::nullopt) {
    return PatternEvent{step, pad, velocity, std::nullopt};
}

using Pin = std::optional<std::int64_t>;

} // namespace

TEST_F(DeviceScreenTest, BarCycleAndWhatItDoesToThePin) {
    PatternStore& store = model->patternStore();
    const auto screen = makeScreen();
    const struct {
        std::int64_t bars;
        Pin pin;
        std::int64_t next;
        Pin pinAfter;
    } cases[] = {
        {1, std::nullopt, 2, std::nullopt},
        {2, 1, 4, 1}, // still inside
        {4, 3, 8, 3},
        {8, 5, 1, std::nullopt}, // no bar 5 in one bar
        {8, 0, 1, 0},
        {3, 2, 4, 2}, // stored from a file: out of the cycle, to 4
        {5, 4, 4, std::nullopt},
        {0, std::nullopt, 2, std::nullopt}, // read as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bars << " bars, pin " << c.pin.value_or(-1));
        store.setPatternBars("0_0", c.bars);
        screen->setPinnedBar(c.pin);
        screen->cycleBars();
        EXPECT_EQ(store.bars(0), c.next);
        EXPECT_EQ(screen->pinnedBar(), c.pinAfter);
        store.waitForSaves();
        EXPECT_EQ(PatternStore::decodeBars(readAll(productFolder() + "/patternBars.json"))->at("0_0"), c.next)
            << "saved";
    }
}

TEST_F(DeviceScreenTest, PinsFromBarButtonsSwipesAndSlotTaps) {
    PatternStore& store = model->patternStore();
    const auto screen = makeScreen();
    store.setPatternBars("0_0", 4);
    screen->toggleBarPin(2);
    EXPECT_EQ(screen->pinnedBar(), 2);
    screen->toggleBarPin(1);
    EXPECT_EQ(screen->pinnedBar(), 1);
    screen->toggleBarPin(1);
    EXPECT_EQ(screen->pinnedBar(), std::nullopt);

    // Swipes: from the playing bar, or from the pin, wrapping; a one-bar slot never moves.
    const struct {
        std::int64_t bars;
        std::int64_t currentStep;
        Pin pin;
        int delta;
        Pin after;
        std::int64_t shown;
    } swipes[] = {
        {4, 37, std::nullopt, +1, 3, 3},
        {4, 37, std::nullopt, -1, 1, 1},
        {4, 0, 0, -1, 3, 3},
        {4, 0, 3, +1, 0, 0},
        {1, 20, std::nullopt, +1, std::nullopt, 0},
        {4, 0, 5, +1, 2, 2}, // a pin past the slot's end wraps into it
    };
    loaded(0);
    for (const auto& s : swipes) {
        SCOPED_TRACE(testing::Message()
                     << s.bars << " bars, step " << s.currentStep << ", delta " << s.delta);
        store.setPatternBars("0_0", s.bars);
        if (screen->isPatternPlaying()) screen->stopPattern();
        screen->startPattern();
        screen->followSixteenth(s.currentStep, clock, stepAt120);
        screen->setPinnedBar(s.pin);
        screen->gridStepBar(s.delta);
        EXPECT_EQ(screen->pinnedBar(), s.after);
        EXPECT_EQ(screen->shownBar(), s.shown);
    }

    // The grid shows a pin past the slot's end at its last bar; a slot tap unpins and lights the slot.
    store.setPatternBars("0_0", 4);
    screen->setPinnedBar(5);
    EXPECT_EQ(screen->shownBar(), 3);
    screen->selectSlot(6);
    EXPECT_EQ(store.currentSlot(0), 6);
    EXPECT_EQ(screen->pinnedBar(), std::nullopt);
    EXPECT_EQ(defaults->object("patternSlots.v1"), nlohmann::json({{"0", 6}}));
}

TEST_F(DeviceScreenTest, ClearKeepsTheBarsAndTheTag) {
    PatternStore& store = model->patternStore();
    const auto screen = makeScreen();
    const struct {
        const char* name;
        std::int64_t slot;
        std::optional<std::int64_t> storedBars;
        std::int64_t barsAfter;
    } cases[] = {
        {"bars set with BAR", 2, 4, 4},
        {"bars only from the hits (3)", 3, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = PatternStore::slotKey(0, c.slot);
        store.setPattern(key, {hit(0, 1), hit(40, 3)});
        if (c.storedBars) store.setPatternBars(key, *c.storedBars);
        PatternSection::setSection("CHO", 0, int(c.slot), *defaults);
        screen->selectSlot(c.slot);
        screen->clearSlotAction();
        EXPECT_FALSE(store.hasPattern(0, c.slot));
        EXPECT_TRUE(screen->litSlotEmpty());
        EXPECT_EQ(store.bars(0), c.barsAfter);
        store.waitForSaves();
        EXPECT_FALSE(
            PatternStore::decodePatterns(readAll(productFolder() + "/patterns.json"))->contains(key));
        // The tag stays stored and comes back with the next hit.
        screen->gridToggle(5, 0);
        EXPECT_TRUE(store.hasPattern(0, c.slot));
        EXPECT_EQ(screen->slotSection(c.slot), "CHO");
    }
}

TEST_F(DeviceScreenTest, HoldingASlotCopiesTheLitOneWithItsTag) {
    PatternStore& store = model->patternStore();
    const auto screen = makeScreen();
    const struct {
        const char* name;
        std::int64_t lit, target;
        std::vector<PatternEvent> events;
        std::optional<std::int64_t> bars;
        std::optional<std::string> tag;
        std::int64_t barsAfter;
    } cases[] = {
        {"an empty untagged P1 onto P4", 0, 3, {}, std::nullopt, std::nullopt, 1},
        {"P2 tagged VRS onto P5", 1, 4, {hit(3, 2, 0.5f), hit(20, 7)}, 8, "VRS", 8},
        {"a slot copied onto itself", 5, 5, {hit(1, 1)}, 2, "INT", 2},
        {"a target outside the eight", 6, 8, {hit(1, 1)}, 2, "BRK", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string to = PatternStore::slotKey(0, c.target);
        if (c.target < 8) { // the target starts filled, with 4 bars and a tag of its own
            store.setPattern(to, {hit(0, 9), hit(63, 9)});
            store.setPatternBars(to, 4);
            PatternSection::setSection("OUT", 0, int(c.target), *defaults);
        }
        const std::string from = PatternStore::slotKey(0, c.lit);
        if (c.lit != c.target) {
            store.setPattern(from, c.events);
            if (c.bars) store.setPatternBars(from, *c.bars);
            PatternSection::setSection(c.tag, 0, int(c.lit), *defaults);
        }
        screen->selectSlot(c.lit);
        const auto patternsBefore = store.patterns();
        const auto tagsBefore = PatternSection::loadSlotSections(*defaults);
        screen->copyLitSlot(c.target);

        if (c.lit == c.target || c.target > 7) {
            EXPECT_EQ(store.patterns(), patternsBefore);
            EXPECT_EQ(PatternSection::loadSlotSections(*defaults), tagsBefore);
            continue;
        }
        EXPECT_EQ(store.events(0, c.target), c.events);
        EXPECT_EQ(store.bars(0, c.target), c.barsAfter);
        EXPECT_EQ(store.patternBars().contains(to), c.bars.has_value());
        EXPECT_EQ(screen->slotSection(c.target), c.tag);
        EXPECT_EQ(store.currentSlot(0), c.lit) << "the hold lights nothing";
    }
}

TEST_F(DeviceScreenTest, LinkPatternsAndExpansionFlags) {
    PatternStore& store = model->patternStore();
    const auto screen = makeScreen();
    EXPECT_TRUE(store.isLinked(0));
    screen->toggleLinkAction();
    EXPECT_FALSE(store.isLinked(0));
    EXPECT_EQ(defaults->object("patternLink.v1"), nlohmann::json({{"0", false}}));
    screen->toggleLinkAction();
    EXPECT_TRUE(store.isLinked(0));

    screen->openPatterns();
    EXPECT_TRUE(screen->showPatterns());
    EXPECT_FALSE(screen->showPresets());
    screen->togglePatternExpanded();
    EXPECT_TRUE(screen->patternExpanded());
    screen->togglePatternExpanded();
    EXPECT_FALSE(screen->patternExpanded());
}

TEST_F(DeviceScreenTest, GridTogglesAndHeldLevels) {
    PatternStore& store = model->patternStore();
    int haptics = 0;
    DeviceScreenServices services;
    services.holdHaptic = [&] { ++haptics; };
    const auto screen = makeScreen(services);
    loaded(5);
    const QString patternsFile = productFolder() + "/patterns.json";
    const auto saved = [&] {
        store.waitForSaves();
        return PatternStore::decodePatterns(readAll(patternsFile)).value_or(PatternStore::Patterns())["0_0"];
    };

    // A tap adds a hit without velocity and auditions it; the second removes it, silently.
    screen->gridToggle(4, 5);
    EXPECT_EQ(saved(), std::vector<PatternEvent>{hit(4, 5)});
    screen->gridToggle(4, 5);
    EXPECT_TRUE(saved().empty());
    EXPECT_EQ(backend.callsOf("trigger"), QStringList{"trigger 5 1"});

    // A hold on an empty cell creates the hit (auditioned), reads 100% and fires the haptic once.
    EXPECT_FLOAT_EQ(screen->beginGridHold(7, 5), 1.0f);
    ASSERT_TRUE(screen->gridHold());
    EXPECT_EQ(screen->gridHold()->readout, "LVL 100%");
    EXPECT_EQ(haptics, 1);
    EXPECT_EQ(backend.callsOf("trigger").size(), 2);

    // Levels are stored at once but saved only at the end; 0.98…1.02 keeps no velocity.
    const struct {
        float level;
        std::optional<float> stored;
        const char* readout;
    } levels[] = {
        {2.15f, 1.3f, "LVL 130%"},          {0.425f, 0.425f, "LVL 42%"},       {0.05f, 0.15f, "LVL 15%"},
        {1.019f, std::nullopt, "LVL 101%"}, {0.981f, std::nullopt, "LVL 98%"}, {0.97f, 0.97f, "LVL 97%"},
    };
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        screen->setGridHoldLevel(l.level);
        EXPECT_EQ(store.events(0, 0), std::vector<PatternEvent>{hit(7, 5, l.stored)});
        EXPECT_EQ(screen->gridHold()->readout, l.readout);
        EXPECT_EQ(saved(), std::vector<PatternEvent>{hit(7, 5)}) << "not saved while held";
    }
    screen->endGridHold();
    EXPECT_FALSE(screen->gridHold());
    EXPECT_EQ(saved(), std::vector<PatternEvent>{hit(7, 5, 0.97f)});

    // Holding an existing hit starts from its level and plays nothing; a hit that went away while
    // held is not brought back.
    EXPECT_FLOAT_EQ(screen->beginGridHold(7, 5), 0.97f);
    EXPECT_EQ(backend.callsOf("trigger").size(), 2);
    store.setPattern("0_0", {});
    screen->setGridHoldLevel(0.5f);
    EXPECT_TRUE(store.events(0, 0).empty());
    EXPECT_EQ(screen->gridHold()->readout, "LVL 50%");
    screen->endGridHold();
    screen->setGridHoldLevel(0.7f); // no hold: nothing
    EXPECT_TRUE(store.events(0, 0).empty());
    EXPECT_EQ(haptics, 2);
}
