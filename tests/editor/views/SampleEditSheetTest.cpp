// The sample editor sheet as a person uses it: QTest clicks, drags, wheel turns and touchpad pinches
// on the real sheet over a model, a generated sample file read by the real peak reader, and a backend
// that records what it is asked.
#include "Q27AU/editor/views/SampleEditSheet.h"
#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/editor/views/EditorParts.h"
#include "Q27AU/editor/views/TrimWaveformView.h"
#include "Q27AU/editor/views/WaveformOverviewStrip.h"
#include "Q27AU/face/KnobView.h"
#include "Q27AU/face/PadView.h"
#include "Q27AU/face/SheetParts.h"
#include "Q27AU/model/PadData.h"
#include "tests/device/DeviceScreenFixture.h"
#include "tests/editor/WaveformFakes.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/UnreadableFiles.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace q27;
using namespace q27::test;

namespace {

// Owns everything a sheet needs to outlive it: the schedulers, a model and a recording backend.
// Tests act on the widgets, call settle() so posted work lands, then check the pad, the visible
// text and the saved state.
class SampleEditSheetTest : public ModelTest {
protected:
    static constexpr double kSeconds = 2;

    // Bank C, index 5 (printed 10), holding a two-second sample that decays from full scale.
    PadSlot& padWithSample() {
        PadSlot& pad = *model->banks()[2][5];
        const QString file = samplesFolder() + "/Decay.wav";
        QDir().mkpath(samplesFolder());
        // 2 × 48000 = 96000 mono frames falling from 1 to 0, so the first peak is close to 1 and
        // can be told from the fallback level.
        std::vector<float> decay = ramp(std::size_t(kSeconds * 48000), 1, 0);
        EXPECT_TRUE(writeAudioFile(file, {decay}, 48000));
        pad.setSampleURL(file);
        pad.setSampleName("Decay");
        return pad;
    }

    // Shows the sheet at its least size; its reads run at once and land with the next settle().
    std::unique_ptr<SampleEditSheet> open(PadSlot& pad) {
        // Empty Readers select the real file readers. The executor runs each task inside the
        // request itself, so just the delivery through `main` is left for settle().
        auto sheet = std::make_unique<SampleEditSheet>(
            *model, pad, &backend, [this] { ++dismissals; }, WaveformJobs::Readers{},
            [](Task task) { task(); });
        sheet->resize(SampleEditSheet::kMinimumSize);
        sheet->show();
        settle();
        return sheet;
    }
    // Repeats because work run in one pass may post more; it ends when a pass runs nothing.
    void settle() {
        while (main.runPending() > 0) {
        }
    }

    // Looks widgets up by accessible name and takes the first match, hidden ones included, so
    // visibility needs its own check. A miss is recorded as a test failure before null is
    // returned.
    template <typename Widget> static Widget* find(const SampleEditSheet& sheet, const QString& name) {
        for (Widget* widget : sheet.findChildren<Widget*>())
            if (widget->accessibleName() == name) return widget;
        ADD_FAILURE() << "no " << name.toStdString();
        return nullptr;
    }
    void click(const SampleEditSheet& sheet, const QString& button) {
        QTest::mouseClick(find<QAbstractButton>(sheet, button), Qt::LeftButton);
        settle();
    }
    // Whether one of the sheet's lines shows `text` now.
    static bool showsLine(const SampleEditSheet& sheet, const QString& text) {
        // Text may sit in any of three widget types, so each is searched in turn. A matching line
        // that is hidden does not count, which lets tests assert that a line has gone.
        for (const TextLine* line : sheet.findChildren<TextLine*>())
            if (line->text() == text && line->isVisible()) return true;
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            if (label->text() == text && label->isVisible()) return true;
        for (const WrappedText* caption : sheet.findChildren<WrappedText*>())
            if (caption->text() == text && caption->isVisible()) return true;
        return false;
    }
    // A missing widget counts as not shown, so a false answer does not prove that the widget
    // exists.
    static bool shown(const QWidget* widget) { return widget && widget->isVisible(); }

    std::optional<PadData> savedRecord(const PadSlot& pad) const {
        // Saves must finish before the file is read, or the result could be the state from before
        // the last edit. A file that does not decode is treated as an empty list and gives
        // nullopt, the same as a pad with no record.
        model->waitForSaves();
        for (const PadData& record :
             PadData::decodeList(readAll(stateFile())).value_or(std::vector<PadData>{}))
            if (record.bankIndex == pad.bankIndex() && record.padIndex == pad.padIndex()) return record;
        return std::nullopt;
    }

