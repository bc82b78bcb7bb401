/*
 * Drives the preset sheet's controller against a real pattern store, tempo model and defaults, and
 * checks what each action leaves in them. Loading lays events, bar count, tag and tempo into the
 * lit slot, and laying a song does so for P1 to P8 and also lights the link. Before overwriting,
 * the controller keeps the old state so that revert can put it back, and many tests compare
 * snapshots of the slots taken before and after. Saving goes the other way, from the lit slot into
 * the user's preset store. Writes to disk finish later, so tests wait for them before reading
 * files.
 */
#include "Q27AU/patterns/PatternPresetsSheetController.h"

#include "tests/patterns/BuiltInPresets.h"
#include "tests/patterns/PresetSheetFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace q27::test {
namespace {

using Sheet = PatternPresetsSheetController;
using Chip = Sheet::ChooserChip;

// Takes the preset by value, so the shared built-in it is called with keeps its own tempo.
PatternPreset withTempo(PatternPreset preset, double bpm) {
    preset.bpm = bpm;
    return preset;
}

bool hasPad(const std::vector<PatternEvent>& events, std::int64_t pad) {
    return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.key == pad; });
}

// What a slot holds as far as these tests care. Events and bars come from the pattern store but
// the tag from the defaults, so a revert that restores just one of the two places shows up as a
// difference.
struct SlotState {
    std::vector<PatternEvent> events;
    std::int64_t bars;
    std::optional<std::string> tag;
    bool operator==(const SlotState&) const = default;
};

class PatternPresetsSheetTest : public PresetSheetTest {
protected:
    const PatternPreset& jack = builtIn("JACK", "HOUSE");     // 126 BPM, 2 bars
    const PatternPreset& dusty = builtIn("DUSTY", "HIP-HOP"); // 90 BPM, 1 bar

    std::optional<std::string> tag(int slot) { return PatternSection::section(bank, slot, *defaults); }
    SlotState slotState(int slot) {
        return {store().events(bank, slot), store().bars(bank, slot), tag(slot)};
    }
    // Ordered by slot index, so two snapshots compare slot by slot and a change in a slot that
    // should have been left alone is caught too.
    std::vector<SlotState> allSlots() {
        std::vector<SlotState> states;
        for (int slot = 0; slot < PatternStore::slotCount; ++slot)
            states.push_back(slotState(slot));
        return states;
    }
    // Without a bar count nothing is written for it, so the slot keeps whatever count it had. The
    // tag is written on each call, and a missing one clears the slot's previous tag.
    void fill(int slot, std::vector<PatternEvent> events, std::optional<std::int64_t> bars,
              std::optional<std::string> tag = std::nullopt) {
        store().setPattern(key(slot), std::move(events));
        if (bars) store().setPatternBars(key(slot), *bars);
        store().save();
        PatternSection::setSection(tag, bank, slot, *defaults);
    }
    // Distinct content in P3 and P5 (P5 without a stored bar count), a tag on P6, the rest empty.
    void fillSomeSlots() {
        fill(2, {{0, 12, std::nullopt, std::nullopt}, {4, 13, 0.5f, std::nullopt}}, 2, "BRG");
        fill(4, {{20, 14, std::nullopt, 3}}, std::nullopt);
        fill(5, {}, std::nullopt, "VRS");
    }
    std::optional<double> storedBpm() const { return defaults->number("bpm"); }
};

