/*
 * Drives the pad model through its public calls and checks what it holds in memory, what it
 * announces and what reaches the disk. Stored settings and files are put in place before
 * makeModel() where a test concerns loading, as the model built there picks them up. Models made
 * within one test share the fixture's settings store, so a value saved through one can be read by
 * the next. Tests that read or remove a saved file first call waitForSaves(), because a save may
 * still be under way when the call that caused it returns.
 */
#include "Q27AU/model/Q27Model.h"
#include "tests/model/Q27ModelFixture.h"

#include "platform/Log.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

using q27::PadSlot;
using q27::PatternEvent;
using q27::Q27Model;
using namespace q27::test;

namespace {
// Adds nothing to the fixture but the suite's name. GoogleTest builds a new instance for each
// test, so no folder or setting carries over from one to the next.
class Q27ModelTest : public ModelTest {};
} // namespace

TEST_F(Q27ModelTest, StartsFromItsDefaults) {
    auto model = makeModel();
    EXPECT_EQ(model->masterVolume(), 0.8f);
    EXPECT_EQ(model->bpm(), 120);
    EXPECT_EQ(model->bankNames(), QStringList(10, QString()));
    EXPECT_EQ(model->currentBankIndex(), 0);
    EXPECT_EQ(model->currentBankLetter(), "A");
    // The sizes are asserted rather than expected, because the loops below index by them and a
    // short list would be read past its end.
    ASSERT_EQ(model->banks().size(), 10u);
    for (int b = 0; b < 10; ++b) {
        ASSERT_EQ(model->banks()[b].size(), 16u);
        for (int p = 0; p < 16; ++p) {
            EXPECT_EQ(model->banks()[b][p]->bankIndex(), b);
            EXPECT_EQ(model->banks()[b][p]->padIndex(), p);
            EXPECT_FALSE(model->banks()[b][p]->hasSample());
        }
    }
}

// Both tempo limits are accepted: 40 and 200 load as stored, while 39.9 and 200.5 give the default
// of 120 instead of being clamped to the nearer limit. A numeric string or a boolean does not
// count as a number either.
TEST_F(Q27ModelTest, TempoAndVolumeAreTakenOnlyWhenUsable) {
    const struct {
        nlohmann::json bpm;
        double expected;
    } tempos[] = {{40, 40}, {200, 200}, {96.5, 96.5}, {39.9, 120}, {200.5, 120}, {"140", 120}, {true, 120}};
    for (const auto& t : tempos) {
        // The key is overwritten in the shared store and a new model is built for each row, so a
        // rejected value must fall back to the default and not to the previous row's tempo.
        defaults->set("bpm", t.bpm);
        EXPECT_EQ(makeModel()->bpm(), t.expected) << t.bpm.dump();
    }
    // Volume has no upper limit at 1, as 1.7 is kept, and 0 is a real value rather than a missing
    // one. 1e300 fits a double but not a float, so it falls back to 0.8.
    const struct {
        nlohmann::json volume;
        float expected;
    } volumes[] = {{0.5, 0.5f}, {0, 0.0f}, {1.7, 1.7f}, {"loud", 0.8f}, {1e300, 0.8f}};
    for (const auto& v : volumes) {
        defaults->set("masterVolume", v.volume);
        EXPECT_EQ(makeModel()->masterVolume(), v.expected) << v.volume.dump();
    }
}