    // The order of these members matters: `scoped` refers to `main`, and the model is built after
    // both and so destroyed before them.
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    std::unique_ptr<Q27Model> model = makeModel();
    FakePadBackend backend;
    int dismissals = 0;
};

} // namespace

TEST_F(SampleEditSheetTest, DraggingTheStartFlagThenDoneSavesTheNewStart) {
    PadSlot& pad = padWithSample();
    const auto sheet = open(pad);
    EXPECT_EQ(sheet->windowTitle(), "SAMPLE EDIT · C10");
    // Two separate reads have landed: 80 peaks for the whole file and 200 for the stretch in view.
    EXPECT_EQ(sheet->controller().waveformAmps().size(), 80u);
    EXPECT_EQ(sheet->controller().windowAmps().size(), 200u);
    EXPECT_NEAR(sheet->controller().windowAmps().front(), 1, 0.01) << "the file's own peaks";
    EXPECT_TRUE(showsLine(*sheet, "0.000s – 2.000s"));

    auto* trim = sheet->findChild<TrimWaveformView*>();
    ASSERT_TRUE(trim);
    const int quarter = trim->width() / 4, middle = trim->height() / 2;
    // The start flag stands at 0, so a press one pixel in from the left edge takes hold of it.
    QTest::mousePress(trim, Qt::LeftButton, {}, QPoint(1, middle));
    QTest::mouseMove(trim, QPoint(quarter, middle));
    QTest::mouseRelease(trim, Qt::LeftButton, {}, QPoint(quarter, middle));
    settle();
    // Computed from the rounded pixel, not as 0.25: a width of 402 gives quarter 100 and a start
    // of about 0.2488. Times two seconds, that is also the figure in the readout.
    const float start = float(quarter) / float(trim->width());
    EXPECT_FLOAT_EQ(pad.startPoint(), start);
    EXPECT_EQ(pad.endPoint(), 1);
    EXPECT_TRUE(showsLine(*sheet, QString::asprintf("%.3fs – 2.000s", double(start) * kSeconds)));

    // The flag is painted where the pad now starts, the stretch before it shaded. The line narrows
    // back to its resting width after the release; at either width it covers most of a pixel there.
    const QImage picture = trim->grab().toImage();
    // The line may straddle two pixel columns, so the brightest of three neighbours is taken
    // rather than one exact column.
    EXPECT_GT(std::max({qRed(picture.pixel(quarter - 1, 2)), qRed(picture.pixel(quarter, 2)),
                        qRed(picture.pixel(quarter + 1, 2))}),
              150)
        << "the start flag's line";
    EXPECT_LT(qRed(picture.pixel(quarter - 20, 2)), 40) << "shaded background";

    // The drag has already changed the pad in memory; the record on disk appears after Done.
    EXPECT_FALSE(savedRecord(pad)) << "a drag alone writes nothing";
    click(*sheet, "Done");
    EXPECT_EQ(dismissals, 1);
    const auto saved = savedRecord(pad);
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->settings.startPoint, start);
}

TEST_F(SampleEditSheetTest, AnEmptyPadShowsOnlyTheSampleCard) {
    // Index 0 is the top-left pad, printed 13, hence A13 in the title.
    PadSlot& pad = *model->banks()[0][0];
    const auto sheet = open(pad);
    EXPECT_EQ(sheet->windowTitle(), "SAMPLE EDIT · A13");
    EXPECT_TRUE(sheet->controller().waveformAmps().empty());
    EXPECT_TRUE(shown(find<QAbstractButton>(*sheet, "Sample")));
    EXPECT_TRUE(shown(sheet->previewPad()));
    // The casts give the list one element type. The buttons are looked up with find(), which fails
    // the test if one is absent, so for them this proves hidden rather than missing.
    for (const QWidget* hidden :
         {static_cast<const QWidget*>(sheet->findChild<TrimWaveformView*>()),
          static_cast<const QWidget*>(sheet->findChild<KnobView*>()),
          static_cast<const QWidget*>(find<QAbstractButton>(*sheet, "GATE")),
          static_cast<const QWidget*>(find<QAbstractButton>(*sheet, "16")),
          static_cast<const QWidget*>(find<QAbstractButton>(*sheet, "Remove Sample from Pad"))})
        EXPECT_FALSE(shown(hidden)) << hidden->accessibleName().toStdString();
    EXPECT_FALSE(showsLine(*sheet, "TAP TO PREVIEW"));
    EXPECT_TRUE(showsLine(*sheet, "SAMPLE"));
    QTest::mousePress(sheet->previewPad(), Qt::LeftButton);
    EXPECT_TRUE(backend.callsOf("trigger").isEmpty()) << "nothing to preview";
}

