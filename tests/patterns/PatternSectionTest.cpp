/*
 * Checks how a short preset is turned into a song section, and how the section tag of a bank's
 * slot is stored. The first half calls section(), tiledHits() or fill(), narrows the result by
 * step range and role, and compares it with hits worked out in the test. Steps count from the
 * start of the section, 16 to a bar, so bar n starts at 16 * n. Sections come sorted by step and
 * then role, while fill() is compared in the order it builds. The second half writes tags to a
 * temporary defaults file, waiting for pending writes before another store reads it.
 */
#include "Q27AU/patterns/PatternSection.h"
#include "Q27AU/patterns/PatternPreset.h"
#include "tests/patterns/BuiltInPresets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace q27 {
namespace {

using Hit = PatternPreset::Hit;

using test::builtIn;

// Both ends are included, and the order is kept, so comparisons also check how a section is
// sorted.
std::vector<Hit> between(const std::vector<Hit>& hits, std::int64_t first, std::int64_t last) {
    std::vector<Hit> out;
    std::copy_if(hits.begin(), hits.end(), std::back_inserter(out),
                 [&](const Hit& h) { return h.step >= first && h.step <= last; });
    return out;
}

std::vector<Hit> withRole(const std::vector<Hit>& hits, const std::string& role) {
    std::vector<Hit> out;
    std::copy_if(hits.begin(), hits.end(), std::back_inserter(out),
                 [&](const Hit& h) { return h.role == role; });
    return out;
}

std::vector<std::int64_t> stepsOf(const std::vector<Hit>& hits) {
    std::vector<std::int64_t> steps;
    for (const Hit& h : hits)
        steps.push_back(h.step);
    return steps;
}

Hit hit(std::int64_t step, std::string role, std::optional<float> vel = std::nullopt) {
    return {step, std::move(role), std::nullopt, vel};
}

// Compared with a tolerance: single and double precision differ in the last places.
void expectHits(const std::vector<Hit>& actual, const std::vector<Hit>& expected) {
    // A fatal check leaves just this helper, before expected[i] could be read past its end; the
    // calling test runs on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].step, expected[i].step);
        EXPECT_EQ(actual[i].role, expected[i].role);
        EXPECT_EQ(actual[i].pad, expected[i].pad);
        ASSERT_EQ(actual[i].vel.has_value(), expected[i].vel.has_value());
        if (actual[i].vel) {
            EXPECT_NEAR(*actual[i].vel, *expected[i].vel, 1e-6);
        }
    }
}

// The preset's hits moved by an offset, in section order (step, then role).
std::vector<Hit> shifted(std::vector<Hit> hits, std::int64_t offset) {
    for (Hit& h : hits)
        h.step += offset;
    // The role breaks ties: a hat and a kick on one step come out as hat, kick. Hits equal in both
    // keep the preset's order, as the sort is stable.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.step, a.role) < std::tie(b.step, b.role);
    });
    return hits;
}

TEST(PatternSection, CasesTagsAndTheSong) {
    const std::tuple<PatternSection::Value, const char*, const char*, int> rows[] = {
        {PatternSection::intro, "INTRO", "INT", 4},     {PatternSection::verse, "VERSE", "VRS", 8},
        {PatternSection::chorus, "CHORUS", "CHO", 8},   {PatternSection::bridge, "BRIDGE", "BRG", 8},
        {PatternSection::breakdown, "BREAK", "BRK", 4}, {PatternSection::outro, "OUTRO", "OUT", 4},
    };
    for (const auto& [section, raw, tag, bars] : rows) {
        EXPECT_EQ(PatternSection(section).rawValue(), raw);
        EXPECT_EQ(PatternSection(section).tag(), tag);
        EXPECT_EQ(PatternSection(section).bars(), bars);
        EXPECT_EQ(PatternSection::fromRawValue(raw), PatternSection(section));
    }
    // Lookup goes by the exact text: lower case fails, and so does the name of the case itself,
    // since the text of breakdown is BREAK.
    EXPECT_EQ(PatternSection::fromRawValue("break"), std::nullopt);
    EXPECT_EQ(PatternSection::fromRawValue("BREAKDOWN"), std::nullopt);
    // One of each section would make 36 bars (4 + 8 + 8 + 8 + 4 + 4), so 56 shows that the song
    // order repeats some.
    int songBars = 0;
    for (PatternSection s : PatternSection::songOrder)
        songBars += s.bars();
    EXPECT_EQ(songBars, 56);
}