// Follows one tap and its revert through each place they touch: slot, file on disk, tempo in model
// and defaults, the loaded marks, the open row and the number of restages. Revert undoes these
// except for the open row, and counts as a restage of its own.
TEST_F(PatternPresetsSheetTest, TappingLoadsALoopIntoTheLitSlotAndRevertPutsItBack) {
    fillSomeSlots();
    store().setCurrentSlot(2, bank);
    // Unlike JACK's 126, so both the change of tempo and its return can be seen.
    model->setBpm(97);
    const auto before = allSlots();
    auto sheet = makeSheet();
    sheet->appear();
    // Listening starts after appear(), so the count below comes from the tap alone.
    Announcements announced(sheet.get());

    sheet->tap(jack);
    EXPECT_GT(announced.count(), 0);
    // Turns the preset's roles into pads by the bank's pad names. Later tests build their expected
    // events the same way.
    const auto laid = jack.events(sheet->padNames());
    EXPECT_TRUE(hasPad(laid, 12) && hasPad(laid, 9) && hasPad(laid, 14)); // kick, clap, hat
    EXPECT_EQ(slotState(2), (SlotState{laid, 2, std::nullopt}));          // the loop clears the tag
    // The file is written in the background; reading it before the save has finished could find
    // the old content.
    store().waitForSaves();
    EXPECT_EQ(PatternStore::decodePatterns(readAll(productFolder() + "/patterns.json"))->at(key(2)), laid);
    EXPECT_EQ(model->bpm(), 126);
    EXPECT_EQ(storedBpm(), 126);
    EXPECT_EQ(sheet->loaded(), "HOUSE/JACK");
    EXPECT_EQ(sheet->part(), "LOOP");
    EXPECT_TRUE(sheet->isLoaded(jack) && sheet->isOpen(jack));
    EXPECT_EQ(restaged, 1);

    sheet->revert();
    EXPECT_EQ(allSlots(), before); // P3's events, bars and tag
    EXPECT_EQ(model->bpm(), 97);
    EXPECT_EQ(storedBpm(), 97);
    EXPECT_FALSE(sheet->loaded() || sheet->part());
    EXPECT_TRUE(sheet->isOpen(jack)); // the row stays open
    EXPECT_EQ(restaged, 2);
}

TEST_F(PatternPresetsSheetTest, ASectionIsTaggedAndRevertTakesTheTagAwayAgain) {
    store().setCurrentSlot(3, bank);
    auto sheet = makeSheet();
    // The same sheet and slot serve all sections in turn. Each pass relies on the revert before it
    // having emptied P4 again.
    for (PatternSection section : PatternSection::allCases) {
        SCOPED_TRACE(std::string(section.rawValue()));
        sheet->appear();
        sheet->load(dusty, section);
        const PatternPreset made = dusty.section(section);
        // A section is a preset of its own derived from the loop, so its events and length are
        // compared with that and not with dusty's single bar.
        EXPECT_EQ(slotState(3),
                  (SlotState{made.events(sheet->padNames()), section.bars(), std::string(section.tag())}));
        EXPECT_EQ(model->bpm(), dusty.bpm);
        EXPECT_EQ(sheet->loaded(), dusty.id());
        EXPECT_EQ(sheet->part(), section.rawValue());
        sheet->revert();
        // An empty slot with no stored count reads as one bar.
        EXPECT_EQ(slotState(3), (SlotState{{}, 1, std::nullopt}));
    }
}

TEST_F(PatternPresetsSheetTest, TheSongFillsP1ToP8WithLinkLitAndRevertPutsThemBack) {
    fillSomeSlots();
    // Link off and P5 lit are the opposite of what a song sets, so that both changes are visible.
    store().setLinked(false, bank);
    store().setCurrentSlot(4, bank);
    model->setBpm(97);
    const auto before = allSlots();
    auto sheet = makeSheet();
    sheet->appear();

    // The tempo of 250 is above the limit and ends up as 200. The events below are still compared
    // with plain jack, since the changed tempo has no influence on them.
    sheet->laySong(withTempo(jack, 250));
    const std::vector<std::string> tags{"INT", "VRS", "CHO", "VRS", "CHO", "BRG", "CHO", "OUT"};
    std::int64_t bars = 0;
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        const PatternPreset made = jack.section(PatternSection::songOrder[std::size_t(slot)]);
        EXPECT_EQ(slotState(slot).events, made.events(sheet->padNames()));
        EXPECT_EQ(tag(slot), tags[std::size_t(slot)]);
        bars += store().bars(bank, slot);
    }
    // Intro and outro have 4 bars each and the six parts between them 8 each: 4 + 6 * 8 + 4 = 56.
    EXPECT_EQ(bars, 56);
    EXPECT_TRUE(hasPad(store().events(bank, 2), 11)); // the chorus's crash
    EXPECT_TRUE(store().isLinked(bank));
    EXPECT_EQ(store().currentSlot(bank), 0);
    EXPECT_EQ(model->bpm(), 200);
    EXPECT_EQ(sheet->part(), "SONG");
    EXPECT_EQ(restaged, 1);

    sheet->revert();
    EXPECT_EQ(allSlots(), before);
    EXPECT_FALSE(store().isLinked(bank));
    // Revert restores the link but does not move the lit slot back to P5.
    EXPECT_EQ(store().currentSlot(bank), 0); // P1 stays lit
    EXPECT_EQ(model->bpm(), 97);
    EXPECT_EQ(restaged, 2);
}