TEST_F(SampleEditSheetTest, KnobsAndSwitchesEditThePadAndCancelPutsThemBack) {
    PadSlot& pad = padWithSample();
    // Set before the sheet opens, so 0.8 belongs to the state that cancel() must bring back, not
    // to the edits it undoes.
    pad.setVolume(0.8f);
    const auto sheet = open(pad);

    const auto knobs = sheet->findChildren<KnobView*>();
    ASSERT_EQ(knobs.size(), 9);
    KnobView* pitch = knobs.front();
    // Aims at the dial by a fixed height from the top, not at the middle of the whole widget.
    // Dragging 35 pixels up from there takes the pitch from 0 to 6.
    const QPoint centre(pitch->width() / 2, 26);
    QTest::mousePress(pitch, Qt::LeftButton, {}, centre);
    QTest::mouseMove(pitch, centre - QPoint(0, 35));
    QTest::mouseRelease(pitch, Qt::LeftButton, {}, centre - QPoint(0, 35));
    settle();
    EXPECT_EQ(pad.pitch(), 6);
    EXPECT_TRUE(showsLine(*sheet, "+6 st"));

    click(*sheet, "GATE");
    click(*sheet, "REVERSE");
    EXPECT_TRUE(pad.gate());
    EXPECT_TRUE(pad.reverse());
    EXPECT_FALSE(pad.isLooping());
    EXPECT_TRUE(find<QAbstractButton>(*sheet, "GATE")->isChecked());

    pad.setGate(false); // changed elsewhere: the switch follows at once, with no turn of the event loop
    EXPECT_FALSE(find<QAbstractButton>(*sheet, "GATE")->isChecked());

    sheet->cancel(); // Esc and the window's close
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(pad.pitch(), 0);
    EXPECT_FALSE(pad.reverse());
    EXPECT_EQ(pad.volume(), 0.8f);
    // Cancelling also writes the pad, so a record exists and holds the restored pitch, not the 6
    // set by the knob.
    const auto saved = savedRecord(pad);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->settings.pitch, 0);
}

TEST_F(SampleEditSheetTest, ZoomButtonsWheelPinchAndScrub) {
    PadSlot& pad = padWithSample();
    pad.setStartPoint(0.5f);
    const auto sheet = open(pad);
    const SampleEditController& editor = sheet->controller();
    auto* trim = sheet->findChild<TrimWaveformView*>();
    auto* strip = sheet->findChild<WaveformOverviewStrip*>();
    const QPointF inside(trim->width() / 2.0, trim->height() / 2.0);

    // Qt counts 120 units of angle as one wheel notch, so 240 is two. sendEvent() delivers at
    // once, so the handler has run when this returns.
    const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(inside, trim->mapToGlobal(inside), {}, {0, angle}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(trim, &event);
    };
    // Each zoom event carries a relative change, not a total: two of 0.5 multiply to 1.5 × 1.5 =
    // 2.25, which takes ×8 to ×18.
    const auto pinch = [&](Qt::NativeGestureType type, double value = 0) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, inside, inside,
                                  trim->mapToGlobal(inside), value, {});
        QApplication::sendEvent(trim, &event);
    };
    // The steps run in order on one sheet, each starting from the zoom the last one left, so
    // moving or removing a row changes what later rows should expect.
    const struct {
        const char* what;
        std::function<void()> act;
        double zoom;
        const char* readout;
        bool canZoomOut, canZoomIn;
    } steps[] = {
        {"as opened", [] {}, 1, "×1", false, true},
        {"+ three times",
         [&] {
             for (int i = 0; i < 3; ++i)
                 click(*sheet, "+");
         },
         8, "×8", true, true},
        {"−", [&] { click(*sheet, "−"); }, 4, "×4", true, true},
        {"Ctrl + two wheel notches", [&] { wheel(240, Qt::ControlModifier); }, 8, "×8", true, true},
        {"the wheel alone scrolls", [&] { wheel(240, Qt::NoModifier); }, 8, "×8", true, true},
        {"a touchpad pinch to 2.25",
         [&] {
             pinch(Qt::BeginNativeGesture);
             pinch(Qt::ZoomNativeGesture, 0.5);
             pinch(Qt::ZoomNativeGesture, 0.5);
             pinch(Qt::EndNativeGesture);
         },
         18, "×18", true, true},
        {"ALL", [&] { click(*sheet, "ALL"); }, 1, "×1", false, true},
        {"+ ten times",
         [&] {
             // Each press doubles the zoom, so ten from 1 reach 2 to the 10th, 1024. That is the
             // upper limit, where + becomes disabled.
             for (int i = 0; i < 10; ++i)
                 click(*sheet, "+");
         },
         1024, "×1024", true, false},
        {"FIT on a 0.5 – 1 trim", [&] { click(*sheet, "FIT"); }, 1 / (0.5 * 1.3), "×2", true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_DOUBLE_EQ(editor.zoom(), step.zoom);
        EXPECT_TRUE(showsLine(*sheet, step.readout));
        EXPECT_EQ(find<QAbstractButton>(*sheet, "−")->isEnabled(), step.canZoomOut);
        EXPECT_EQ(find<QAbstractButton>(*sheet, "ALL")->isEnabled(), step.canZoomOut);
        EXPECT_EQ(find<QAbstractButton>(*sheet, "+")->isEnabled(), step.canZoomIn);
    }
    // The trim's middle is (0.5 + 1) / 2 = 0.75. FIT shows 1.3 times its length, 0.65 of the file,
    // so the zoom is about 1.54 while the readout rounds to ×2.
    EXPECT_EQ(editor.viewCenter(), 0.75) << "FIT centres the trim";

    // A pinch that begins during a flag drag puts the flag back where the drag found it.
    QTest::mousePress(trim, Qt::LeftButton, {}, QPoint(trim->width() / 8, 40));
    settle();
    // Shows that the press really moved the flag; without this, the check after the pinch would
    // pass even if nothing had been put back.
    EXPECT_NE(pad.startPoint(), 0.5f);
    pinch(Qt::BeginNativeGesture);
    pinch(Qt::ZoomNativeGesture, 0.1);
    settle();
    EXPECT_EQ(pad.startPoint(), 0.5f);
    pinch(Qt::EndNativeGesture);
    QTest::mouseRelease(trim, Qt::LeftButton, {}, QPoint(trim->width() / 8, 40));

    // The overview strip centres the window where it is pressed.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(strip->width() / 4, 10));
    // Dragging on past the strip's left edge asks for a centre below 0, which must stop at 0.
    QTest::mouseMove(strip, QPoint(-40, 10));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(-40, 10));
    settle();
    EXPECT_EQ(editor.viewCenter(), 0) << "clamped to the file";
    EXPECT_EQ(editor.windowAmps().size(), 200u);
}

