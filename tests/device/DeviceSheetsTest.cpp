// The screen's six sheets bound to its flags over a real window: which sheet each flag shows and how
// it closes, the tape's kit export handing over to the export sheet 0.45 s later, the sample editor
// kept on its pad, the bank presets sheet's focus and bank switch, and the pattern presets the
// screen keeps for every opening of their sheet.
#include "Q27AU/device/DeviceSheets.h"
#include "Q27AU/device/ExportSheetView.h"
#include "Q27AU/device/PresetsSheet.h"
#include "Q27AU/device/SheetPresenter.h"
#include "Q27AU/editor/views/SampleEditSheet.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "Q27AU/patterns/PatternPresetStore.h"
#include "Q27AU/patterns/views/PatternPresetsSheet.h"
#include "Q27AU/tape/views/TakesPanel.h"
#include "Q27AU/tape/views/TapeDeckWidget.h"
#include "Q27AU/tape/views/TapeIconButton.h"
#include "Q27AU/tape/views/TapeSheet.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace q27;
using namespace q27::test;

namespace {

// Members are built in the order written, so the window exists before the presenter takes its
// pointer, and they go in reverse, so the presenter is destroyed while the window and screen are
// still alive. Keep that order when adding members.
class DeviceSheetsTest : public DeviceScreenTest {
protected:
    std::unique_ptr<Q27DeviceScreen> screen = makeScreen();
    std::unique_ptr<QWidget> window = [] {
        auto w = std::make_unique<QWidget>();
        // The sheet heights checked below derive from this size: half of 1018 is 509, and 97
        // percent of it is 987.
        w->resize(560, 1018);
        w->show();
        return w;
    }();
    SheetPresenter presenter{window.get()};

    // Binding comes before each test body, so a flag set there already has a presenter listening
    // to it.
    void SetUp() override { bindDeviceSheets(presenter, *screen); }

    // Settles first, then looks inside the shown dialog. The result is null both when no dialog is
    // up and when the dialog holds another kind of sheet, so a non-null result proves which sheet
    // is open.
    template <typename Sheet> Sheet* shown() {
        settle();
        QDialog* dialog = presenter.shownDialog();
        return dialog ? dialog->findChild<Sheet*>() : nullptr;
    }
};

} // namespace

TEST_F(DeviceSheetsTest, EachFlagShowsItsSheetAndItsCloseClearsTheFlag) {
    // Finds the flag's sheet in the shown dialog and closes it as a person would; false when the
    // dialog holds another sheet.
    using CloseSheet = std::function<bool(QDialog&)>;
    // Setters and getters are kept as member pointers so that one loop can drive these five
    // sheets. The sample editor is missing from the table because a selected pad opens it, not a
    // bool; it has its own test.
    const struct {
        const char* name;
        void (Q27DeviceScreen::*set)(bool);
        bool (Q27DeviceScreen::*get)() const;
        CloseSheet close;
    } sheets[] = {
        {"export", &Q27DeviceScreen::setShowExport, &Q27DeviceScreen::showExport,
         [](QDialog& dialog) {
             // A null result skips the click and returns false, so a wrong sheet fails the
             // assertion in the loop instead of crashing here.
             auto* sheet = dialog.findChild<ExportSheetView*>();
             if (sheet) QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
             return sheet != nullptr;
         }},
        {"tape", &Q27DeviceScreen::setShowTape, &Q27DeviceScreen::showTape,
         [](QDialog& dialog) {
             auto* sheet = dialog.findChild<TapeSheet*>();
             if (sheet) QTest::mouseClick(sheet->deck()->closeButton(), Qt::LeftButton);
             return sheet != nullptr;
         }},
        {"manual", &Q27DeviceScreen::setShowManual, &Q27DeviceScreen::showManual,
         [](QDialog& dialog) {
             auto* sheet = dialog.findChild<FieldManualView*>();
             // The manual's close is raised through its signal, where the other rows click a
             // button.
             if (sheet) emit sheet->closeRequested();
             return sheet != nullptr;
         }},
        {"patterns", &Q27DeviceScreen::setShowPatterns, &Q27DeviceScreen::showPatterns,
         [](QDialog& dialog) {
             auto* sheet = dialog.findChild<PatternPresetsSheet*>();
             if (sheet) QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
             return sheet != nullptr;
         }},
        {"presets", &Q27DeviceScreen::setShowPresets, &Q27DeviceScreen::showPresets,
         [](QDialog& dialog) {
             auto* sheet = dialog.findChild<PresetsSheet*>();
             if (sheet) QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
             return sheet != nullptr;
         }},
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        ((*screen).*sheet.set)(true);
        settle();
        QDialog* dialog = presenter.shownDialog();
        // An assertion, not an expectation, because the next step dereferences the dialog.
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(sheet.close(*dialog)) << "not the sheet of this flag";
        // Read before settling: the close has to clear the flag during the click or signal itself,
        // while the dialog is checked for being gone after settle().
        EXPECT_FALSE(((*screen).*sheet.get)());
        settle();
        // This also leaves the presenter empty for the next row, so a dialog found there belongs
        // to that row's flag.
        EXPECT_EQ(presenter.shownDialog(), nullptr);
    }
}

