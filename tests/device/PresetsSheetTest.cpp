// The bank presets sheet: renaming by SAVE and by Return, the rows it shows for names, counts and the
// current bank, SAVE's lit state and picking a bank.
#include "Q27AU/device/PresetsSheet.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "tests/model/Q27ModelFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

// Owns one model and opens as many sheets over it as a test needs, so what one sheet stores is
// what the next one starts from.
class PresetsSheetTest : public ModelTest {
protected:
    std::unique_ptr<Q27Model> model = makeModel();
    int dismissed = 0;

    // The callback only counts and the returned pointer owns the sheet, so a test can still read
    // the sheet after it has asked to be dismissed.
    std::unique_ptr<PresetsSheet> makeSheet(bool focusName = false) {
        auto sheet = std::make_unique<PresetsSheet>(*model, focusName, [this] { ++dismissed; });
        sheet->resize(540, 620);
        sheet->show();
        return sheet;
    }
    // Gives pads 0 to count - 1 of a bank a URL each, for example /samples/2-15.wav for the last
    // of sixteen in bank 2.
    void loadPads(int bank, int count) {
        for (int i = 0; i < count; ++i)
            model->banks()[bank][i]->setSampleURL(QStringLiteral("/samples/%1-%2.wav").arg(bank).arg(i));
    }
};

} // namespace

TEST_F(PresetsSheetTest, RenamingStoresTheTrimmedNameAndShowsIt) {
    const struct {
        const char* typed;
        bool byReturn;
        const char* stored;
        const char* row;
    } cases[] = {
        {" dusty kit ", false, "DUSTY KIT", "DUSTY KIT"},
        {"Tape Loops", true, "TAPE LOOPS", "TAPE LOOPS"},
        {"", false, "", "BANK"},
        {" \t ", true, "", "BANK"},
    };
    model->setCurrentBankIndex(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each turn starts from the same stored name, because the turn before left its own result
        // in the model.
        model->setBankName(3, "old name");
        const auto sheet = makeSheet(true);
        sheet->nameField()->clear();
        QTest::keyClicks(sheet->nameField(), c.typed);
        // The tab never becomes text: for blank, tab, blank the field is expected to hold just the
        // two blanks.
        EXPECT_EQ(sheet->name(), QString(c.typed).remove('\t').toUpper()) << "capitals as typed";
        // None of the typed texts equals the stored name, so SAVE is expected lit in each case,
        // the emptied field included.
        EXPECT_EQ(sheet->saveLit(), QString(c.typed) != "old name");
        if (c.byReturn)
            QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        else
            QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);

        EXPECT_EQ(model->bankNames()[3], c.stored);
        // The names are stored as one list indexed by bank, so entry 3 belongs to the bank renamed
        // here.
        EXPECT_EQ(defaults->object("bankNames.v1")->at(3), c.stored);
        EXPECT_EQ(sheet->name(), c.stored) << "the field shows the name as stored";
        EXPECT_FALSE(sheet->nameFocused());
        // Storing puts the trimmed name back into the field, so field and stored name agree again
        // and SAVE goes dark.
        EXPECT_FALSE(sheet->saveLit());
        // BANK is filled in for the row alone; the stored name stays empty.
        EXPECT_EQ(PresetsSheet::bankRow(*model, 3).name, c.row);
        EXPECT_EQ(dismissed, 0) << "the sheet stays open";
        EXPECT_EQ(model->currentBankIndex(), 3);
    }
}

TEST_F(PresetsSheetTest, RowsShowNamesCountsAndTheCurrentBank) {
    model->setBankName(0, "dusty kit");
    model->setBankName(2, "Loops");
    loadPads(0, 1);
    loadPads(2, 16);
    loadPads(5, 2);
    model->setCurrentBankIndex(2);
    const struct {
        int bank;
        const char* letter;
        const char* name;
        const char* count;
        // Accent for the current bank even when it has a name, ink for the other named bank, dim
        // for unnamed ones.
        QColor nameColor;
    } rows[] = {
        {0, "A", "DUSTY KIT", "1 PAD", Palette::ink()},  {1, "B", "BANK", "", Palette::inkDim()},
        {2, "C", "LOOPS", "16 PADS", Palette::accent()}, {5, "F", "BANK", "2 PADS", Palette::inkDim()},
        {9, "J", "BANK", "", Palette::inkDim()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bank);
        const BankRowModel row = PresetsSheet::bankRow(*model, r.bank);
        EXPECT_EQ(row.letter, r.letter);
        EXPECT_EQ(row.name, r.name);
        EXPECT_EQ(row.count, r.count);
        EXPECT_EQ(row.nameColor, r.nameColor);
        EXPECT_EQ(row.current, r.bank == 2);
        EXPECT_EQ(row.letterColor, row.current ? Palette::accent() : Palette::inkDim());
        EXPECT_EQ(row.outline, row.current ? withOpacity(Palette::accent(), 0.55) : Palette::hairline());
    }
    // The row is worked out from the model at each call, so clearing one of bank 5's two URLs
    // shows at once, in the singular.
    model->banks()[5][0]->setSampleURL(std::nullopt);
    EXPECT_EQ(PresetsSheet::bankRow(*model, 5).count, "1 PAD");
}

TEST_F(PresetsSheetTest, ALowerCaseNameShowsUpperCasedInTheListAndAsStoredInTheField) {
    model->setBankName(0, "lofi drums");
    const auto sheet = makeSheet();
    EXPECT_EQ(sheet->name(), "lofi drums");
    EXPECT_EQ(PresetsSheet::bankRow(*model, 0).name, "LOFI DRUMS");
    EXPECT_FALSE(sheet->saveLit());
    QTest::keyClick(sheet->nameField(), Qt::Key_Space);
    EXPECT_TRUE(sheet->saveLit()) << "an added blank counts before trimming";
    QTest::keyClicks(sheet->nameField(), "b");
    EXPECT_EQ(sheet->name(), "lofi drums B") << "what is typed comes in capitals; the rest stays";
}

TEST_F(PresetsSheetTest, PickingABankMakesItCurrentAndCloses) {
    model->setBankName(1, "keep");
    for (const int bank : {4, 4}) { // the second pick is of the current bank
        const auto sheet = makeSheet();
        QTest::mouseClick(sheet->bankButton(bank), Qt::LeftButton);
        EXPECT_EQ(model->currentBankIndex(), bank);
    }
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(model->bankNames()[1], "keep");
    // setBankName above changed the model without writing the defaults, so a stored list could
    // only come from the pick.
    EXPECT_FALSE(defaults->object("bankNames.v1")) << "picking saves no names";
}

TEST_F(PresetsSheetTest, CloseOnlyDismisses) {
    const auto sheet = makeSheet();
    QTest::keyClicks(sheet->nameField(), "unsaved");
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    // The typed text lived in the field alone, so closing drops it and the bank stays unnamed.
    EXPECT_EQ(model->currentBankName(), "");
}