TEST(PatternSection, Tiling) {
    // Two bars make a period of 32 steps. Tiling to 5 bars covers steps 0 to 79, so the third copy
    // keeps 0 + 64 = 64 and loses 20 + 64 = 84.
    const PatternPreset twoBars("T", "ROCK", 100, 2, {hit(0, "kick"), hit(20, "hat"), hit(40, "snare")},
                                false);
    EXPECT_TRUE(twoBars.tiledHits(0).empty());
    EXPECT_TRUE(twoBars.tiledHits(-3).empty());
    EXPECT_EQ(stepsOf(twoBars.tiledHits(1)), (std::vector<std::int64_t>{0}));
    // The hit at 40 lies past the 32-step period and is never copied.
    EXPECT_EQ(stepsOf(twoBars.tiledHits(5)), (std::vector<std::int64_t>{0, 20, 32, 52, 64}));
    // A preset of 0 bars is tiled as if it had one, so the period is 16 rather than 0: 3, then 3 +
    // 16 = 19.
    const PatternPreset noBars("T", "ROCK", 100, 0, {hit(3, "kick")}, false);
    EXPECT_EQ(stepsOf(noBars.tiledHits(2)), (std::vector<std::int64_t>{3, 19}));
}

TEST(PatternSection, DustyVerse) {
    const PatternPreset& dusty = builtIn("DUSTY", "HIP-HOP");
    const PatternPreset verse = dusty.section(PatternSection::verse);
    EXPECT_EQ(verse.name, "DUSTY VERSE");
    EXPECT_EQ(verse.genre, "HIP-HOP");
    EXPECT_EQ(verse.bpm, 90);
    EXPECT_EQ(verse.bars, 8);
    EXPECT_FALSE(verse.mine);

    // Bars 0 to 6 repeat the one-bar preset, but for an open hat added on step 14 of bar 3 (16 * 3
    // + 14 = 62). Bar 7 is checked apart because it ends in a fill.
    for (std::int64_t bar = 0; bar < 7; ++bar) {
        std::vector<Hit> expected = shifted(dusty.hits, 16 * bar);
        if (bar == 3) expected.push_back(hit(62, "open", 0.5f)); // after the hat at 62
        expectHits(between(verse.hits, 16 * bar, 16 * bar + 15), expected);
    }
    // The fill replaces the last four steps of the section: the preset survives up to 123, and its
    // own hits after that are gone.
    std::vector<Hit> lastBar = between(shifted(dusty.hits, 112), 112, 123);
    for (const Hit& h :
         {hit(124, "kick", 0.7f), hit(125, "snare", 0.3f), hit(126, "kick", 0.8f), hit(127, "snare", 0.6f)})
        lastBar.push_back(h);
    expectHits(between(verse.hits, 112, 127), lastBar);
}