// The handover has two halves: the click clears the tape flag and closes its sheet, then the
// test's own clock is stepped by hand to the moment the export sheet is due. No real time is
// waited for.
TEST_F(DeviceSheetsTest, TheTapesKitExportOpensTheExportSheetLater) {
    screen->setShowTape(true);
    auto* tape = shown<TapeSheet>();
    ASSERT_NE(tape, nullptr);
    QDialog* dialog = presenter.shownDialog();
    EXPECT_EQ(dialog->height(), TapeSheet::openHeight);
    EXPECT_EQ(dialog->maximumHeight(), window->height()) << "it grows to the large height";
    TapeIconButton* kitExport = tape->takesPanel()->kitExportButton();
    EXPECT_EQ(kitExport->accessibleName(), "Export kits and samples");

    // Lowered by hand so that the true value read after the close must have been set by closing
    // the deck.
    backend.tape().liveRequest = false;

    QTest::mouseClick(kitExport, Qt::LeftButton);
    EXPECT_FALSE(screen->showTape());
    settle();
    EXPECT_EQ(presenter.shownDialog(), nullptr) << "the tape sheet closes at once";
    EXPECT_TRUE(backend.tape().liveRequest) << "the deck left the backend's tape live";
    // Stops one millisecond short of the delay, at 0.449 s, where nothing may be shown yet; the
    // next step of 0.001 reaches 0.45 s. Together they pin the delay from both sides.
    main.advance(Q27DeviceScreen::exportAfterTapeSeconds - 0.001);
    EXPECT_EQ(presenter.shownDialog(), nullptr);
    main.advance(0.001);
    EXPECT_NE(shown<ExportSheetView>(), nullptr);
}

// The selected pad plays the part of the flag here: setting it opens the editor, replacing it
// swaps the editor, and closing clears it. Pads are titled by printed number, so index 3 of the
// first bank is A16 and index 0 of the fifth is E13.
TEST_F(DeviceSheetsTest, TheSampleEditorStaysOnItsPadAndIsANewSheetForAnother) {
    PadSlot& a3 = loaded(3);
    screen->setSelectedPad(&a3);
    auto* editor = shown<SampleEditSheet>();
    ASSERT_NE(editor, nullptr);
    QDialog* dialog = presenter.shownDialog();
    // The editor's least width of 940 exceeds the window's 560, so this dialog is not held to the
    // window's width as a form sheet would be.
    EXPECT_GE(dialog->width(), 940);
    EXPECT_GE(dialog->height(), 700);
    EXPECT_EQ(dialog->minimumSize(), QSize(940, 700));
    EXPECT_EQ(dialog->windowTitle(), "SAMPLE EDIT · A16");

    // Besides testing the open editor, this moves the model to bank E, which is why the pad loaded
    // next is E13 and not A13.
    model->setCurrentBankIndex(4);
    // Compares pointers, so an editor rebuilt for the same pad would fail too.
    EXPECT_EQ(shown<SampleEditSheet>(), editor) << "a bank change keeps the editor on its pad";

    PadSlot& e13 = loaded(0);
    screen->setSelectedPad(&e13);
    auto* other = shown<SampleEditSheet>();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(presenter.shownDialog(), dialog);
    EXPECT_EQ(presenter.shownDialog()->windowTitle(), "SAMPLE EDIT · E13");

    // Esc is the editor's Cancel: the pad takes back what it had when the editor opened.
    e13.setPitch(7);
    QTest::keyClick(presenter.shownDialog(), Qt::Key_Escape);
    EXPECT_EQ(e13.pitch(), 0);
    EXPECT_EQ(screen->selectedPad(), nullptr);
    settle();
    EXPECT_EQ(presenter.shownDialog(), nullptr);
}