// The second song must not replace the state saved for the first one. If it did, revert would
// bring back the first song instead of the slots as they were.
TEST_F(PatternPresetsSheetTest, AfterTwoSongsRevertGoesBackToBeforeTheFirst) {
    fillSomeSlots();
    model->setBpm(97);
    const auto before = allSlots();
    auto sheet = makeSheet();
    sheet->appear();
    sheet->laySong(jack);
    sheet->laySong(dusty);
    sheet->revert();
    EXPECT_EQ(allSlots(), before);
    // The link was not switched off beforehand here, so it is still lit after the revert.
    EXPECT_TRUE(store().isLinked(bank));
    EXPECT_EQ(model->bpm(), 97);
}

// Unlike a second song, a song laid after a single load takes a fresh snapshot. Revert therefore
// stops at the slots with the loop in them and does not go back to the empty P3.
TEST_F(PatternPresetsSheetTest, ALoopLaidBeforeASongIsWhatRevertingTheSongRestores) {
    store().setCurrentSlot(2, bank);
    auto sheet = makeSheet();
    sheet->appear();
    sheet->load(dusty);
    const auto withLoop = allSlots();
    sheet->laySong(jack);
    sheet->revert();
    EXPECT_EQ(allSlots(), withLoop);
    EXPECT_EQ(store().events(bank, 2), dusty.events(sheet->padNames()));
}