TEST(PatternSection, IntroBuildsUpWithoutBackbeat) {
    const PatternPreset& sunday = builtIn("SUNDAY", "LO-FI");
    const PatternPreset intro = sunday.section(PatternSection::intro);
    EXPECT_EQ(intro.bars, 4);
    // The kick waits for the second half: the two-bar preset's kicks appear once, moved by 32. The
    // range stops at 59 to leave out the four steps of the fill.
    EXPECT_EQ(stepsOf(withRole(between(intro.hits, 0, 59), "kick")),
              stepsOf(withRole(shifted(sunday.hits, 32), "kick")));
    EXPECT_EQ(stepsOf(withRole(intro.hits, "snare")), (std::vector<std::int64_t>{61, 63}));
    EXPECT_TRUE(withRole(intro.hits, "clap").empty());
    // Everything else of both bars, in both halves.
    std::vector<Hit> rest;
    for (const Hit& h : sunday.hits)
        if (h.role != "kick" && h.role != "snare" && h.role != "clap") rest.push_back(h);
    // The shift by 0 is there for its sort, which puts the preset's hits in section order before
    // the comparison.
    expectHits(between(intro.hits, 0, 31), shifted(rest, 0));
}

TEST(PatternSection, ChorusOfAFourOnTheFloorPresetWithOpenHats) {
    const PatternPreset& fourFloor = builtIn("FOUR FLOOR", "HOUSE");
    const PatternPreset chorus = fourFloor.section(PatternSection::chorus);
    EXPECT_EQ(stepsOf(withRole(chorus.hits, "crash")), (std::vector<std::int64_t>{0, 64}));
    EXPECT_EQ(withRole(chorus.hits, "crash")[0].vel, 0.85f);
    EXPECT_EQ(withRole(chorus.hits, "ride").size(), 8u * 4 - 2); // two fall in the fill
    // Only the preset's own open hats, and its kicks alone, at full level.
    std::vector<std::int64_t> opens, kicks;
    for (std::int64_t step = 2; step < 120; step += 4)
        opens.push_back(step);
    for (std::int64_t step = 0; step < 128; step += 4)
        kicks.push_back(step);
    EXPECT_EQ(stepsOf(withRole(between(chorus.hits, 0, 119), "open")), opens);
    for (const Hit& open : withRole(between(chorus.hits, 0, 119), "open"))
        EXPECT_EQ(open.vel, 76.0f / 127);
    EXPECT_EQ(stepsOf(withRole(chorus.hits, "kick")), kicks);
    for (const Hit& kick : withRole(chorus.hits, "kick"))
        EXPECT_FALSE(kick.vel.has_value());

    std::vector<Hit> fill;
    // Eight claps rise evenly from 0.35 at j = 0 to 0.35 + 0.55 = 0.9 at j = 7. On a shared step
    // the clap is pushed first, since it sorts before kick and open.
    for (std::int64_t j = 0; j < 8; ++j) {
        fill.push_back(hit(120 + j, "clap", 0.35f + 0.55f * static_cast<float>(j) / 7));
        if (j == 0 || j == 4) fill.push_back(hit(120 + j, "kick"));
        if (j == 6) fill.push_back(hit(126, "open", 0.6f));
    }
    expectHits(between(chorus.hits, 120, 127), fill);
}

TEST(PatternSection, ChorusOfARockPreset) {
    const PatternPreset chorus = builtIn("STRAIGHT", "ROCK").section(PatternSection::chorus);
    // Added kicks in the odd bars; the one at 126 falls in the fill.
    std::vector<std::int64_t> addedKicks;
    // The level 0.65 marks an added kick; a kick with no level does not equal it. Bar 1 gives 16 +
    // 14 = 30.
    for (const Hit& h : withRole(chorus.hits, "kick"))
        if (h.vel == 0.65f) addedKicks.push_back(h.step);
    EXPECT_EQ(addedKicks, (std::vector<std::int64_t>{30, 62, 94}));
    EXPECT_EQ(withRole(between(chorus.hits, 0, 15), "open").size(), 4u); // it had none of its own
    const char* roll[] = {"snare", "snare", "tomHi", "tomHi", "tomMid", "tomMid", "snare", "snare"};
    std::vector<Hit> fill;
    // The roll climbs from 0.45 to 0.95 and has the last eight steps to itself: unlike the house
    // fill, it keeps no kick.
    for (std::int64_t j = 0; j < 8; ++j)
        fill.push_back(hit(120 + j, roll[j], 0.45f + 0.5f * static_cast<float>(j) / 7));
    expectHits(between(chorus.hits, 120, 127), fill);
}

