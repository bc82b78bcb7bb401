// The sheet reads the shelf on a pool thread and takes the answer on the main thread.
#include "Q27AU/patterns/PatternPresetsSheetController.h"

#include "tests/patterns/PresetSheetFixture.h"

namespace q27::test {
namespace {

class PatternPresetsSheetThreads : public PresetSheetTest {};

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

} // namespace
} // namespace q27::test