// Chained playback behind the sheet moves the lit slot: REVERT writes each saved slot back where
// it came from, and no other slot.
TEST_F(PatternPresetsSheetTest, RevertWritesOnlyIntoTheSlotsItSaved) {
    struct Scenario {
        const char* what;
        std::function<void(Sheet&)> act;
    };
    // The first case changes two slots under one revert, the second moves the lit slot after the
    // sheet has appeared, and the third loads after an earlier revert has used up its saved state.
    const Scenario scenarios[] = {
        {"loads into P3, then into P5 once it is lit",
         [&](Sheet& sheet) {
             sheet.load(jack);
             store().setCurrentSlot(4, bank);
             sheet.load(dusty, PatternSection::verse);
         }},
        {"P5 lit before the only load",
         [&](Sheet& sheet) {
             store().setCurrentSlot(4, bank);
             sheet.tap(dusty);
         }},
        {"a load into P1 after a song was reverted",
         [&](Sheet& sheet) {
             sheet.laySong(jack);
             sheet.revert();
             sheet.load(dusty);
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        // The scenarios share one bank, so the slots and the lit slot are set up again for each,
        // along with a new sheet.
        fillSomeSlots();
        store().setCurrentSlot(2, bank);
        const auto before = allSlots();
        auto sheet = makeSheet();
        sheet->appear();
        scenario.act(*sheet);
        // Read after the scenario, as the scenarios move it: to P5 in the first two and to P1 in
        // the third, where the song lit it. Revert has to leave it there.
        const std::int64_t lit = store().currentSlot(bank);
        sheet->revert();
        EXPECT_EQ(allSlots(), before);
        EXPECT_EQ(store().currentSlot(bank), lit);
    }
}

TEST_F(PatternPresetsSheetTest, APresetsTempoIsClampedTo40To200) {
    // NaN compares false with both limits, so a plain min/max check could let it through; it has
    // to come out as the lower limit. 92.5 shows that a tempo within the range is not rounded.
    const std::pair<double, double> cases[] = {
        {12, 40},     {250, 200}, {std::numeric_limits<double>::quiet_NaN(), 40},
        {92.5, 92.5}, {40, 40},   {200, 200},
    };
    auto sheet = makeSheet();
    for (const auto& [tempo, expected] : cases) {
        SCOPED_TRACE(tempo);
        sheet->load(withTempo(dusty, tempo));
        EXPECT_EQ(model->bpm(), expected);
        EXPECT_EQ(storedBpm(), expected);
    }
}

// Saving keeps both the role and the pad of a hit where the pad has a role, and an empty role
// otherwise. Pads that the bank cannot play are kept in the preset and are left out when it is
// laid. The event at step 5000 is dropped at the time of saving.
TEST_F(PatternPresetsSheetTest, SaveKeepsTheLitSlotAsTheUsersPresetAndLoadsBackIntoAnother) {
    store().setCurrentSlot(1, bank);
    fill(1,
         {{0, 12, std::nullopt, std::nullopt},
          {4, 13, 0.5f, std::nullopt},
          {6, 0, std::nullopt, std::nullopt},      // Vox: no role, kept by pad
          {8, 5, std::nullopt, std::nullopt},      // a pad without a sample
          {9, 20, std::nullopt, std::nullopt},     // no pad of the bank
          {5000, 12, std::nullopt, std::nullopt}}, // no preset holds this step
         2);
    model->setBpm(93.5);
    auto sheet = makeSheet();
    sheet->appear();
    // Starting from another genre shows that saving switches the list to MINE.
    sheet->chooseGenre("HOUSE");
    // The name is trimmed of spaces and tabs and put in capitals, giving GROOVE 1.
    sheet->setName("  groove 1\t");
    sheet->setNameFocused(true);
    ASSERT_TRUE(sheet->canSave());

    sheet->save();
    ASSERT_EQ(sheet->store().mine().size(), 1u);
    const PatternPreset saved = sheet->store().mine()[0];
    const std::vector<PatternPreset::Hit> hits{{0, "kick", 12, std::nullopt},
                                               {4, "snare", 13, 0.5f},
                                               {6, "", 0, std::nullopt},
                                               {8, "", 5, std::nullopt},
                                               {9, "", 20, std::nullopt}};
    EXPECT_EQ(saved, PatternPreset("GROOVE 1", "MINE", 93.5, 2, hits, true));
    presets->waitForSaves();
    // A second store opened on the same file proves that the preset reached the disk and reads
    // back equal.
    EXPECT_EQ(PatternPresetStore(presetsFile()).mine(), sheet->store().mine());
    EXPECT_EQ(sheet->genre(), "MINE");
    EXPECT_EQ(sheet->loaded(), "MINE/MINE/GROOVE 1");
    EXPECT_EQ(sheet->name(), "");
    EXPECT_FALSE(sheet->nameFocused());
    // Saving changes no slot, so nothing has to be staged again.
    EXPECT_EQ(restaged, 0);

    store().setCurrentSlot(5, bank);
    sheet->tap(saved);
    // Pads 5 and 20 of the saved preset are missing here, while their neighbours keep their steps
    // and levels.
    EXPECT_EQ(slotState(5), (SlotState{{{0, 12, std::nullopt, std::nullopt},
                                        {4, 13, 0.5f, std::nullopt},
                                        {6, 0, std::nullopt, std::nullopt}},
                                       2,
                                       std::nullopt}));
    EXPECT_FALSE(sheet->open()); // the user's own open no chooser
    sheet->revert();             // back to the moment of saving
    EXPECT_EQ(slotState(5), (SlotState{{}, 1, std::nullopt}));
    EXPECT_EQ(model->bpm(), 93.5);
}

// A name of blanks counts as empty. save() is called even when canSave() is false, and must then
// do nothing at all: no preset, no file and no change of genre.
TEST_F(PatternPresetsSheetTest, SaveNeedsANameAndAFilledLitSlot) {
    struct Case {
        const char* name;
        bool filled;
        bool canSave;
    };
    const Case cases[] = {{"", true, false}, {" \t ", true, false}, {"x", false, false}, {" x ", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.name << "\" " << c.filled);
        // Each case needs an empty store, so the file goes first and a new store is opened before
        // the sheet is made. The wait at the end of the previous case keeps a late write from
        // bringing the file back.
        QFile::remove(presetsFile());
        presets = std::make_shared<PatternPresetStore>(presetsFile());
        fill(0,
             c.filled ? std::vector<PatternEvent>{{0, 12, std::nullopt, std::nullopt}}
                      : std::vector<PatternEvent>{},
             std::nullopt);
        auto sheet = makeSheet();
        sheet->setName(c.name);
        EXPECT_EQ(sheet->canSave(), c.canSave);
        sheet->save();
        presets->waitForSaves();
        EXPECT_EQ(sheet->store().mine().size(), c.canSave ? 1u : 0u);
        EXPECT_EQ(QFile::exists(presetsFile()), c.canSave);
        EXPECT_EQ(sheet->genre(), c.canSave ? "MINE" : "ALL");
    }
}

TEST_F(PatternPresetsSheetTest, SavingANameThatDiffersOnlyInCaseReplacesIt) {
    fill(0, {{0, 12, std::nullopt, std::nullopt}}, std::nullopt);
    auto sheet = makeSheet();
    sheet->setName("groove 1");
    sheet->save();
    sheet->setName("GROOVE 1");
    sheet->save();
    // Both names become GROOVE 1 in capitals, so the second save takes the place of the first
    // instead of adding a row.
    EXPECT_EQ(namesOf(sheet->store().mine()), std::vector<std::string>{"GROOVE 1"});
}

TEST_F(PatternPresetsSheetTest, DeletingTheLoadedOrTheLastOwnPreset) {
    fill(0, {{0, 12, std::nullopt, std::nullopt}}, std::nullopt);
    auto sheet = makeSheet();
    for (const char* name : {"A", "B"}) {
        sheet->setName(name);
        sheet->save();
    }
    const auto mine = sheet->store().mine(); // B, A
    // B was saved last and so is both first in the list and the loaded one. A remains, which keeps
    // the MINE chip for now.
    sheet->remove(mine[0]);
    EXPECT_FALSE(sheet->loaded()); // B was loaded: REVERT goes
    EXPECT_EQ(sheet->genres()[1], "MINE");
    sheet->remove(mine[1]);
    const auto chips = sheet->genres();
    EXPECT_EQ(std::count(chips.begin(), chips.end(), "MINE"), 0);
    EXPECT_EQ(sheet->genre(), "MINE"); // still chosen, so no chip is lit
    EXPECT_TRUE(sheet->shownPresets().empty());
    presets->waitForSaves();
    // Removing the last preset writes an empty list; the file itself stays.
    EXPECT_EQ(readAll(presetsFile()), "[]");
}

TEST_F(PatternPresetsSheetTest, ChipsAndTheListFollowTheGenre) {
    auto sheet = makeSheet(libraryRoot);
    std::vector<std::string> genres{"ALL"};
    genres.insert(genres.end(), PatternPreset::genres().begin(), PatternPreset::genres().end());
    EXPECT_EQ(sheet->genres(), genres);
    // ALL plus the 14 built-in genres. MINE and SHELF get a chip once they have something to show.
    EXPECT_EQ(genres.size(), 15u);

    fill(0, {{0, 12, std::nullopt, std::nullopt}}, std::nullopt);
    sheet->setName("MY BEAT");
    sheet->save();
    ASSERT_TRUE(writeDrumFile(shelf + "/found.mid", 100));
    // appear() starts reading the shelf and finishShelfLoad() sees it through, so both must come
    // before the chips are checked.
    sheet->appear();
    finishShelfLoad();
    genres.insert(genres.begin() + 1, {"MINE", "SHELF"});
    EXPECT_EQ(sheet->genres(), genres);

    // ALL puts the user's own presets ahead of the built-ins, which keep their list order.
    std::vector<std::string> all{"MY BEAT"};
    for (const auto& preset : PatternPreset::builtIn())
        all.push_back(preset.name);
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"ALL", all}, // never the shelf's
        {"MINE", {"MY BEAT"}},
        {"SHELF", {"found"}},
        {"HOUSE", {"DEEP", "FOUR FLOOR", "JACK"}},
        {"TRAP", {"SPARSE", "HALF TIME", "BOUNCE"}},
        {"AFRO", {"LAGOS"}},
        {"house", {}},
    };
    // The genre has to match exactly, so "house" is accepted as a choice but shows nothing.
    for (const auto& [genre, names] : cases) {
        SCOPED_TRACE(genre);
        sheet->chooseGenre(genre);
        EXPECT_EQ(namesOf(sheet->shownPresets()), names);
    }
}