TEST(PatternSection, FillsByGenre) {
    // The source hits on 12 and 13 show what a fill does with hits already on its steps. Reading
    // from step 8 takes in the long fill as well as the short one, which starts at 12.
    const auto fillOf = [](const std::string& genre, bool longFill) {
        const PatternPreset p("P", genre, 100, 1, {hit(0, "kick"), hit(12, "kick"), hit(13, "hat")}, false);
        return between(p.fill(p.hits, 0, longFill), 8, 15);
    };
    // The snare on 14 follows the hat on 15 because fill() lists its hits voice by voice; sorting
    // them is left to section().
    expectHits(fillOf("TRAP", false), {hit(12, "hat", 0.35f), hit(13, "hat", 0.5f), hit(14, "hat", 0.65f),
                                       hit(15, "hat", 0.8f), hit(14, "snare", 0.7f), hit(15, "snare", 0.9f)});
    // The kick on 12 is kept and the hat on 13 dropped. Four claps climb between the same ends as
    // eight would, so the step up is 0.55 / 3.
    expectHits(fillOf("GARAGE", false),
               {hit(12, "kick"), hit(12, "clap", 0.35f), hit(13, "clap", 0.35f + 0.55f / 3),
                hit(14, "clap", 0.35f + 1.1f / 3), hit(15, "clap", 0.9f), hit(14, "open", 0.6f)});
    expectHits(fillOf("LO-FI", true), {hit(12, "kick", 0.7f), hit(13, "snare", 0.3f), hit(14, "kick", 0.8f),
                                       hit(15, "snare", 0.6f), hit(8, "snare", 0.5f)});
    expectHits(fillOf("", false), {hit(12, "snare", 0.45f), hit(13, "tomHi", 0.45f + 0.5f / 3),
                                   hit(14, "snare", 0.45f + 1.0f / 3), hit(15, "snare", 0.95f)});
}

TEST(PatternSection, BreakdownAndBridgeScaleLevels) {
    const PatternPreset p(
        "P", "ROCK", 100, 1,
        {hit(0, "hat"), hit(2, "hat", 0.5f), hit(4, "snare"), hit(8, "kick"), hit(6, "ride", 0.8f)}, false);
    const PatternPreset breakdown = p.section(PatternSection::breakdown);
    // A missing level counts as 1 when scaled by 0.7, so the hat on 0 gets 0.7 and the one at 0.5
    // gets 0.35. The crash and kick are added at levels of their own.
    expectHits(between(breakdown.hits, 0, 2),
               {hit(0, "crash", 0.6f), hit(0, "hat", 0.7f), hit(0, "kick", 0.9f), hit(2, "hat", 0.35f)});
    for (const Hit& h : between(breakdown.hits, 56, 63))
        EXPECT_TRUE(h.role == "snare" || h.role.starts_with("tom")) << h.step;
    EXPECT_TRUE(withRole(between(breakdown.hits, 0, 55), "snare").empty());

    const PatternPreset bridge = p.section(PatternSection::bridge);
    // Here the factor is 0.8, so the ride goes from 0.8 to 0.64. The preset's snare on 4 and kick
    // on 8 give way to a kick on 0 and a snare on 8.
    expectHits(between(bridge.hits, 0, 8), {hit(0, "hat", 0.8f), hit(0, "kick", 0.9f), hit(2, "hat", 0.4f),
                                            hit(6, "ride", 0.64f), hit(8, "snare", 0.85f)});
    const auto bar6 = withRole(between(bridge.hits, 96, 111), "snare");
    ASSERT_EQ(bar6.size(), 8u);
    EXPECT_NEAR(*bar6[7].vel, 0.58f, 1e-6);
    const auto bar7 = withRole(between(bridge.hits, 112, 127), "snare");
    ASSERT_EQ(bar7.size(), 16u);
    EXPECT_NEAR(*bar7[15].vel, 0.955f, 1e-6);
}

