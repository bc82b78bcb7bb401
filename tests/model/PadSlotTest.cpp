/*
 * Checks one pad on its own: what it holds when made, how it names itself, when it announces a
 * change and how its flash ends. The helpers fill() and expectEmptyContent() stand for the two
 * ends of a pad's content, and the clear and copy tests run from one to the other. Shown is a
 * snapshot taken inside the signal handler, so a test can compare what a listener read with what
 * the pad holds afterwards. The flash tests install a hand-driven clock before the first flash()
 * and then advance it in small steps.
 */
#include "Q27AU/model/PadSlot.h"
#include "platform/Dispatch.h"
#include "tests/model/Q27ModelFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using q27::ManualScheduler;
using q27::PadSlot;
using q27::ScopedMainScheduler;
using q27::test::Announcements;

namespace {

// Every content field away from its creation value, and both flags on.
void fill(PadSlot& pad) {
    // Sixteen content writes come first, then the two flags. The announcement counts in the clear
    // and copy tests rest on each of them differing from a new pad's value: a field left at its
    // default here would lower those counts by one.
    pad.setSampleURL(QStringLiteral("/tmp/kick.wav"));
    pad.setSampleName("Kick");
    pad.setVolume(0.5f);
    pad.setPitch(-3);
    pad.setSpeed(1.25f);
    pad.setAttack(0.1f);
    pad.setRelease(0.2f);
    pad.setIsLooping(true);
    pad.setGate(true);
    pad.setReverse(true);
    pad.setStartPoint(0.25f);
    pad.setEndPoint(0.75f);
    pad.setTone(-0.5f);
    pad.setDrive(0.3f);
    pad.setCrush(0.4f);
    pad.setPan(0.6f);
    pad.setIsPlaying(true);
    pad.setIsTriggerFlash(true);
}

// Leaves the two flags to the caller, because clear() resets one of them and not the other.
void expectEmptyContent(const PadSlot& pad) {
    EXPECT_FALSE(pad.hasSample());
    EXPECT_EQ(pad.sampleName(), "");
    EXPECT_EQ(pad.volume(), 1);
    EXPECT_EQ(pad.pitch(), 0);
    EXPECT_EQ(pad.speed(), 1);
    EXPECT_EQ(pad.attack(), 0);
    EXPECT_EQ(pad.release(), 0);
    EXPECT_FALSE(pad.isLooping());
    EXPECT_FALSE(pad.gate());
    EXPECT_FALSE(pad.reverse());
    EXPECT_EQ(pad.startPoint(), 0);
    EXPECT_EQ(pad.endPoint(), 1);
    EXPECT_EQ(pad.tone(), 0);
    EXPECT_EQ(pad.drive(), 0);
    EXPECT_EQ(pad.crush(), 0);
    EXPECT_EQ(pad.pan(), 0);
}

} // namespace

// Two pads made for the same bank and position must still differ in id, so the id cannot be
// derived from the indices.
TEST(PadSlot, StartsEmptyWithItsOwnIdentity) {
    PadSlot pad(2, 5), other(2, 5);
    expectEmptyContent(pad);
    EXPECT_FALSE(pad.isPlaying());
    EXPECT_FALSE(pad.isTriggerFlash());
    EXPECT_EQ(pad.displayName(), "---");
    EXPECT_EQ(pad.bankIndex(), 2);
    EXPECT_EQ(pad.padIndex(), 5);
    EXPECT_FALSE(pad.id().isNull());
    EXPECT_NE(pad.id(), other.id());
}

// The limit is ten characters as a reader counts them. Eleven are cut to the first nine plus an
// ellipsis, so the shown name is ten long again: ABCDEFGHIJK becomes ABCDEFGHI…. The joined emoji
// of the last row must come back whole, although each one is built from three code points.
TEST(PadSlot, DisplayNameCountsUserPerceivedCharacters) {
    const QString e = QStringLiteral("e\u0301"); // one character, two code points
    const struct {
        QString name, shown;
    } cases[] = {
        {"", "---"},
        {"Kick", "Kick"},
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"ABCDEFGHIJK", "ABCDEFGHI…"},
        // 10 characters in 13 code points stay whole.
        {e + e + e + "DEFGHIJ", e + e + e + "DEFGHIJ"},
        // 11 characters in 14 code points: cut after the ninth character, never inside one.
        {e + e + e + "DEFGHIJK", e + e + e + "DEFGHI…"},
        {QStringLiteral("👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩"
                        "‍"
                        "💻"),
         QStringLiteral("👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩"
                        "‍"
                        "💻")},
    };
    for (const auto& c : cases) {
        PadSlot pad(0, 0);
        pad.setSampleName(c.name);
        EXPECT_EQ(pad.displayName(), c.shown) << c.name.toStdString();
    }
}

