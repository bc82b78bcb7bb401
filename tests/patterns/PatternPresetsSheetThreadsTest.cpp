// The sheet reads the shelf on a pool thread and takes the answer on the main thread; its store
// writes the user's presets on a thread of its own and takes what other instances saved.
#include "Q27AU/patterns/PatternPresetsSheetController.h"

#include "tests/patterns/PresetSheetFixture.h"
#include "tests/support/UnreadableFiles.h"
#include "tests/support/Wait.h"

#include <QDir>
#include <QFile>

namespace q27::test {
namespace {

class PatternPresetsSheetThreads : public PresetSheetTest {
protected:
    // A sheet that can save: a named lit slot with a hit.
    std::unique_ptr<PatternPresetsSheetController> sheetSaving(const char* name) {
        model->patternStore().setPattern(key(0), {{0, 12, std::nullopt, std::nullopt}});
        auto sheet = makeSheet();
        sheet->setName(name);
        return sheet;
    }
    // Takes what the main thread is handed, until `done` holds.
    bool follow(const std::function<bool()>& done) {
        return waitUntil([&] {
            mainQueue.runPending();
            return done();
        });
    }
};

TEST_F(PatternPresetsSheetThreads, TheShelfArrivesOnTheMainThreadAfterAppearing) {
    ASSERT_TRUE(writeDrumFile(shelf + "/SLOW.mid", 80));
    ASSERT_TRUE(writeDrumFile(shelf + "/FAST.mid", 160));
    auto sheet = makeSheet(libraryRoot);
    sheet->appear();
    waitForBackgroundWork();
    EXPECT_TRUE(sheet->onShelf().empty()); // not until the main thread takes it
    Announcements announced(sheet.get());
    mainQueue.runPending();
    EXPECT_EQ(announced.count(), 1);
    ASSERT_EQ(sheet->onShelf().size(), 2u);
    EXPECT_EQ(sheet->onShelf()[0].name, "SLOW");
    EXPECT_EQ(sheet->genres()[1], "SHELF");
}

TEST_F(PatternPresetsSheetThreads, OnlyTheLatestAppearanceIsAnswered) {
    ASSERT_TRUE(writeDrumFile(shelf + "/ONE.mid", 100));
    auto sheet = makeSheet(libraryRoot);
    sheet->appear();
    waitForBackgroundWork(); // the first answer waits on the main thread
    ASSERT_TRUE(writeDrumFile(shelf + "/TWO.mid", 100));
    sheet->appear();
    waitForBackgroundWork();
    Announcements announced(sheet.get());
    mainQueue.runPending(); // both answers: the stale one is dropped
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(sheet->onShelf().size(), 2u);
}

TEST_F(PatternPresetsSheetThreads, AnAnswerAfterTheSheetHasGoneChangesNothing) {
    ASSERT_TRUE(writeDrumFile(shelf + "/ONE.mid", 100));
    auto sheet = makeSheet(libraryRoot);
    sheet->appear();
    sheet.reset();
    finishShelfLoad();
    SUCCEED();
}

TEST_F(PatternPresetsSheetThreads, AShelfOutOfReachAnswersNothing) {
    auto sheet = makeSheet(std::nullopt);
    sheet->appear();
    finishShelfLoad();
    EXPECT_TRUE(sheet->onShelf().empty());
    EXPECT_EQ(sheet->genres()[1], PatternPreset::genres()[0]);
}

// Another instance's saves and removals reach an open sheet on the store's own timer.
TEST_F(PatternPresetsSheetThreads, AnOpenSheetFollowsWhatAnotherInstanceSaves) {
    auto sheet = makeSheet();
    PatternPresetStore other(presetsFile());
    const PatternPreset theirs("THEIRS", "MINE", 100, 1, {{0, "kick", std::nullopt, std::nullopt}}, true);
    Announcements announced(sheet.get());
    other.save(theirs);
    other.waitForSaves();
    ASSERT_TRUE(follow([&] { return !sheet->store().mine().empty(); }));
    EXPECT_EQ(namesOf(sheet->store().mine()), std::vector<std::string>{"THEIRS"});
    EXPECT_EQ(sheet->shownPresets().front(), theirs);
    EXPECT_EQ(sheet->genres()[1], "MINE");
    EXPECT_GT(announced.count(), 0);

    other.remove(theirs);
    other.waitForSaves();
    ASSERT_TRUE(follow([&] { return sheet->store().mine().empty(); }));
    EXPECT_EQ(sheet->genres()[1], PatternPreset::genres()[0]);
}

// The store is the screen's, not the sheet's: what could not be written while the sheet was open is
// written once there is room, after the sheet has closed.
TEST_F(PatternPresetsSheetThreads, APresetWhoseWriteFailedIsWrittenAfterTheSheetHasGone) {
    const BlockableFolder folder(root.filePath("full"));
    const QString path = folder.path() + "/pattern-presets.json";
    const struct {
        const char* when;
        bool nextSave;
        std::vector<std::string> written;
    } cases[] = {
        {"with the next save", true, {"NEXT", "KEPT", "OTHER"}},
        {"when the store goes away", false, {"KEPT", "OTHER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        folder.unblock();
        QFile::remove(path);
        presets = std::make_shared<PatternPresetStore>(path);
        folder.block();
        {
            auto sheet = sheetSaving("KEPT");
            sheet->save();
            presets->waitForSaves();
            EXPECT_EQ(namesOf(presets->mine()), std::vector<std::string>{"KEPT"}) << "kept in memory";
        }
        folder.unblock();
        EXPECT_FALSE(QFile::exists(path));
        PatternPresetStore(path).save({"OTHER", "MINE", 100, 1, {}, true}); // another instance, meanwhile
        if (c.nextSave) {
            sheetSaving("NEXT")->save();
            presets->waitForSaves();
        } else {
            presets.reset();
        }
        EXPECT_EQ(namesOf(PatternPresetStore(path).mine()), c.written);
    }
}

} // namespace
} // namespace q27::test