TEST(PatternSection, DuplicatesMergeIntoTheLoudest) {
    const PatternPreset p("P", "ROCK", 100, 1,
                          {hit(0, "ride", 0.8f), hit(14, "kick"), {3, "hat", 1, 0.2f}, {3, "hat", 2, 0.3f}},
                          false);
    const PatternPreset chorus = p.section(PatternSection::chorus);
    expectHits(withRole(between(chorus.hits, 0, 0), "ride"), {hit(0, "ride", 0.8f)});
    // The kick on 14 repeats in bar 1 at 14 + 16 = 30, where the chorus adds one at 0.65. A
    // missing level counts as full, so it wins and the merged hit has no level.
    expectHits(withRole(between(chorus.hits, 30, 30), "kick"), {hit(30, "kick")});
    // Different pads are different hits, in build order.
    expectHits(between(chorus.hits, 3, 3), {{3, "hat", 1, 0.2f}, {3, "hat", 2, 0.3f}});
}

TEST(PatternSection, OutroEndsOnKickAndCrash) {
    const PatternPreset outro = builtIn("BREAK", "FUNK").section(PatternSection::outro);
    EXPECT_EQ(outro.name, "BREAK OUTRO");
    // The last bar holds these two hits and no fill. The kick's level is a written 1.0, which does
    // not match a missing one.
    expectHits(between(outro.hits, 48, 63), {hit(48, "crash", 0.9f), hit(48, "kick", 1.0f)});
    EXPECT_EQ(between(outro.hits, 0, 47).size(), builtIn("BREAK", "FUNK").tiledHits(3).size());
}

TEST(PatternSection, EverySectionOfEveryBuiltInIsWellFormed) {
    const std::set<std::string> roleWords{"kick",  "kick2",  "snare", "clap",  "hat",  "open",
                                          "tomLo", "tomMid", "tomHi", "crash", "ride", "perc"};
    for (const auto& preset : PatternPreset::builtIn()) {
        for (PatternSection section : PatternSection::allCases) {
            const PatternPreset s = preset.section(section);
            SCOPED_TRACE(s.name);
            EXPECT_EQ(s.name, preset.name + " " + std::string(section.rawValue()));
            EXPECT_EQ(s.bars, section.bars());
            EXPECT_EQ(s.genre, preset.genre);
            EXPECT_TRUE(std::is_sorted(s.hits.begin(), s.hits.end(), [](const Hit& a, const Hit& b) {
                return std::tie(a.step, a.role) < std::tie(b.step, b.role);
            }));
            std::set<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>> seen;
            for (const Hit& h : s.hits) {
                // The pad is part of the key, since hits on different pads may share a step and a
                // role.
                EXPECT_TRUE(seen.emplace(h.step, h.role, h.pad).second);
                EXPECT_GE(h.step, 0);
                EXPECT_LT(h.step, s.bars * 16);
                EXPECT_TRUE(roleWords.count(h.role)) << h.role;
                if (h.vel) {
                    EXPECT_GT(*h.vel, 0);
                    EXPECT_LE(*h.vel, 1);
                }
            }
        }
    }
}

// ---- Slot tags.

class PatternSectionTags : public ::testing::Test {
protected:
    // Declared before the store that writes into it: members are destroyed in reverse, so the
    // store goes before its folder is removed.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.json")};
};