TEST_F(DeviceSheetsTest, BankPresetsFocusTheNameOnlyFromTheKitButton) {
    model->setBankName(0, "dusty kit");
    // The pass with focus runs first, so the second one also shows that the request does not
    // linger into a later opening.
    for (const bool focusName : {true, false}) {
        SCOPED_TRACE(focusName);
        screen->openPresets(focusName);
        auto* presets = shown<PresetsSheet>();
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(presets->nameFocused(), focusName);
        EXPECT_EQ(presets->name(), "dusty kit");
        EXPECT_EQ(presenter.shownDialog()->height(), 509) << "opens at half the window";
        // Closes the sheet so that the next pass opens it afresh with its own focus request.
        QTest::keyClick(presenter.shownDialog(), Qt::Key_Escape);
        settle();
    }
}

// One click has two effects, both checked before settling: the model's bank changes and the flag
// falls. The dialog itself is checked afterwards.
TEST_F(DeviceSheetsTest, PickingABankSwitchesAndCloses) {
    screen->setShowPresets(true);
    auto* presets = shown<PresetsSheet>();
    ASSERT_NE(presets, nullptr);
    QTest::mouseClick(presets->bankButton(2), Qt::LeftButton);
    EXPECT_EQ(model->currentBankIndex(), 2);
    EXPECT_FALSE(screen->showPresets());
    settle();
    EXPECT_EQ(presenter.shownDialog(), nullptr);
}

TEST_F(DeviceSheetsTest, TheManualStandsAt97PercentOfTheWindow) {
    screen->setShowManual(true);
    ASSERT_NE(shown<FieldManualView>(), nullptr);
    EXPECT_EQ(presenter.shownDialog()->size(), QSize(540, 987)) << "0.97 × 1018, the form sheet's width";
}

// The screen reads the user's presets when it starts, and each opening of the sheet works on them.
TEST_F(DeviceSheetsTest, ThePatternsSheetWorksOnThePresetsTheScreenKeepsFromItsStart) {
    // Both files are planted after the fixture's screen was built, so a second screen is needed to
    // see what a start does with them.
    const QString dead = documents() + "/.pattern-presets.json.q27-save-x1Y2z3"; // a killed save's
    writeAll(dead, "[]");
    writeAll(PatternPresetStore::defaultURL(),
             QByteArray::fromStdString(PatternPreset::encode({{"MY BEAT", "MINE", 100, 1, {}, true}})));
    const auto started = makeScreen();
    EXPECT_FALSE(QFile::exists(dead)) << "gone at the start, before any sheet opens";
    // The size assertion shows that the start read the planted file, not just that it removed the
    // leftover one.
    ASSERT_EQ(started->patternPresets()->mine().size(), 1u);

    // Opens the fixture's own screen twice. Comparing the store's address each time, not its
    // contents, catches a sheet that would load a private copy of the presets.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        screen->setShowPatterns(true);
        auto* sheet = shown<PatternPresetsSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(&sheet->controller().store(), screen->patternPresets().get());
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        settle();
    }
}