// The letter is the bank counted from A, so bank 9 gives J. Numbers run in rows of four with the
// lowest row last: (3 - pad / 4) * 4 + pad % 4 + 1. Pad 0 gives 3 * 4 + 0 + 1 = 13, and pad 7
// gives 2 * 4 + 3 + 1 = 12, always printed with two digits.
TEST(PadSlot, LabelIsBankLetterAndPrintedNumber) {
    const QStringList printed = {"13", "14", "15", "16", "09", "10", "11", "12",
                                 "05", "06", "07", "08", "01", "02", "03", "04"};
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ(PadSlot(0, pad).label(), "A" + printed[pad]);
    EXPECT_EQ(PadSlot(9, 7).label(), "J12");
    EXPECT_EQ(PadSlot(9, 15).label(), "J04");
}

namespace {

// Everything a listener can read of a pad.
struct Shown {
    // The comparison is memberwise, so a readable value missing from this struct would make its
    // setter look as if it had changed nothing.
    std::optional<QString> sampleURL;
    std::optional<QByteArray> missingSampleBookmark;
    QString sampleName;
    q27::PadSettings settings;
    bool isPlaying = false;
    bool isTriggerFlash = false;
    bool operator==(const Shown&) const = default;
};

// The values are matched to the members of Shown by position. The two flags share a type, so
// swapping them would still compile.
Shown shown(const PadSlot& pad) {
    return {pad.sampleURL(), pad.missingSampleBookmark(), pad.sampleName(), pad.settings(),
            pad.isPlaying(),  pad.isTriggerFlash()};
}

} // namespace

