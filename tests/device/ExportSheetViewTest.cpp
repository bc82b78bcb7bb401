// The export sheet: the count over every bank in both texts, a deleted file still counting, EXPORT
// that writes nothing, and Done.
#include "Q27AU/device/ExportSheetView.h"
#include "tests/model/Q27ModelFixture.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QTest>
#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

// Supplies a new model for each test and a counter that goes up when the sheet asks to be
// dismissed. The sheet's callback captures the fixture, so a sheet must not outlive its test; the
// tests hold theirs in local variables.
class ExportSheetTest : public ModelTest {
protected:
    std::unique_ptr<Q27Model> model = makeModel();
    int dismissed = 0;

    std::unique_ptr<ExportSheetView> makeSheet() {
        auto sheet = std::make_unique<ExportSheetView>(*model, [this] { ++dismissed; });
        sheet->resize(540, 620);
        sheet->show();
        return sheet;
    }
    // Lists files and folders at any depth, hidden ones too, so a stray temporary file would be
    // noticed. Sorting matters because directory iteration has no promised order and two lists are
    // compared directly.
    QStringList everythingUnder(const QString& folder) const {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        found.sort();
        return found;
    }
};

} // namespace

TEST_F(ExportSheetTest, CountsLoadedPadsOverEveryBank) {
    const struct {
        // Each pair loads the first so many pads of a bank: {0, 2} and {3, 3} give 2 + 3 = 5.
        std::vector<std::pair<int, int>> loaded; // bank, pads
        int count;
    } cases[] = {
        {{}, 0},
        {{{0, 2}, {3, 3}}, 5},
        {{{9, 16}}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The cases share one model, so each starts by emptying it; otherwise the last would count
        // 5 + 16 = 21 pads instead of 16.
        for (const auto& bank : model->banks())
            for (PadSlot* pad : bank)
                pad->setSampleURL(std::nullopt);
        for (const auto& [bank, pads] : c.loaded)
            for (int i = 0; i < pads; ++i)
                model->banks()[bank][i]->setSampleURL(QStringLiteral("/samples/%1.wav").arg(i));
        const auto sheet = makeSheet();
        EXPECT_EQ(ExportSheetView::loadedPadCount(*model), c.count);
        EXPECT_TRUE(sheet->descriptionText().startsWith(
            QStringLiteral("Exports all %1 loaded pads as 48 kHz").arg(c.count)))
            << sheet->descriptionText().toStdString();
        EXPECT_EQ(sheet->exportButton()->accessibleName(), QStringLiteral("EXPORT %1 SAMPLES").arg(c.count));
        // With nothing loaded the button still shows its count of 0, but is disabled.
        EXPECT_EQ(sheet->exportButton()->isEnabled(), c.count > 0);
    }
}

// The count goes by the pad's sample URL, not by what is on disk. The file is really created and
// then removed, so the URL is one that used to work.
TEST_F(ExportSheetTest, APadWhoseFileWasDeletedStillCounts) {
    const QString file = sampleFile(samplesFolder() + "/kick.wav");
    model->banks()[2][7]->setSampleURL(file);
    QFile::remove(file);
    EXPECT_EQ(ExportSheetView::loadedPadCount(*model), 1);
}

TEST_F(ExportSheetTest, LabelsAndTheEnabledRule) {
    // The second argument says whether an export is running; it replaces the count in the label
    // and, below, disables the button whatever the count.
    EXPECT_EQ(ExportSheetView::exportLabel(12, false), "EXPORT 12 SAMPLES");
    EXPECT_EQ(ExportSheetView::exportLabel(12, true), "EXPORTING…");
    EXPECT_TRUE(ExportSheetView::exportEnabled(1, false));
    EXPECT_FALSE(ExportSheetView::exportEnabled(1, true));
    EXPECT_FALSE(ExportSheetView::exportEnabled(0, false));
    // 26 characters take in the space after "pads", so the number and the words around it are
    // pinned without fixing the rest of the text.
    EXPECT_EQ(ExportSheetView::description(0).left(26), "Exports all 0 loaded pads ");
}

TEST_F(ExportSheetTest, ExportWritesNothingAndLeavesTheSheetAsItWas) {
    model->banks()[0][0]->setSampleURL(sampleFile(samplesFolder() + "/kick.wav"));
    // Saving and waiting before the first listing keeps a late save of the model from adding a
    // file between the two listings and being blamed on the export.
    model->saveState();
    model->waitForSaves();
    const QStringList before = everythingUnder(root.path());
    const auto sheet = makeSheet();
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->exporting());
    EXPECT_EQ(sheet->exportButton()->accessibleName(), "EXPORT 1 SAMPLES");
    EXPECT_TRUE(sheet->exportButton()->isEnabled());
    EXPECT_EQ(everythingUnder(root.path()), before);
    // EXPORT must leave the sheet open; closing it is Done's job.
    EXPECT_EQ(dismissed, 0);
}

// One sheet stays open while the pads change under it, so the label must update by itself, from 1
// to 2 and back to 1.
TEST_F(ExportSheetTest, TheCountFollowsThePadsAndDoneDismisses) {
    const auto sheet = makeSheet();
    // Shown as each change lands, with no turn of the event loop in between.
    model->banks()[6][1]->setSampleURL(QStringLiteral("/samples/snare.wav"));
    EXPECT_EQ(sheet->exportButton()->accessibleName(), "EXPORT 1 SAMPLES");
    EXPECT_TRUE(sheet->exportButton()->isEnabled());
    model->banks()[0][15]->setSampleURL(QStringLiteral("/samples/kick.wav"));
    EXPECT_EQ(sheet->exportButton()->accessibleName(), "EXPORT 2 SAMPLES");
    // Despite the name, a pad cleared this way no longer counts as loaded, so the label drops back
    // to one.
    model->clearPadKeepingSample(*model->banks()[6][1]);
    EXPECT_EQ(sheet->exportButton()->accessibleName(), "EXPORT 1 SAMPLES");
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
}