TEST_F(PatternPresetsSheetTest, TappingOpensOneChooserAndTheUsersOwnOpenNone) {
    fill(0, {{0, 12, std::nullopt, std::nullopt}}, std::nullopt);
    auto sheet = makeSheet();
    sheet->setName("MINE ONE");
    sheet->save();
    const PatternPreset own = sheet->store().mine()[0];
    sheet->tap(jack);
    sheet->tap(dusty);
    EXPECT_FALSE(sheet->isOpen(jack));
    EXPECT_TRUE(sheet->isOpen(dusty));
    // A second tap on the open row loads the preset again but does not fold the row up.
    sheet->tap(dusty);
    EXPECT_TRUE(sheet->isOpen(dusty));
    // One's own preset loads without touching the open row, so the loaded row and the open row can
    // be two different ones.
    sheet->tap(own);
    EXPECT_TRUE(sheet->isOpen(dusty));
    EXPECT_FALSE(sheet->isOpen(own));
    EXPECT_TRUE(sheet->isLoaded(own));
}

TEST_F(PatternPresetsSheetTest, ChooserChipsSayWhatTheyLayAndLightWhatWasLaid) {
    auto sheet = makeSheet();
    struct Expected {
        const char* title;
        const char* detail;
        const char* label;
    };
    // LOOP shows the preset's own length, 2 bars for JACK, whereas the sections have fixed lengths
    // whichever preset they are made from.
    const Expected expected[] = {
        {"LOOP", "2 BARS", "LOOP, 2 bars, into the lit slot"},
        {"INTRO", "4 BARS", "INTRO, 4 bars, into the lit slot"},
        {"VERSE", "8 BARS", "VERSE, 8 bars, into the lit slot"},
        {"CHORUS", "8 BARS", "CHORUS, 8 bars, into the lit slot"},
        {"BRIDGE", "8 BARS", "BRIDGE, 8 bars, into the lit slot"},
        {"BREAK", "4 BARS", "BREAK, 4 bars, into the lit slot"},
        {"OUTRO", "4 BARS", "OUTRO, 4 bars, into the lit slot"},
        {"LAY THE SONG", "P1\u2013P8", "Lay the whole song across slots one to eight"},
    };
    const auto chips = sheet->chooser(jack);
    ASSERT_EQ(chips.size(), std::size(expected));
    for (std::size_t i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chips[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(chips[i].detail, QString::fromUtf8(expected[i].detail));
        EXPECT_EQ(chips[i].accessibleName, QString::fromUtf8(expected[i].label));
        EXPECT_FALSE(chips[i].lit);
    }
    const Chip dustyLoop = sheet->chooser(dusty)[0];
    EXPECT_EQ(dustyLoop.detail, "1 BAR");
    EXPECT_EQ(dustyLoop.accessibleName, "LOOP, 1 bars, into the lit slot");

    // Each chip lays what it says and is then the one lit, on its own preset's row only.
    for (std::size_t i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(i);
        sheet->choose(jack, chips[i]);
        // Loop and song have part names of their own; for the six sections the part is the chip's
        // title.
        EXPECT_EQ(sheet->part(), i == 0 ? "LOOP" : i == 7 ? "SONG" : chips[i].title.toStdString());
        const auto now = sheet->chooser(jack);
        for (std::size_t j = 0; j < now.size(); ++j)
            EXPECT_EQ(now[j].lit, i == j) << j;
        const auto other = sheet->chooser(dusty);
        EXPECT_TRUE(std::none_of(other.begin(), other.end(), [](const Chip& c) { return c.lit; }));
    }
    // Eight chips were chosen, each restaging once, and building the chips adds none.
    EXPECT_EQ(restaged, 8);
}

TEST_F(PatternPresetsSheetTest, TextsForTheRowsAndTheHeader) {
    // Halves round away from zero: 92.5 gives 93 and -2.5 gives -3. A small negative such as -0.4
    // must read 0 without a minus sign, and a large tempo is written out without an exponent.
    const std::pair<double, const char*> tempos[] = {
        {92.5, "93 BPM"}, {92.4, "92 BPM"}, {120, "120 BPM"},
        {-0.4, "0 BPM"},  {-2.5, "-3 BPM"}, {1e9, "1000000000 BPM"},
    };
    for (const auto& [bpm, text] : tempos)
        EXPECT_EQ(Sheet::bpmText(bpm), text) << bpm;
    EXPECT_EQ(Sheet::barsText(1), "1 BAR");
    EXPECT_EQ(Sheet::barsText(2), "2 BARS");
    EXPECT_EQ(
        Sheet::songDescription(),
        QString::fromUtf8("INTRO \u00B7 VERSE \u00B7 CHORUS \u00B7 VERSE \u00B7 CHORUS \u00B7 BRIDGE \u00B7 "
                          "CHORUS \u00B7 OUTRO. 56 BARS. LINK LIT. REPLACES ALL EIGHT SLOTS \u2014 REVERT "
                          "PUTS THEM BACK."));
    store().setCurrentSlot(2, bank);
    // Slots count from zero inside the store and from one on screen, so slot 2 is shown as P3.
    EXPECT_EQ(makeSheet()->targetText(), QString::fromUtf8("\u2192 B \u00B7 P3"));
}

} // namespace
} // namespace q27::test