// Runs one table of writes through the same three checks: one announcement for a new value, the
// value already stored when the announcement arrives, and silence when the same write is repeated.
TEST(PadSlot, EachSetterAnnouncesOnceTheValueHasChangedAndNotForAnEqualValue) {
    using Write = std::function<void(PadSlot&)>;
    struct Case {
        const char* setter;
        Write write;
        // Does nothing by default; only a row that needs a prepared pad supplies its own step.
        Write before = [](PadSlot&) {};
    };
    const std::vector<Case> cases{
        {"setSampleURL", [](PadSlot& p) { p.setSampleURL(QStringLiteral("/tmp/kick.wav")); }},
        // The same (absent) file still forgets the bookmark of a missing one: a change.
        {"setSampleURL over a missing file", [](PadSlot& p) { p.setSampleURL(std::nullopt); },
         [](PadSlot& p) { p.setMissingSampleBookmark(QByteArray("mark")); }},
        {"setMissingSampleBookmark", [](PadSlot& p) { p.setMissingSampleBookmark(QByteArray("mark")); }},
        {"setSampleName", [](PadSlot& p) { p.setSampleName("Kick"); }},
        {"setSettings, one setting new",
         [](PadSlot& p) {
             // Starts from the pad's current settings so that a single field differs. The other
             // thirteen must stay silent for the count to be one.
             auto settings = p.settings();
             settings.tone = -0.5f;
             p.setSettings(settings);
         }},
        {"setVolume", [](PadSlot& p) { p.setVolume(0.5f); }},
        {"setPitch, unclamped", [](PadSlot& p) { p.setPitch(40); }},
        {"setSpeed", [](PadSlot& p) { p.setSpeed(1.25f); }},
        {"setAttack", [](PadSlot& p) { p.setAttack(0.1f); }},
        {"setRelease", [](PadSlot& p) { p.setRelease(0.2f); }},
        {"setIsLooping", [](PadSlot& p) { p.setIsLooping(true); }},
        {"setGate", [](PadSlot& p) { p.setGate(true); }},
        {"setReverse", [](PadSlot& p) { p.setReverse(true); }},
        {"setStartPoint", [](PadSlot& p) { p.setStartPoint(0.25f); }},
        {"setEndPoint", [](PadSlot& p) { p.setEndPoint(0.75f); }},
        {"setTone", [](PadSlot& p) { p.setTone(-0.5f); }},
        {"setDrive", [](PadSlot& p) { p.setDrive(0.3f); }},
        {"setCrush", [](PadSlot& p) { p.setCrush(0.4f); }},
        {"setPan", [](PadSlot& p) { p.setPan(0.6f); }},
        {"setIsPlaying", [](PadSlot& p) { p.setIsPlaying(true); }},
        {"setIsTriggerFlash", [](PadSlot& p) { p.setIsTriggerFlash(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        PadSlot pad(0, 0);
        // Runs before the snapshot and before the listener is connected, so the preparation is
        // neither counted nor taken for the change under test.
        c.before(pad);
        const Shown old = shown(pad);
        std::vector<Shown> seen;
        // Reads the pad from inside the signal. If a setter announced before storing, this
        // snapshot would still equal the old one.
        QObject::connect(&pad, &PadSlot::changed, [&] { seen.push_back(shown(pad)); });
        c.write(pad);
        // Stops the case here when nothing was announced, since the next checks index the first
        // entry.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen[0], old);
        EXPECT_EQ(seen[0], shown(pad)) << "listeners read the value as stored";
        c.write(pad);
        EXPECT_EQ(seen.size(), 1u) << "an equal value announces nothing";
    }
}

// The pad is filled first, so the reset has something to undo in each field, while id, bank and
// position must survive it.
TEST(PadSlot, ClearResetsContentAndPlayingButNotTheFlash) {
    PadSlot pad(3, 9);
    const auto id = pad.id();
    fill(pad);
    // Created after fill(), so that the writes made there are not part of the count.
    Announcements announcements(&pad);
    pad.clear();
    expectEmptyContent(pad);
    EXPECT_FALSE(pad.isPlaying());
    EXPECT_TRUE(pad.isTriggerFlash()) << "a running flash ends by itself";
    EXPECT_EQ(pad.id(), id);
    EXPECT_EQ(pad.bankIndex(), 3);
    EXPECT_EQ(pad.padIndex(), 9);
    // Sixteen content fields plus the playing flag. The flash flag stays on and adds nothing.
    EXPECT_EQ(announcements.count(), 17);
    pad.clear();
    EXPECT_EQ(announcements.count(), 17) << "an empty pad cleared again has nothing to announce";
}

// The source has both flags on and the copy has both off, so a flag carried over by mistake would
// show at the end.
TEST(PadSlot, CopySettingsTakesContentButNotIdentityOrFlags) {
    PadSlot source(1, 2), copy(4, 7);
    fill(source);
    Announcements announcements(&copy);
    copy.copySettings(source);
    // One fewer than for clear(): the sixteen content fields, without the playing flag.
    EXPECT_EQ(announcements.count(), 16);
    EXPECT_EQ(copy.sampleURL(), source.sampleURL());
    EXPECT_EQ(copy.sampleName(), "Kick");
    EXPECT_EQ(copy.volume(), 0.5f);
    EXPECT_EQ(copy.pitch(), -3);
    EXPECT_EQ(copy.speed(), 1.25f);
    EXPECT_EQ(copy.attack(), 0.1f);
    EXPECT_EQ(copy.release(), 0.2f);
    EXPECT_TRUE(copy.isLooping());
    EXPECT_TRUE(copy.gate());
    EXPECT_TRUE(copy.reverse());
    EXPECT_EQ(copy.startPoint(), 0.25f);
    EXPECT_EQ(copy.endPoint(), 0.75f);
    EXPECT_EQ(copy.tone(), -0.5f);
    EXPECT_EQ(copy.drive(), 0.3f);
    EXPECT_EQ(copy.crush(), 0.4f);
    EXPECT_EQ(copy.pan(), 0.6f);
    EXPECT_FALSE(copy.isPlaying());
    EXPECT_FALSE(copy.isTriggerFlash());
    EXPECT_NE(copy.id(), source.id());
    EXPECT_EQ(copy.bankIndex(), 4);
    EXPECT_EQ(copy.padIndex(), 7);
}

TEST(PadSlot, SetSettingsWritesTheFourteenSettingsEachAnnounced) {
    PadSlot pad(0, 0);
    pad.setSampleURL(QStringLiteral("/tmp/kick.wav"));
    pad.setSampleName("Kick");
    // Each of the fourteen values differs from a new pad's, which is what makes the count below
    // come to fourteen.
    const q27::PadSettings settings{.volume = 0.5f,
                                    .pitch = -3,
                                    .speed = 1.25f,
                                    .attack = 0.1f,
                                    .release = 0.2f,
                                    .isLooping = true,
                                    .gate = true,
                                    .reverse = true,
                                    .startPoint = 0.25f,
                                    .endPoint = 0.75f,
                                    .tone = -0.5f,
                                    .drive = 0.3f,
                                    .crush = 0.4f,
                                    .pan = 0.6f};
    Announcements announcements(&pad);
    pad.setSettings(settings);
    EXPECT_EQ(announcements.count(), 14);
    EXPECT_EQ(pad.settings(), settings);
    EXPECT_EQ(pad.crush(), 0.4f);
    EXPECT_EQ(pad.sampleName(), "Kick") << "file and name are not settings";
    EXPECT_TRUE(pad.hasSample());
    // Empty braces give a default-made settings value, which has to match a fresh pad, including
    // an end point of 1 rather than 0.
    pad.setSettings({});
    EXPECT_EQ(pad.settings(), q27::PadSettings{}) << "a new pad's values";
    EXPECT_EQ(pad.endPoint(), 1);
}

// The bookmark is part of the content, so copySettings() carries it and clear() drops it, yet
// hasSample() stays false while only the bookmark is there.
TEST(PadSlot, AMissingSampleTravelsWithACopyUntilThePadIsGivenASampleOrNone) {
    PadSlot source(0, 0), copy(0, 1);
    source.setMissingSampleBookmark(QByteArray("/gone.wav"));
    copy.copySettings(source);
    EXPECT_EQ(copy.missingSampleBookmark(), "/gone.wav");
    EXPECT_FALSE(copy.hasSample());
    // The copy has no sample already, so the URL itself does not change here; the call must still
    // drop the bookmark.
    copy.setSampleURL(std::nullopt);
    EXPECT_FALSE(copy.missingSampleBookmark());
    source.clear();
    EXPECT_FALSE(source.missingSampleBookmark());
}

// Each flash lasts 120 ms from its own start. The first runs from 0 to 120 ms and the second from
// 50 to 170 ms, and the flag goes off at the earlier end. The later end finds it off already and
// leaves it so.
TEST(PadSlot, OverlappingFlashesEachEndOnTheirOwnClock) {
    ManualScheduler clock;
    // Declared after the clock, so it is destroyed first and the scheduler is never installed
    // without a living clock behind it.
    ScopedMainScheduler installed(clock);
    PadSlot pad(0, 0);
    pad.flash();
    clock.advance(0.050);
    pad.flash();
    clock.advance(0.069);
    EXPECT_TRUE(pad.isTriggerFlash()) << "at 119 ms";
    clock.advance(0.001);
    EXPECT_FALSE(pad.isTriggerFlash()) << "the first flash ends at 120 ms, though a second one started";
    clock.advance(0.050);
    EXPECT_FALSE(pad.isTriggerFlash());
    EXPECT_EQ(clock.waiting(), 0u);
}

// A scheduled end may outlive its pad and must then touch nothing. The first flash is due at 120
// ms and the second, started at 100 ms, at 220 ms. At 150 ms the first end has run and the new pad
// is still lit.
TEST(PadSlot, AFlashOutlivingItsPadDoesNothing) {
    ManualScheduler clock;
    ScopedMainScheduler installed(clock);
    auto pad = std::make_unique<PadSlot>(0, 0);
    pad->flash();
    // Destroys the pad while the end of its flash is still waiting in the clock.
    pad.reset();
    clock.advance(0.1);
    PadSlot next(0, 0); // may well take the freed pad's place
    next.flash();
    clock.advance(0.05);
    EXPECT_TRUE(next.isTriggerFlash()) << "the gone pad's flash ended at 120 ms without touching this one";
    EXPECT_EQ(clock.waiting(), 1u) << "only the second flash's end is left";
    clock.advance(0.1);
    EXPECT_FALSE(next.isTriggerFlash());
}
