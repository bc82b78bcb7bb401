// The tape sheet's takes panel as a person uses it: the empty line, rows for the take folders found
// in Documents/Takes with their badges, previews that replace each other, the erase question answered
// both ways, the send line and the kit export.
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/tape/views/TakesPanel.h"
#include "Q27AU/tape/views/TapeDeckWidget.h"
#include "tests/tape/views/TapeSheetFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace q27;
using namespace q27::test;

namespace {

// Matches on the folder's url, so a take returned by placed() finds the row the sheet built for
// the same folder. The result is null when no such row exists; calls that dereference it directly
// rely on the take being listed. Tests search again for each step instead of keeping the pointer
// across a change.
TakeRow* rowOf(const TakesPanel& panel, const GravelTake& take) {
    for (TakeRow* row : panel.rows())
        if (row->take().url == take.url) return row;
    return nullptr;
}

// Collects badges from the whole widget tree below the row, recognised by their accessible names,
// so the row's other labels and buttons drop out. The names come in child order, and the tests
// compare whole lists, so a row that created its badges in another order would fail. A hidden
// badge would still be counted.
QStringList badgesOf(const TakeRow& row) {
    QStringList badges;
    for (const QWidget* child : row.findChildren<QWidget*>())
        if (QStringList{"WAV", "MID", "PATCH"}.contains(child->accessibleName()))
            badges << child->accessibleName();
    return badges;
}

void answer(QMessageBox* question, const QString& buttonText) {
    // A fatal assertion leaves only this helper, not the test that called it, so the caller checks
    // the question for itself before going on.
    ASSERT_NE(question, nullptr);
    for (QAbstractButton* button : question->buttons())
        if (button->text() == buttonText) return QTest::mouseClick(button, Qt::LeftButton);
    // Reached only when no button carries exactly this text, since a match returns from the loop
    // after its click.
    FAIL() << "no button " << buttonText.toStdString();
}

} // namespace

TEST_F(TapeSheetTest, WithoutTakesThePanelSaysSoAndLeadsToTheKitExport) {
    auto sheet = open();
    TakesPanel& panel = *sheet->takesPanel();
    EXPECT_TRUE(panel.rows().empty());
    EXPECT_FALSE(panel.emptyText()->isHidden());
    EXPECT_EQ(panel.emptyText()->text(), "NOTHING YET — SET IN/OUT AND EXPORT");
    EXPECT_GE(panel.emptyText()->height(), 40);
    EXPECT_EQ(panel.countLabel()->text(), "0");
    EXPECT_TRUE(panel.sendLine()->isHidden());

    EXPECT_EQ(panel.kitExportButton()->accessibleName(), "Export kits and samples");
    QTest::mouseClick(panel.kitExportButton(), Qt::LeftButton);
    EXPECT_EQ(kitExports, 1);
}

TEST_F(TapeSheetTest, ALongListMakesItsRowsAPageAtATimeAsItIsScrolled) {
    // Two full pages and ten rows more, so the third page is a partial one and the end of the list
    // is tested too.
    const std::size_t count = 2 * TakesPanel::rowsPerPage + 10;
    for (std::size_t i = 0; i < count; ++i)
        placed(QStringLiteral("Q-27 T%1").arg(i));
    auto sheet = open();
    TakesPanel& panel = *sheet->takesPanel();
    EXPECT_EQ(panel.countLabel()->text(), QString::number(count));
    EXPECT_EQ(panel.rows().size(), TakesPanel::rowsPerPage);

    auto* list = panel.findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(panel.rows().size(), TakesPanel::rowsPerPage) << "the middle of the list needs no more";
    for (std::size_t pages = 2; pages <= 3; ++pages) {
        // The rows just added lengthen the list, but the bar's range follows only once the posted
        // layout has landed. Without this, maximum() could still be the old end and setting it
        // again would not move the bar, so no further page would be made.
        settle();
        bar->setValue(bar->maximum());
        // Read straight after the scroll, so the page must be made during setValue itself. With
        // pages of 40, for example, the counts go 40, 80, 90: the last is capped by the 90 takes
        // there are, not 120.
        EXPECT_EQ(panel.rows().size(), std::min(count, pages * TakesPanel::rowsPerPage));
    }
    // Indexing by count is in range only because the last pass above expects every take to have
    // its row by then.
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(panel.rows()[i]->take(), sheet->controller().takes()[i]) << "in the list's order";
}