TEST_F(PatternSectionTags, StoredPerBankAndSlot) {
    EXPECT_EQ(PatternSection::section(1, 2, defaults), std::nullopt);
    PatternSection::setSection(std::string(PatternSection(PatternSection::chorus).tag()), 1, 2, defaults);
    PatternSection::setSection("INT", 0, 0, defaults);
    EXPECT_EQ(PatternSection::section(1, 2, defaults), "CHO");
    EXPECT_EQ(defaults.object("q27.slotSections"), (UserDefaults::Value{{"0_0", "INT"}, {"1_2", "CHO"}}));

    PatternSection::setSection(std::nullopt, 1, 2, defaults);
    EXPECT_EQ(PatternSection::section(1, 2, defaults), std::nullopt);
    EXPECT_EQ(PatternSection::loadSlotSections(defaults),
              (std::map<std::string, std::string>{{"0_0", "INT"}}));

    // The file holds them for the next run.
    defaults.waitForWrites();
    UserDefaults reread(folder.filePath("defaults.json"));
    EXPECT_EQ(PatternSection::section(0, 0, reread), "INT");
}

// Two stores on one file stand for two instances laying sections on different slots.
TEST_F(PatternSectionTags, TwoInstancesTaggingSlotsKeepEveryTag) {
    // In turns, an instance finishes its write before the other tags a slot; at once, their writes
    // may overlap. Either way a store must merge its change into the file, not replace the file
    // with what it knows.
    for (const bool turns : {true, false}) {
        SCOPED_TRACE(turns ? "in turns" : "at once");
        QTemporaryDir shared;
        const QString path = shared.filePath("defaults.json");
        UserDefaults a(path);
        UserDefaults b(path);
        std::map<std::string, std::string> laid;
        for (int slot = 0; slot < 8; ++slot) {
            UserDefaults& instance = slot % 2 == 0 ? a : b;
            PatternSection::setSection("VRS", 2, slot, instance);
            laid.emplace("2_" + std::to_string(slot), "VRS");
            if (turns) instance.waitForWrites();
        }
        // The tag on slot 3 came from b, so its write has to be in the file before a removes it; a
        // later write could bring the tag back.
        b.waitForWrites();
        PatternSection::setSection(std::nullopt, 2, 3, a); // b's tag, removed by a
        laid.erase("2_3");
        a.waitForWrites();
        b.waitForWrites();
        UserDefaults reread(path);
        EXPECT_EQ(PatternSection::loadSlotSections(reread), laid);
    }
}

TEST_F(PatternSectionTags, AnythingButADictionaryOfTextsReadsAsEmpty) {
    // The third value has one good entry, yet the number beside it makes the whole dictionary read
    // as empty.
    for (const UserDefaults::Value& stored :
         {UserDefaults::Value("CHO"), UserDefaults::Value::array({"1_2", "CHO"}),
          UserDefaults::Value{{"1_2", "CHO"}, {"0_0", 3}}}) {
        defaults.set("q27.slotSections", stored);
        EXPECT_TRUE(PatternSection::loadSlotSections(defaults).empty()) << stored.dump();
        EXPECT_EQ(PatternSection::section(1, 2, defaults), std::nullopt);
    }
    // Writing over an unusable value starts afresh: the 1_2 entry of the last round is not carried
    // over.
    PatternSection::setSection("VRS", 3, 7, defaults);
    EXPECT_EQ(defaults.object("q27.slotSections"), (UserDefaults::Value{{"3_7", "VRS"}}));
}

TEST_F(PatternSectionTags, UseTheStandardDefaultsUnlessToldOtherwise) {
    // The standard store is shared by the whole process, so the old one is kept and put back at
    // the end for other tests.
    const auto previous = UserDefaults::standard();
    auto mine = std::make_shared<UserDefaults>(folder.filePath("standard.json"));
    UserDefaults::setStandard(mine);
    PatternSection::setSection("OUT", 9, 7);
    EXPECT_EQ(PatternSection::section(9, 7), "OUT");
    EXPECT_EQ(mine->object("q27.slotSections"), (UserDefaults::Value{{"9_7", "OUT"}}));
    UserDefaults::setStandard(previous);
}

} // namespace
} // namespace q27