TEST_F(Q27ModelTest, BankNamesAreAllOrNothingAndAlwaysTen) {
    // Three names are padded with empty ones to ten and twelve are cut to ten, but a single entry
    // that is not a string discards the whole list, including its good names.
    const struct {
        nlohmann::json stored;
        QStringList names;
    } cases[] = {
        {{"Kit", "Dub", "Live"}, {"Kit", "Dub", "Live", "", "", "", "", "", "", ""}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {{"Kit", 3, "Live"}, QStringList(10, QString())},
        {"Kit", QStringList(10, QString())},
    };
    for (const auto& c : cases) {
        defaults->set("bankNames.v1", c.stored);
        EXPECT_EQ(makeModel()->bankNames(), c.names) << c.stored.dump();
    }

    // The store still holds the last row's plain "Kit", which is not a list, so this model starts
    // with ten empty names. That is why the saved array has nine empty entries before "Last".
    auto model = makeModel();
    model->setBankName(9, "Last");
    // Index 10 is one past the last bank. The write is dropped and does not lengthen the list, so
    // the array saved below still has ten entries.
    model->setBankName(10, "Nowhere");
    model->saveBankNames();
    EXPECT_EQ(*defaults->object("bankNames.v1"),
              nlohmann::json({"", "", "", "", "", "", "", "", "", "Last"}));
    EXPECT_EQ(makeModel()->bankNames()[9], "Last");
    model->setCurrentBankIndex(9);
    EXPECT_EQ(model->currentBankLetter(), "J");
    EXPECT_EQ(model->currentBankName(), "Last");
    // An index without a bank gives an empty name instead of a read beyond the ten names.
    model->setCurrentBankIndex(12);
    EXPECT_EQ(model->currentBankName(), "");
}

TEST_F(Q27ModelTest, OwnFieldsAnnounceOnceTheyHaveChangedAndNotForAnEqualValue) {
    // What a listener reads of the model's own fields.
    using Fields = std::tuple<double, float, std::int64_t, QStringList>;
    const auto fields = [](const Q27Model& m) {
        return Fields{m.bpm(), m.masterVolume(), m.currentBankIndex(), m.bankNames()};
    };
    struct Case {
        const char* setter;
        std::function<void(Q27Model&)> write;
        int announced; // by the first write
    };
    // The last two rows expect no signal even on the first write: one index has no bank, and 0.8
    // is already the starting volume.
    const std::vector<Case> cases{
        {"setBpm", [](Q27Model& m) { m.setBpm(90); }, 1},
        {"setMasterVolume", [](Q27Model& m) { m.setMasterVolume(0.5f); }, 1},
        {"setCurrentBankIndex", [](Q27Model& m) { m.setCurrentBankIndex(2); }, 1},
        {"setBankName", [](Q27Model& m) { m.setBankName(2, "B"); }, 1},
        {"setBankName outside the banks", [](Q27Model& m) { m.setBankName(10, "K"); }, 0},
        {"setMasterVolume, the value it starts with", [](Q27Model& m) { m.setMasterVolume(0.8f); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        auto model = makeModel();
        std::vector<Fields> seen;
        // The snapshot is taken inside the signal. If a setter announced before storing, it would
        // hold the old value and differ from the fields read after the write.
        QObject::connect(model.get(), &Q27Model::changed, [&] { seen.push_back(fields(*model)); });
        c.write(*model);
        ASSERT_EQ(int(seen.size()), c.announced);
        if (!seen.empty()) {
            EXPECT_EQ(seen[0], fields(*model)) << "listeners read the value as stored";
        }
        // The same write again leaves the total where it was, at 1 for rows that changed something
        // and at 0 for the others.
        c.write(*model);
        EXPECT_EQ(int(seen.size()), c.announced) << "an equal value announces nothing";
    }
}

TEST_F(Q27ModelTest, PadChangedNamesEachPadOfEveryBankOnceItHasChanged) {
    auto model = makeModel();
    Announcements ownFields(model.get());
    std::vector<std::pair<PadSlot*, QString>> seen;
    // The name is read while the signal is being delivered, so an announcement sent ahead of the
    // store would record the old name and fail the comparison below.
    QObject::connect(model.get(), &Q27Model::padChanged,
                     [&](PadSlot* pad) { seen.emplace_back(pad, pad->sampleName()); });
    std::vector<std::pair<PadSlot*, QString>> expected;
    for (const auto& bank : model->banks())
        for (PadSlot* pad : bank) {
            pad->setSampleName(pad->label());
            expected.emplace_back(pad, pad->label());
        }
    // Comparing the whole lists checks the pad, the name and the order together, and rules out a
    // missing or doubled signal among the 10 × 16 = 160 pads.
    EXPECT_EQ(seen, expected);
    model->banks()[3][5]->setSampleName(model->banks()[3][5]->label());
    EXPECT_EQ(seen.size(), 160u) << "an equal value announces nothing";
    EXPECT_EQ(ownFields.count(), 0) << "a pad is not one of the model's own fields";
}

TEST_F(Q27ModelTest, PatternStoreChangesReachModelObservers) {
    auto model = makeModel();
    Announcements announcements(model.get());
    // Each of the two store changes reaches the model's own changed() once, which gives the count
    // of 2.
    model->patternStore().setLinked(false, 0);
    model->patternStore().toggle(0, 4, 2);
    EXPECT_EQ(announcements.count(), 2);
    EXPECT_EQ(model->bpm(), 120);
    EXPECT_EQ(&model->patternStore(), &model->patternStore());
}

TEST_F(Q27ModelTest, PatternStoreUsesTheProductFolderAndItsKeys) {
    // The setting selects slot 3 for bank 0, and the pattern file's key "0_3" joins the same bank
    // and slot. Both must exist before the model is built.
    defaults->set("patternSlots.v1", {{"0", 3}});
    writeAll(productFolder() + "/patterns.json", R"({"0_3":[{"step":5,"pad":2}]})");
    auto model = makeModel();
    EXPECT_EQ(model->events(0), (std::vector<PatternEvent>{{5, 2, {}, {}}}));
    // The arguments are the bar count and then the bank, so the 2 is saved under bank 0's current
    // slot, again as "0_3".
    model->patternStore().setBars(2, 0);
    model->patternStore().waitForSaves();
    EXPECT_EQ(readAll(productFolder() + "/patternBars.json"), R"({"0_3":2})");
    model->patternStore().setLinked(false, 1);
    EXPECT_EQ(*defaults->object("patternLink.v1"), nlohmann::json({{"1", false}}));
}

TEST_F(Q27ModelTest, AddEventWrapsIntoTheSlotAndSkipsDuplicates) {
    auto model = makeModel();
    // With 16 steps in the slot, 16 wraps to 0, -1 to 15 and 35 to 35 - 32 = 3. The events stay in
    // the order they were added, in memory and in the file, and are not sorted by step.
    model->addEvent(0, 16, 3);
    model->addEvent(0, -1, 4);
    model->addEvent(0, 35, 5);
    EXPECT_EQ(model->events(0), (std::vector<PatternEvent>{{0, 3, {}, {}}, {15, 4, {}, {}}, {3, 5, {}, {}}}));
    model->patternStore().waitForSaves();
    EXPECT_EQ(readAll(productFolder() + "/patterns.json"),
              R"({"0_0":[{"step":0,"pad":3},{"step":15,"pad":4},{"step":3,"pad":5}]})");

    // With the earlier save finished and its file removed, a file found afterwards could only come
    // from a new save.
    QFile::remove(productFolder() + "/patterns.json");
    Announcements announcements(model.get());
    model->addEvent(0, 32, 3); // wraps onto the hit at step 0
    EXPECT_EQ(model->events(0).size(), 3u);
    EXPECT_EQ(announcements.count(), 0);
    model->patternStore().waitForSaves();
    EXPECT_FALSE(QFile::exists(productFolder() + "/patterns.json")) << "a duplicate is not saved";

    model->patternStore().setBars(2, 0);
    model->addEvent(0, 40, 1);
    EXPECT_EQ(model->events(0).back().step, 8) << "a two-bar slot wraps at 32";
}

TEST_F(Q27ModelTest, ClearingRemovesACopyOnlyWhenNoOtherPadUsesIt) {
    auto model = makeModel();
    const QString copy = sampleFile(samplesFolder() + "/A13_Kick.wav");
    PadSlot& first = *model->banks()[0][0];
    PadSlot& second = *model->banks()[4][9];
    first.setSampleURL(copy);
    first.setSampleName("Kick");
    PadSlot& third = *model->banks()[9][15];
    // The same file, spelt otherwise and reached through a link.
    second.setSampleURL(samplesFolder() + "/../Samples//A13_Kick.wav");
    ASSERT_TRUE(QFile::link(samplesFolder(), root.filePath("linked-samples")));
    third.setSampleURL(root.filePath("linked-samples/A13_Kick.wav"));

    model->clearPad(first);
    EXPECT_FALSE(first.hasSample());
    EXPECT_TRUE(QFile::exists(copy)) << "still used by other pads";
    model->waitForSaves();
    EXPECT_EQ(readAll(stateFile()).count("\"bankIndex\":4"), 1);
    model->clearPad(third);
    EXPECT_TRUE(QFile::exists(copy));

    // This was the last pad using the copy, so the file goes too. Pads without a sample are left
    // out of the saved state, which leaves an empty array.
    model->clearPad(second);
    EXPECT_FALSE(QFile::exists(copy));
    model->waitForSaves();
    EXPECT_EQ(readAll(stateFile()), "[]");
}

TEST_F(Q27ModelTest, ClearingNeverRemovesFilesOutsideTheSamplesFolder) {
    auto model = makeModel();
    const QString kitSample = sampleFile(root.filePath("app-groups/group.x/AUKit/samples/kick.wav"));
    // This one lies in the product folder but next to Samples, not inside it, so being in the
    // product folder is not enough for a file to be removed.
    const QString beside = sampleFile(productFolder() + "/kick.wav");
    model->banks()[0][0]->setSampleURL(kitSample);
    model->banks()[0][1]->setSampleURL(beside);
    model->clearPad(*model->banks()[0][0]);
    model->clearPad(*model->banks()[0][1]);
    model->clearPad(*model->banks()[0][2]); // no sample: still saves
    EXPECT_TRUE(QFile::exists(kitSample));
    EXPECT_TRUE(QFile::exists(beside));
    model->waitForSaves();
    EXPECT_EQ(readAll(stateFile()), "[]");
}

TEST_F(Q27ModelTest, ChopLaysEqualSlicesOfTheTrimmedRegion) {
    auto model = makeModel();
    const auto& bank = model->banks()[2];
    // The source is pad 2, one of the four pads about to be overwritten. Its sample, name, volume
    // and region must be taken before the first slice is written, or the slice on pad 3 would be
    // worked out from already changed values.
    PadSlot& source = *bank[2];
    source.setSampleURL(sampleFile(samplesFolder() + "/C15_Snare.wav"));
    source.setSampleName("Snare drum");
    source.setVolume(0.7f);
    source.setPitch(5);
    source.setStartPoint(0.2f);
    source.setEndPoint(0.6f);
    bank[4]->setSampleName("Untouched");
    bank[1]->setIsPlaying(true);

    model->chop(source, 4);
    // The region from 0.2 to 0.6 is 0.4 long, so four slices are 0.1 each, and each boundary ends
    // one slice and starts the next.
    const float expected[] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int i = 0; i < 4; ++i) {
        const PadSlot& slice = *bank[i];
        EXPECT_EQ(slice.sampleURL(), samplesFolder() + "/C15_Snare.wav");
        EXPECT_EQ(slice.sampleName(), "Snare " + QString::number(i + 1));
        EXPECT_EQ(slice.volume(), 0.7f);
        EXPECT_EQ(slice.pitch(), 0) << "the source's own settings are not carried";
        EXPECT_FLOAT_EQ(slice.startPoint(), expected[i]);
        EXPECT_FLOAT_EQ(slice.endPoint(), expected[i + 1]);
        if (i > 0) {
            // The boundaries themselves may differ from the decimals by rounding, but neighbours
            // must hold the identical float, or a gap or overlap would appear between slices.
            EXPECT_EQ(slice.startPoint(), bank[i - 1]->endPoint()) << "slices meet exactly";
        }
    }
    EXPECT_EQ(bank[0]->startPoint(), 0.2f);
    EXPECT_TRUE(bank[1]->isPlaying()) << "the playing flag is not touched";
    EXPECT_EQ(bank[4]->sampleName(), "Untouched");
    model->waitForSaves();
    // Four entries, not five: pad 4 has a name but no sample, so it is not saved.
    EXPECT_EQ(readAll(stateFile()).count("\"bankIndex\":2"), 4);
}

TEST_F(Q27ModelTest, ChopEdgeCases) {
    auto model = makeModel();
    const auto& bank = model->banks()[0];
    PadSlot& source = *bank[15];
    source.setSampleURL(sampleFile(samplesFolder() + "/A04_Loop.wav"));
    source.setSampleName("Lp");
    // Start and end coincide, so the region is widened to 0.001 and the two slices get 0.0005 each
    // instead of no length.
    source.setStartPoint(0.5f);
    source.setEndPoint(0.5f);
    model->chop(source, 2);
    EXPECT_EQ(bank[0]->sampleName(), "Lp 1") << "a short name is kept whole";
    EXPECT_EQ(bank[0]->startPoint(), 0.5f);
    EXPECT_EQ(bank[0]->endPoint(), 0.5f + 0.0005f);
    EXPECT_EQ(bank[1]->endPoint(), 0.5f + 0.001f);

    source.setStartPoint(0);
    source.setEndPoint(1);
    // Twenty slices of 1/20 are asked for but the bank has 16 pads. The width still follows the
    // requested count, so the last pad covers 0.75 to 0.8 and the rest of the sample is not laid
    // out.
    model->chop(source, 20);
    EXPECT_EQ(bank[15]->sampleName(), "Lp 16") << "the source itself became the last slice";
    EXPECT_EQ(bank[15]->startPoint(), 15.0f / 20.0f);
    EXPECT_EQ(bank[15]->endPoint(), 16.0f / 20.0f);

    // Pending saves must finish before the file is removed; a late one would recreate it and fail
    // the final check.
    model->waitForSaves();
    QFile::remove(stateFile());
    PadSlot& empty = *model->banks()[1][0];
    model->chop(empty, 4);
    model->chop(source, 0);
    model->chop(source, -3);
    EXPECT_FALSE(model->banks()[1][1]->hasSample());
    EXPECT_EQ(bank[15]->sampleName(), "Lp 16");
    model->waitForSaves();
    EXPECT_FALSE(QFile::exists(stateFile())) << "nothing to chop, nothing saved";
}

TEST_F(Q27ModelTest, ChopNamesCountUserPerceivedCharacters) {
    auto model = makeModel();
    PadSlot& source = *model->banks()[0][0];
    source.setSampleURL(sampleFile(samplesFolder() + "/A13_x.wav"));
    // The accent is a separate code point, so "Café" takes five code units but counts as four
    // characters. The five characters kept are therefore "Café" and the space, and the added " 2"
    // makes two spaces in a row.
    source.setSampleName(QStringLiteral("Cafe\u0301 au lait"));
    model->chop(source, 4);
    EXPECT_EQ(model->banks()[0][1]->sampleName(), QStringLiteral("Cafe\u0301  2"));
}

// Damaged files of many megabytes were once decoded at start-up, holding the window for seconds: each
// file past what the program could ever have written into it is set aside unread.
TEST_F(Q27ModelTest, StoredFilesPastTheirCapAreSetAsideWithoutDecoding) {
    struct Case {
        QString name;
        std::int64_t cap;
    };
    const Case cases[] = {
        {"state.json", q27::outside_file_limit::kPadState},
        {"patterns.json", q27::outside_file_limit::kPatterns},
        {"patternBars.json", q27::outside_file_limit::kPatternBars},
        {"defaults.json", q27::outside_file_limit::kSettings},
    };
    // The settings file is placed beside the other three here, not at the fixture's usual path, so
    // one loop can handle all four.
    const QString settings = productFolder() + "/defaults.json";
    ASSERT_TRUE(QDir().mkpath(productFolder()));
    for (const Case& c : cases) {
        QFile huge(productFolder() + "/" + c.name);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(c.cap + 1)); // sparse: no disk taken
    }
    // The capture has to exist before the store and the model are built, since the messages looked
    // for are logged while they load.
    q27::LogCapture log;
    const auto settingsStore = std::make_shared<q27::UserDefaults>(settings);
    auto model = std::make_unique<Q27Model>(settingsStore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_TRUE(
            log.contains(QString("stored file: %1/%2: larger than %3 bytes; it is set aside before it is "
                                 "next written")
                             .arg(productFolder(), c.name)
                             .arg(c.cap)
                             .toStdString()))
            << testing::PrintToString(log.texts());
    }
    model->banks()[0][0]->setSampleURL(
        sampleFile(samplesFolder() + "/A13_x.wav")); // the first write of each file
    // Each file gets its own trigger: saveState() for state.json, toggle() for patterns.json,
    // setBars() for patternBars.json and the tempo for defaults.json. Setting aside happens just
    // before such a write.
    model->saveState();
    model->patternStore().toggle(0, 0, 0);
    model->patternStore().setBars(2, 0);
    settingsStore->set("bpm", 100);
    model->waitForSaves(); // the settings too: they are the model's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList aside = QDir(productFolder()).entryList({c.name + ".unreadable-*"});
        // Exactly one file set aside is required before aside[0] is read. Its size of cap + 1 then
        // shows that the original was kept whole and not cut short.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(QFileInfo(productFolder() + "/" + aside[0]).size(), c.cap + 1);
    }
}