TEST_F(TapeSheetTest, RowsShowTheTakesWithTheirBadgesAndPlayOnlyWithAudio) {
    // Only a kit file, no audio: this is the take whose play button must stay disabled.
    const GravelTake card = placed("Q-27 X", {"kit.q27kit"});
    const GravelTake whole =
        placed("Q-27 GROOVE 92BPM 250102-030405", {"audio.wav", "notes.mid", "kit.q27kit"});
    placed("U-5 IDEA 250102-030405"); // another app's take is not listed
    auto sheet = open();
    TakesPanel& panel = *sheet->takesPanel();
    ASSERT_EQ(panel.rows().size(), 2u);
    EXPECT_TRUE(panel.emptyText()->isHidden());
    EXPECT_EQ(panel.countLabel()->text(), "2");

    TakeRow* cardRow = rowOf(panel, card);
    ASSERT_NE(cardRow, nullptr);
    // The row's name is the folder's name without its leading "Q-27 ".
    EXPECT_EQ(cardRow->accessibleName(), "X");
    EXPECT_EQ(badgesOf(*cardRow), QStringList{"PATCH"});
    EXPECT_FALSE(cardRow->playButton()->isEnabled());
    QTest::mouseClick(cardRow->playButton(), Qt::LeftButton);
    EXPECT_TRUE(played.empty());

    TakeRow* wholeRow = rowOf(panel, whole);
    ASSERT_NE(wholeRow, nullptr);
    EXPECT_EQ(wholeRow->accessibleName(), "GROOVE 92BPM 250102-030405");
    // The inner parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(badgesOf(*wholeRow), (QStringList{"WAV", "MID", "PATCH"}));
    EXPECT_TRUE(wholeRow->playButton()->isEnabled());

    // The share button has nowhere to go: pressing it changes nothing.
    QTest::mouseClick(wholeRow->shareButton(), Qt::LeftButton);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(panel.rows().size(), 2u);
}

TEST_F(TapeSheetTest, ANarrowSheetKeepsEveryButtonOfItsRows) {
    // The folder stays on disk for the whole test, so both widths list the same take in a sheet of
    // their own.
    const GravelTake whole =
        placed("Q-27 A LONG NAME FOR A GROOVE 92BPM 250102-030405", {"audio.wav", "notes.mid", "kit.q27kit"});
    // 200 gives the sheet its least width, the deck's controls' (its takes panel is then under 300).
    for (const int width : {200, 360}) {
        SCOPED_TRACE(width);
        auto sheet = open({width, 620});
        TakeRow* row = rowOf(*sheet->takesPanel(), whole);
        ASSERT_NE(row, nullptr);
        // What of a widget its ancestors up to the sheet, and the sheet, leave in view.
        const auto shown = [&](const QWidget* widget) {
            // Everything is brought into the sheet's coordinates and then cut by one ancestor
            // after another, the scroll area's viewport among them. A button 24 wide that reaches
            // 10 past the viewport's right edge comes out 14 wide. Cutting can only shrink the
            // rectangle, so comparing sizes is enough to show that nothing is hidden.
            QRect rect(widget->mapTo(sheet.get(), QPoint()), widget->size());
            for (const QWidget* w = widget->parentWidget(); w != sheet.get(); w = w->parentWidget())
                rect &= QRect(w->mapTo(sheet.get(), QPoint()), w->size());
            return rect & sheet->rect();
        };
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (const QWidget* button : {static_cast<QWidget*>(row->playButton()), static_cast<QWidget*>(row->sendButton()),
                                      static_cast<QWidget*>(row->shareButton()), static_cast<QWidget*>(row->eraseButton())})
            EXPECT_EQ(shown(button).size(), button->size()) << button->accessibleName().toStdString();
    }
}