TEST_F(SampleEditSheetTest, RemoveAsksFirstAndLeavesTheSheetOnTheEmptyPad) {
    PadSlot& pad = padWithSample();
    const auto sheet = open(pad);
    // Clicks the remove button, then answers the alert by its button text. The first click returns
    // while the alert is still open, which is what lets the test find and press a button in it.
    const auto answer = [&](const QString& button) {
        click(*sheet, "Remove Sample from Pad");
        QMessageBox* alert = sheet->removeAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), "Remove Sample?");
        for (QAbstractButton* b : alert->buttons())
            if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
        settle();
        EXPECT_FALSE(sheet->removeAlert());
    };

    // Cancel goes first because it must leave the sample in place for the second round to remove.
    answer("Cancel");
    EXPECT_TRUE(pad.hasSample());
    EXPECT_TRUE(backend.callsOf("release").isEmpty());

    answer("Remove");
    EXPECT_FALSE(pad.hasSample());
    // The backend is told the pad's index within its bank, 5, and not the printed number 10.
    EXPECT_EQ(backend.callsOf("release"), QStringList{"release 5"});
    EXPECT_EQ(dismissals, 0) << "the sheet stays open";
    EXPECT_FALSE(shown(sheet->findChild<TrimWaveformView*>()));
    EXPECT_FALSE(showsLine(*sheet, "TAP TO PREVIEW"));
    EXPECT_TRUE(sheet->controller().waveformAmps().empty());
}

TEST_F(SampleEditSheetTest, PreviewPlaysThePadsIndexAndChopClosesTheSheet) {
    PadSlot& pad = padWithSample();
    // A volume other than 1 shows that the preview's velocity does not come from the pad's volume.
    pad.setVolume(1.4f);
    const auto sheet = open(pad);
    QTest::mousePress(sheet->previewPad(), Qt::LeftButton);
    QTest::mouseRelease(sheet->previewPad(), Qt::LeftButton);
    EXPECT_EQ(backend.calls, QStringList{"trigger 5 1"}) << "at velocity 1, nothing on release";

    // The trim is the whole file, so slice 16 starts at 15 / 16 = 0.9375. The chop is saved
    // without a press of Done.
    click(*sheet, "16");
    EXPECT_EQ(dismissals, 1);
    const auto& bank = model->banks()[2];
    EXPECT_EQ(bank[15]->startPoint(), 15.0f / 16);
    // Neither pad is the one that held the sample, index 5, so both got their file from the chop.
    EXPECT_EQ(bank[15]->sampleURL(), bank[0]->sampleURL());
    ASSERT_TRUE(savedRecord(*bank[15]));
}

