// The pattern presets sheet as a person uses it: opened from PATTERNS through the sheet presenter,
// chips, rows and chooser clicked with QTest over the real controller and model, laying heard at
// once while the pattern plays; where the row's parts stand; and the lit colours, which only
// pixels show.
#include "Q27AU/patterns/views/PatternPresetsSheet.h"
#include "Q27AU/device/DeviceSheets.h"
#include "Q27AU/device/PatternPanelHeader.h"
#include "Q27AU/device/SheetPresenter.h"
#include "Q27AU/face/Palette.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/patterns/PatternPresetStore.h"
#include "Q27AU/patterns/views/PresetSheetControls.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/patterns/PresetSheetFixture.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace q27;
using namespace q27::test;

namespace {

// What assistive technology reads out for the widget.
QString spoken(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Without an accessible interface the answer is an empty string, so a comparison with the
    // expected words fails instead of crashing.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Titles keep the order of the chips, so comparing the list checks their order as well as their
// presence.
QStringList textsOf(const std::vector<PresetChip*>& chips) {
    QStringList texts;
    for (const PresetChip* chip : chips)
        texts << chip->title();
    return texts;
}

// Returning a list lets one comparison prove two things: the expected chip is lit and no other one
// is.
QStringList litOf(const std::vector<PresetChip*>& chips) {
    QStringList lit;
    for (const PresetChip* chip : chips)
        if (chip->isLit()) lit << chip->title();
    return lit;
}

// The given chips lead and the built-in genres follow in their own order, so a new genre needs no
// change here.
QStringList expectedChips(std::initializer_list<const char*> first) {
    QStringList chips;
    for (const char* chip : first)
        chips << chip;
    for (const std::string& genre : PatternPreset::genres())
        chips << QString::fromStdString(genre);
    return chips;
}

// Puts the real sheet on top of the fixture's model, store and manual main queue. A test calls
// showSheet() and then settle(), because the shelf's answer waits in that queue until it is run.
class PatternPresetsSheetView : public PresetSheetTest {
protected:
    // Counts calls of the sheet's close callback. The callback does nothing else, so the sheet
    // lives on until the test lets go of it.
    int dismissed = 0;

    std::unique_ptr<PatternPresetsSheet> showSheet() {
        // The environment shares the fixture's store and defaults, so they must be in the wanted
        // state before this call; replacing the store later would not reach this sheet.
        auto sheet =
            std::make_unique<PatternPresetsSheet>(*model, environment(libraryRoot), [this] { ++dismissed; });
        sheet->resize(540, 720);
        sheet->show();
        sheet->activateWindow(); // for the name field's focus
        // EXPECT, because an ASSERT returns without a value and would not compile in a function
        // that returns the sheet.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    // The shelf's answer and the sheet's second look, as the event loop would bring them; the
    // second pass lays out what the look rebuilt.
    void settle() {
        // Comes first: it waits for the load and runs the answer on the manual queue, and what
        // that answer posts to Qt is then picked up by the passes below.
        finishShelfLoad();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Settling may rebuild chips and rows, so look widgets up again after a click instead of
    // keeping old pointers. A null button is recorded as a failure, but the ASSERT leaves just
    // this helper and the calling test goes on.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    static PresetChip* genreChip(const PatternPresetsSheet& sheet, const QString& text) {
        for (PresetChip* chip : sheet.genreChips())
            if (chip->title() == text) return chip;
        return nullptr;
    }
    // Searches the rows now shown, so a preset hidden by the lit chip gives null until another
    // chip is picked.
    static PresetRow* row(const PatternPresetsSheet& sheet, const QString& name) {
        for (PresetRow* row : sheet.rows())
            if (row->name() == name) return row;
        return nullptr;
    }
    static QStringList loadedRows(const PatternPresetsSheet& sheet) {
        QStringList loaded;
        for (const PresetRow* row : sheet.rows())
            if (row->isLoaded()) loaded << row->name();
        return loaded;
    }
};

} // namespace

TEST_F(PatternPresetsSheetView, ChipsShowMineAndShelfOnlyWhenThereAreSome) {
    const struct {
        bool mine, shelf;
        QStringList chips;
    } cases[] = {
        {false, false, expectedChips({"ALL"})},
        {true, false, expectedChips({"ALL", "MINE"})},
        {false, true, expectedChips({"ALL", "SHELF"})},
        {true, true, expectedChips({"ALL", "MINE", "SHELF"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mine " << c.mine << ", shelf " << c.shelf);
        // The file goes before a new store is made on its path, so the preset saved in one round
        // cannot turn up in the next. Both steps come before showSheet(), which hands the store to
        // the sheet.
        QFile::remove(presetsFile());
        presets = std::make_shared<PatternPresetStore>(presetsFile());
        QDir(shelf).removeRecursively();
        if (c.mine) presets->save({"GROOVE", "MINE", 100, 1, {}, true});
        if (c.shelf) {
            ASSERT_TRUE(writeDrumFile(shelf + "/Boom.mid", 94.0));
        }

        const auto sheet = showSheet();
        // Runs Qt's events but not the manual main queue. Even if the load has already finished,
        // its answer is still waiting there, so SHELF must be absent.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(textsOf(sheet->genreChips()).contains("SHELF"), false) << "not before the shelf answers";
        settle();
        EXPECT_EQ(textsOf(sheet->genreChips()), c.chips);
        EXPECT_EQ(litOf(sheet->genreChips()), QStringList{"ALL"});
        // Qt takes an ampersand in a button's text as a shortcut mark and drops it from the
        // accessible name, so an unescaped D&B would be read as DB.
        for (PresetChip* chip : sheet->genreChips())
            EXPECT_EQ(spoken(chip), chip->title()) << "D&B is no shortcut";
        // With both kinds present the count is the built-in presets plus one: GROOVE is listed,
        // Boom is not.
        EXPECT_EQ(sheet->rows().size(), PatternPreset::builtIn().size() + (c.mine ? 1 : 0))
            << "ALL skips the shelf";
    }
}

TEST_F(PatternPresetsSheetView, PickAChipLayAPresetIntoTheLitSlotRevertAndClose) {
    // A pattern that differs from any empty slot, with an optional value both set and unset, so
    // that REVERT has something exact to bring back.
    const std::vector<PatternEvent> before{{0, 12, std::nullopt, std::nullopt}, {8, 13, 0.5f, std::nullopt}};
    // Slot 2 of bank 1 is shown as P3 of B: the store counts from zero, the label from one.
    store().setCurrentSlot(2, bank);
    store().setPattern(key(2), before);
    store().setPatternBars(key(2), 3);
    store().save();
    const auto sheet = showSheet();
    settle();
    EXPECT_EQ(sheet->targetLabel()->text(), "\u2192 B \u00B7 P3");
    EXPECT_TRUE(sheet->revertButton()->isHidden());

    click(genreChip(*sheet, "HOUSE"));
    EXPECT_EQ(litOf(sheet->genreChips()), QStringList{"HOUSE"});
    // The expected names come from the built-in table in its order, so this checks the filter and
    // the row order without a fixed list.
    QStringList house;
    for (const PatternPreset& preset : PatternPreset::builtIn())
        if (preset.genre == "HOUSE") house << QString::fromStdString(preset.name);
    QStringList shown;
    for (const PresetRow* row : sheet->rows())
        shown << row->name();
    EXPECT_EQ(shown, house);
    EXPECT_TRUE(sheet->chooserChips().empty());

    click(row(*sheet, "JACK"));
    // A copy, so it stays good when later clicks rebuild the rows.
    const PatternPreset jack = row(*sheet, "JACK")->preset();
    // A preset's events depend on the names of the pads they land on, so the expected ones are
    // worked out from the same names the controller uses.
    EXPECT_EQ(store().events(bank, 2), jack.events(sheet->controller().padNames()));
    EXPECT_EQ(store().bars(bank, 2), jack.bars);
    EXPECT_EQ(model->bpm(), jack.bpm);
    // The fixture's callback counts each request, playing or not: one laying must make exactly
    // one.
    EXPECT_EQ(restaged, 1);
    EXPECT_FALSE(sheet->revertButton()->isHidden());
    EXPECT_EQ(loadedRows(*sheet), QStringList{"JACK"});

    const struct {
        const char* title;
        const char* detail;
        const char* spoken;
    } chooser[] = {
        {"LOOP", "2 BARS", "LOOP, 2 bars, into the lit slot"},
        {"INTRO", "4 BARS", "INTRO, 4 bars, into the lit slot"},
        {"VERSE", "8 BARS", "VERSE, 8 bars, into the lit slot"},
        {"CHORUS", "8 BARS", "CHORUS, 8 bars, into the lit slot"},
        {"BRIDGE", "8 BARS", "BRIDGE, 8 bars, into the lit slot"},
        {"BREAK", "4 BARS", "BREAK, 4 bars, into the lit slot"},
        {"OUTRO", "4 BARS", "OUTRO, 4 bars, into the lit slot"},
        {"LAY THE SONG", "P1\u2013P8", "Lay the whole song across slots one to eight"},
    };
    const auto chips = sheet->chooserChips();
    // ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(chips.size(), std::size(chooser));
    for (std::size_t i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(chooser[i].title);
        EXPECT_EQ(chips[i]->title(), chooser[i].title);
        EXPECT_EQ(chips[i]->detail(), chooser[i].detail);
        EXPECT_EQ(spoken(chips[i]), chooser[i].spoken);
    }
    // Clicking the row already laid the loop, so its chip is lit without a click of its own.
    EXPECT_EQ(litOf(chips), QStringList{"LOOP"});

    // Index 2 is VERSE in the table above. Laying a section also tags the slot in the defaults,
    // with a short form of its name.
    click(chips[2]);
    EXPECT_EQ(PatternSection::section(bank, 2, *defaults), "VRS");
    EXPECT_EQ(litOf(sheet->chooserChips()), QStringList{"VERSE"});

    // Two layings came before this, JACK's loop and then VERSE, yet one REVERT goes back past both
    // to the user's own events, three bars and missing section tag.
    click(sheet->revertButton());
    EXPECT_EQ(store().events(bank, 2), before);
    EXPECT_EQ(store().bars(bank, 2), 3);
    EXPECT_EQ(PatternSection::section(bank, 2, *defaults), std::nullopt);
    EXPECT_TRUE(sheet->revertButton()->isHidden());
    EXPECT_TRUE(loadedRows(*sheet).isEmpty());
    EXPECT_TRUE(litOf(sheet->chooserChips()).isEmpty()) << "the row stays open, nothing lit";

    // The last chip lays the whole song, which also moves the target from P3 to P1 and overwrites
    // the user's pattern in P3.
    click(sheet->chooserChips().back());
    EXPECT_EQ(sheet->targetLabel()->text(), "→ B · P1");
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_FALSE(store().events(bank, slot).empty()) << "P" << slot + 1;
    EXPECT_EQ(litOf(sheet->chooserChips()), QStringList{"LAY THE SONG"});

    // REVERT covers all that the song touched, not just the lit slot: P1 is empty again and P3 has
    // its old events.
    click(sheet->revertButton());
    EXPECT_TRUE(store().events(bank, 0).empty());
    EXPECT_EQ(store().events(bank, 2), before);
    EXPECT_TRUE(sheet->revertButton()->isHidden());

    // Picking, laying and reverting must leave the sheet open; the close button alone dismisses it
    // here.
    EXPECT_EQ(dismissed, 0);
    click(sheet->closeButton());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(PatternPresetsSheetView, NameSaveAndDeleteTheUsersOwn) {
    const auto sheet = showSheet();
    settle();
    QLineEdit* edit = sheet->nameField()->edit();
    EXPECT_EQ(edit->placeholderText(), "NAME THIS PATTERN");
    EXPECT_FALSE(sheet->saveButton()->isLit());
    EXPECT_FALSE(edit->hasFocus()) << "not focused until clicked";

    QTest::mouseClick(edit, Qt::LeftButton);
    // The field turns letters to capitals as they are typed but keeps the outer spaces; they are
    // trimmed when the preset is saved, giving GROOVE 1.
    QTest::keyClicks(edit, "  groove 1 ");
    settle();
    EXPECT_EQ(edit->text(), "  GROOVE 1 ");
    EXPECT_TRUE(sheet->controller().nameFocused());
    EXPECT_FALSE(sheet->saveButton()->isLit()) << "the lit slot is empty";
    click(sheet->saveButton());
    EXPECT_TRUE(sheet->controller().store().mine().empty()) << "SAVE unlit does nothing";

    // SAVE needs both a name and a filled slot. The name is already there, so laying DUSTY is what
    // lights it.
    click(row(*sheet, "DUSTY"));
    EXPECT_TRUE(sheet->saveButton()->isLit());
    // Return in the field saves just as the button does, then clears the name, drops the focus and
    // switches the list to MINE.
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    ASSERT_EQ(sheet->controller().store().mine().size(), 1u);
    EXPECT_EQ(sheet->controller().store().mine()[0].name, "GROOVE 1");
    EXPECT_EQ(edit->text(), "");
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(sheet->saveButton()->isLit());
    EXPECT_EQ(litOf(sheet->genreChips()), QStringList{"MINE"});
    ASSERT_EQ(sheet->rows().size(), 1u);
    PresetRow* mine = sheet->rows()[0];
    EXPECT_TRUE(mine->isLoaded());
    EXPECT_EQ(spoken(mine), "GROOVE 1, MINE, 1 BAR, 90 BPM");

    click(mine);
    EXPECT_TRUE(sheet->chooserChips().empty()) << "the user's own open no chooser";
    click(genreChip(*sheet, "ALL"));
    // ALL shows both kinds of rows, so this checks that the user's own have a delete mark and that
    // the built-in ones have none.
    for (const PresetRow* row : sheet->rows())
        EXPECT_EQ(row->deleteMark() != nullptr, row->preset().mine) << row->name().toStdString();

    click(genreChip(*sheet, "MINE"));
    // Deleting the last preset while MINE is the filter takes the chip away too. The filter stays,
    // so no chip is lit and the empty text shows.
    click(sheet->rows()[0]->deleteMark());
    EXPECT_TRUE(sheet->controller().store().mine().empty());
    EXPECT_TRUE(sheet->rows().empty());
    EXPECT_FALSE(textsOf(sheet->genreChips()).contains("MINE"));
    EXPECT_TRUE(litOf(sheet->genreChips()).isEmpty());
    EXPECT_FALSE(sheet->emptyText()->isHidden());
    EXPECT_EQ(sheet->emptyText()->text(), "NOTHING SAVED YET. BUILD A PATTERN, NAME IT, SAVE.");
    EXPECT_TRUE(sheet->revertButton()->isHidden()) << "the loaded preset went";
}

// The chip row scrolled to its far end: SAVE lights MINE near its start and scrolls it back into view.
TEST_F(PatternPresetsSheetView, SaveBringsTheLitMineChipIntoView) {
    const auto sheet = showSheet();
    settle();
    click(row(*sheet, "DUSTY"));
    QTest::mouseClick(sheet->nameField()->edit(), Qt::LeftButton);
    QTest::keyClicks(sheet->nameField()->edit(), "groove");
    // A chip's parent is the row, then the viewport of the scroll area around it.
    auto* chipRow = qobject_cast<QScrollArea*>(
        sheet->genreChips().front()->parentWidget()->parentWidget()->parentWidget());
    // The cast gives null if the chips are nested differently, which stops the test here with a
    // clear failure.
    ASSERT_NE(chipRow, nullptr);
    QScrollBar& sideways = *chipRow->horizontalScrollBar();
    // If the chips all fitted, MINE would be in view without any scrolling and the test would
    // prove nothing.
    ASSERT_GT(sideways.maximum(), 0) << "the chips are wider than the sheet";
    sideways.setValue(sideways.maximum());

    click(sheet->saveButton());
    // Looked up after the save, because the chip does not exist while the user has no presets.
    PresetChip* mine = genreChip(*sheet, "MINE");
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->isLit());
    // Viewport coordinates move with the scrolling, so a chip pushed off the left side gets a
    // negative x. The whole chip must fit, not just a part of it.
    const QRect shown(mine->mapTo(chipRow->viewport(), QPoint(0, 0)), mine->size());
    EXPECT_TRUE(chipRow->viewport()->rect().contains(shown))
        << "MINE at " << shown.x() << " of " << chipRow->viewport()->width();
}

TEST(PresetRowParts, TheTrailingPartsKeepTheirPlacesAndTheNameIsCutShort) {
    const double width = 400;
    const struct {
        double name;
        bool mark;
        // The width left for the name. A name of 60 fits as it is; one of 900 is cut to 208, or to
        // 176 beside a delete mark, which takes 22 and a gap of 10.
        double nameShown;
    } cases[] = {
        {60, false, 60},
        {60, true, 60},
        {900, false, 400 - 12 - 58 - 10 - 40 - 10 - 10 - 10 - 12 - 30},
        {900, true, 400 - 12 - 22 - 10 - 58 - 10 - 40 - 10 - 10 - 10 - 12 - 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.mark ? " with mark" : ""));
        const PresetRow::Parts parts = PresetRow::parts(width, c.name, 30, 40, c.mark);
        const double tempoEnd = c.mark ? width - 12 - 22 - 10 : width - 12;
        // The trailing parts are measured back from this edge: 388 without a mark, 356 with one.
        // The length then ends 68 further left, at 320 or 288, however long the name is.
        EXPECT_DOUBLE_EQ(parts.tempo.right(), tempoEnd);
        EXPECT_DOUBLE_EQ(parts.tempo.width(), 58);
        EXPECT_DOUBLE_EQ(parts.length.right(), tempoEnd - 58 - 10);
        EXPECT_EQ(parts.mark.has_value(), c.mark);
        if (c.mark) {
            EXPECT_EQ(*parts.mark, QRectF(width - 12 - 22, 6, 22, 22));
        }
        EXPECT_DOUBLE_EQ(parts.name.left(), 12);
        EXPECT_DOUBLE_EQ(parts.name.width(), c.nameShown);
        // The genre follows the name as shown: after a name of 60 it starts at 82, after one cut
        // to 208 at 230.
        EXPECT_DOUBLE_EQ(parts.genre.left(), parts.name.right() + 10);
    }
}

TEST_F(PatternPresetsSheetView, LitThingsAreDrawnInAccent) {
    const auto sheet = showSheet();
    settle();
    click(row(*sheet, "DUSTY"));
    sheet->nameField()->edit()->setFocus();
    QTest::keyClicks(sheet->nameField()->edit(), "x");
    settle();
    const QImage picture = sheet->grab().toImage();
    // The picture covers the whole sheet, so a point inside a widget is first mapped to the
    // sheet's coordinates.
    const auto at = [&](const QWidget* widget, QPointF point) {
        return QColor(picture.pixel(widget->mapTo(sheet.get(), point.toPoint())));
    };
    // Allows 12 per channel, since a thin border may be blended with what lies beside it. The
    // button fills further down are compared exactly.
    const auto near = [](QColor seen, QColor expected) {
        return std::abs(seen.red() - expected.red()) <= 12 &&
               std::abs(seen.green() - expected.green()) <= 12 &&
               std::abs(seen.blue() - expected.blue()) <= 12;
    };
    const PresetRow* loaded = row(*sheet, "DUSTY");
    // Any row that is not loaded will do: the first, or the second when DUSTY itself comes first.
    const PresetRow* other = sheet->rows()[0] == loaded ? sheet->rows()[1] : sheet->rows()[0];
    // The first colour at 55% over the second at 45%, cut to whole numbers: 146, 104, 38.
    const QColor accentBorder(int(244 * 0.55 + 28 * 0.45), int(166 * 0.55 + 30 * 0.45),
                              int(42 * 0.55 + 34 * 0.45));
    EXPECT_TRUE(near(at(loaded, {loaded->width() / 2.0, 0}), accentBorder))
        << at(loaded, {loaded->width() / 2.0, 0}).name().toStdString();
    EXPECT_TRUE(near(at(other, {other->width() / 2.0, 0}), Palette::hairline()));
    // The middle of the loaded row keeps the plain panel colour: loading lights the border and
    // leaves the fill alone.
    EXPECT_TRUE(near(at(loaded, {loaded->width() / 2.0, 17}), Palette::panel()));
    // SAVE lit: an accent box; REVERT unlit: no fill, the sheet shows through.
    EXPECT_EQ(at(sheet->saveButton(), {4, 17}), Palette::accent());
    EXPECT_EQ(at(sheet->revertButton(), {4, 17}), Palette::chassis());
}

TEST_F(DeviceScreenTest, PatternsOpensTheSheetWhoseLayingIsHeardAtOnce) {
    for (const auto& [index, name] : {std::pair{12, "BD Kick"}, {13, "Snare"}, {14, "HH Closed"}})
        loaded(index).setSampleName(name);
    auto screen = makeScreen();
    QWidget window;
    window.resize(560, 1018);
    window.show();
    SheetPresenter presenter(&window);
    // Bound before the header is clicked, so the presenter is there to show the sheet when the
    // screen asks for it.
    bindDeviceSheets(presenter, *screen);
    PatternPanelHeader header(*screen, false, false, 1, &window);
    header.show();

    // The spot comes from the header's own layout at its present width, so the click follows
    // PATTERNS if the layout moves.
    QTest::mouseClick(&header, Qt::LeftButton, {},
                      patternHeaderItems(header.width()).patterns.center().toPoint());
    settle();
    ASSERT_NE(presenter.shownDialog(), nullptr);
    auto* sheet = presenter.shownDialog()->findChild<PatternPresetsSheet*>();
    ASSERT_NE(sheet, nullptr);

    screen->startPattern();
    // Read after the start, so that anything staged by starting the pattern is not counted as the
    // preset's.
    const qsizetype staged = backend.callsOf("stage").size();
    for (PresetChip* chip : sheet->genreChips())
        if (chip->title() == "HOUSE") QTest::mouseClick(chip, Qt::LeftButton);
    // Settling waits until the loop is over, because it may rebuild the chips the loop is walking
    // through.
    settle();
    ASSERT_FALSE(sheet->rows().empty());
    // No settle() between this click and the check: the new pattern must be staged within the
    // click itself, not on a later turn of the event loop.
    QTest::mouseClick(sheet->rows()[0], Qt::LeftButton);
    EXPECT_EQ(backend.callsOf("stage").size(), staged + 1) << "restaged while playing";
    EXPECT_FALSE(backend.staged.empty());

    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    // The screen's flag drops within the click, while the dialog is checked after events have run.
    EXPECT_FALSE(screen->showPatterns());
    settle();
    EXPECT_EQ(presenter.shownDialog(), nullptr);
}

TEST_F(DeviceScreenTest, ThePresetsSheetRestagesOnlyWhileThePatternPlays) {
    auto screen = makeScreen();
    const auto environment = patternPresetsEnvironment(*screen);
    EXPECT_EQ(environment.defaults, defaults);

    // Nothing is playing yet, so the request must reach the backend as no call at all.
    environment.restageIfPlaying();
    EXPECT_TRUE(backend.callsOf("stage").isEmpty());

    screen->startPattern();
    const qsizetype staged = backend.callsOf("stage").size();
    environment.restageIfPlaying();
    EXPECT_EQ(backend.callsOf("stage").size(), staged + 1);

    // The callback is kept beyond the screen it was made from and must notice that it is gone. The
    // backend belongs to the fixture, so its calls can still be counted.
    screen.reset();
    environment.restageIfPlaying(); // a sheet outliving the screen restages nothing
    EXPECT_EQ(backend.callsOf("stage").size(), staged + 1);
}