TEST_F(TapeSheetTest, PlayingASecondTakeStopsTheFirstAndHidingTheSheetStopsAll) {
    // The default file list holds audio.wav, which is what makes dereferencing the audio path
    // further down valid.
    const GravelTake a = placed("Q-27 A 250102-030405");
    const GravelTake b = placed("Q-27 B 250102-030405");
    auto sheet = open();
    TakesPanel& panel = *sheet->takesPanel();
    const auto symbols = [&] {
        return QStringList{rowOf(panel, a)->playButton()->look().symbol,
                           rowOf(panel, b)->playButton()->look().symbol};
    };

    QTest::mouseClick(rowOf(panel, a)->playButton(), Qt::LeftButton);
    EXPECT_EQ(symbols(), (QStringList{"stop.fill", "play.fill"}));
    EXPECT_EQ(rowOf(panel, a)->playButton()->accessibleName(), "Stop the take");

    QTest::mouseClick(rowOf(panel, b)->playButton(), Qt::LeftButton);
    EXPECT_EQ(symbols(), (QStringList{"play.fill", "stop.fill"}));
    // The whole record is compared, so its order counts: the first take's player is stopped and
    // gone before the second starts, and the two never sound together.
    EXPECT_EQ(played, (std::vector<QString>{"play " + *a.audio, "stop " + *a.audio + " (file there)",
                                            "gone " + *a.audio, "play " + *b.audio}));

    sheet->hide();
    // Only the last entry is checked: once the sheet is hidden, the second take's player no longer
    // exists.
    EXPECT_EQ(played.back(), "gone " + *b.audio);
}

TEST_F(TapeSheetTest, TheEraseQuestionErasesOnlyWhenConfirmedAndStopsThePlayingTakeFirst) {
    const struct {
        const char* button;
        bool erased;
    } answers[] = {{"Cancel", false}, {"Erase", true}};
    for (const auto& reply : answers) {
        SCOPED_TRACE(reply.button);
        // The sheet of the round before goes away with its take still playing after Cancel, and
        // its player may add entries then. Clearing here, after that sheet is gone, keeps the
        // indexes below counting from this round's play.
        played.clear();
        const GravelTake take = placed("Q-27 DEEP DUB 120BPM 250101-010101");
        auto sheet = open();
        TakesPanel& panel = *sheet->takesPanel();
        QTest::mouseClick(rowOf(panel, take)->playButton(), Qt::LeftButton);
        QTest::mouseClick(rowOf(panel, take)->eraseButton(), Qt::LeftButton);

        QMessageBox* question = panel.eraseQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), "Erase this take?");
        EXPECT_EQ(question->informativeText(), "DEEP DUB 120BPM 250101-010101 — the files go with it.");
        answer(question, reply.button);
        settle();

        EXPECT_EQ(panel.eraseQuestion(), nullptr);
        EXPECT_FALSE(sheet->controller().pendingDelete());
        EXPECT_EQ(QFileInfo::exists(take.url), !reply.erased);
        EXPECT_EQ(panel.rows().size(), reply.erased ? 0u : 1u);
        if (reply.erased) {
            // Guards the index below: entry 0 is the play from the click, entry 1 must be the
            // stop.
            ASSERT_GE(played.size(), 2u);
            EXPECT_EQ(played[1], "stop " + *take.audio + " (file there)")
                << "the sound stops before the files go";
            EXPECT_FALSE(panel.emptyText()->isHidden());
        } else {
            // One entry in all means the take was neither stopped nor started again by the
            // question.
            EXPECT_EQ(played, std::vector<QString>{"play " + *take.audio}) << "the take plays on";
        }
    }
}

TEST_F(TapeSheetTest, SendingATakeShowsTheSendLineUntilTheLibraryAnswers) {
    const GravelTake take = placed("Q-27 GROOVE 250102-030405");
    auto sheet = open();
    TakesPanel& panel = *sheet->takesPanel();
    QTest::mouseClick(rowOf(panel, take)->sendButton(), Qt::LeftButton);
    // Checked before any wait, so the line must appear within the click itself, ahead of the
    // answer.
    EXPECT_FALSE(panel.sendLine()->isHidden());
    EXPECT_EQ(panel.sendLine()->text(), "SENDING GROOVE 250102-030405…");
    // Waits for any other text rather than the expected one, so a different answer fails on the
    // next line with its wording shown instead of running out the wait.
    ASSERT_TRUE(waitUntil([&] { return panel.sendLine()->text() != "SENDING GROOVE 250102-030405…"; }));
    EXPECT_EQ(panel.sendLine()->text(), "THIS APP HAS NO NAME ON THE SHELF");
}