// The caption names the pads by the numbers printed on them, as the chop fills them: slice 1 on the
// top-left pad, printed 13, then along the top row and down.
TEST_F(SampleEditSheetTest, TheChopCaptionNamesThePadsTheSlicesLandOn) {
    PadSlot& pad = padWithSample();
    const auto sheet = open(pad);
    EXPECT_TRUE(showsLine(*sheet,
                          "Splits the START/END region into equal slices on this bank's pads from 13, "
                          "top row first — trim first, then chop."));
    click(*sheet, "8");
    // Eight empty entries, filled by slice number rather than by pad order. A slice that landed
    // nowhere leaves its entry empty and fails the comparison.
    QStringList slicePads(8);
    for (const auto& slot : model->banks()[2])
        for (int k = 1; k <= 8; ++k)
            if (slot->sampleName() == "Decay " + QString::number(k)) slicePads[k - 1] = slot->label();
    // The source pad is overwritten too: C10, which held the whole sample, now holds slice 6.
    EXPECT_EQ(slicePads, (QStringList{"C13", "C14", "C15", "C16", "C09", "C10", "C11", "C12"}));
}

// Files that cannot be read show the fallback peaks and the range in percent, and the sheet closes as
// ever; an unusual file that can be read shows its own.
TEST_F(SampleEditSheetTest, FilesThatCannotBeReadShowTheFallbackPeaks) {
    const QString folder = samplesFolder() + "/bad";
    QDir().mkpath(folder);
    ASSERT_TRUE(writeAudioFile(folder + "/empty.wav", {std::vector<float>{}}, 48000));
    ASSERT_TRUE(makeUnreadable(Unreadable::Fifo, folder + "/fifo.wav", {}));
    // 384 frames at 384000 Hz last 0.001 s, so a start of 0.1 is 0.0001 s and reads 0.000s. A
    // known duration gives seconds; the unreadable files have none and fall back to percent.
    ASSERT_TRUE(writeAudioFile(folder + "/eight.wav",
                               std::vector<std::vector<float>>(8, std::vector<float>(384, 0.5f)), 384000));
    const struct {
        const char* file;
        float peak;
        const char* range;
    } cases[] = {
        {"missing.wav", 0.2f, "10% – 100%"},
        {"empty.wav", 0.2f, "10% – 100%"},
        {"fifo.wav", 0.2f, "10% – 100%"},
        {"eight.wav", 0.5f, "0.000s – 0.001s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PadSlot& pad = *model->banks()[0][3];
        pad.setSampleURL(folder + "/" + c.file);
        pad.setStartPoint(0.1f);
        // Dismissals add up over the cases, so each one compares with the count from before its
        // own sheet opened.
        const int before = dismissals;
        const auto sheet = open(pad);
        EXPECT_EQ(sheet->controller().waveformAmps(), std::vector<float>(80, c.peak));
        EXPECT_TRUE(showsLine(*sheet, c.range));
        click(*sheet, "Done");
        click(*sheet, "Done");
        EXPECT_EQ(dismissals, before + 1) << "a second close does nothing";
    }
}

TEST_F(SampleEditSheetTest, ThePadClearedElsewhereAndClosingDuringAPeakJob) {
    PadSlot& pad = padWithSample();
    // Holds the reads back, unlike open(), which runs them at once. Declared before the sheet
    // because the executor keeps a pointer to it.
    QueuedExecutor work;
    auto sheet = std::make_unique<SampleEditSheet>(
        *model, pad, &backend, [this] { ++dismissals; }, WaveformJobs::Readers{}, work.executor());
    sheet->show();
    EXPECT_TRUE(shown(sheet->findChild<TrimWaveformView*>()));

    model->clearPad(pad);
    EXPECT_FALSE(shown(sheet->findChild<TrimWaveformView*>())) << "at once, with no turn of the event loop";

    sheet->cancel();
    // The queued tasks outlive the sheet that asked for them. Running them now must neither touch
    // the destroyed sheet nor dismiss it again; the count above zero proves that some were really
    // waiting.
    sheet.reset(); // the jobs it asked for still wait to run
    EXPECT_GT(work.runAll(), 0u);
    settle();
    EXPECT_EQ(dismissals, 1);
}
