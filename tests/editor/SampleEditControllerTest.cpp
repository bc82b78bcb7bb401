/*
 * Drives the sample edit sheet's controller against a real model, with file reads and main-thread
 * work run by hand. A test fills a pad, opens a sheet on it, edits through the sheet, and closes
 * it by cancel, done or chop; then it looks at the pad, the saved state and the sample file.
 * Waveform reads take two steps: a queued job reads the file, and its result lands when the main
 * scheduler runs. Tests that need the bars must let both steps happen, and those about late
 * results stop between them or change the pad first.
 */
#include "Q27AU/editor/SampleEditController.h"
#include "Q27AU/model/AUPadBackend.h"
#include "Q27AU/model/PadData.h"
#include "Q27AU/tape/TapeCore.h"
#include "tests/editor/WaveformFakes.h"
#include "tests/engine/Q27AudioUnitFixture.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/realtime/RealtimeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace q27;
using namespace q27::test;

namespace {

// Holds what a sheet borrows: the model, the fake readers and the queued executor. Sheets are
// locals of the tests, so they are destroyed before these members.
class SampleEditControllerTest : public ModelTest {
protected:
    // Gives the pad a file in the samples folder. The pad's label is part of the file name, so
    // pads with different labels do not share a file by accident.
    PadSlot& padWithSample(int bank, int index, const QString& name = "Kick") {
        PadSlot& pad = *model->banks()[bank][index];
        pad.setSampleURL(sampleFile(samplesFolder() + "/" + pad.label() + "_" + name + ".wav"));
        pad.setSampleName(name);
        return pad;
    }
    // Opens a sheet as the screen would: onAppear() takes the snapshot that cancel returns to and
    // queues the waveform reads. The dismissal counter is connected first, and all sheets of one
    // test add to the same counter.
    std::unique_ptr<SampleEditController> open(PadSlot& pad, PadBackend* audio = nullptr) {
        auto sheet =
            std::make_unique<SampleEditController>(*model, pad, audio, files.readers(), work.executor());
        QObject::connect(sheet.get(), &SampleEditController::dismissed, [this] { ++dismissals; });
        sheet->onAppear();
        return sheet;
    }
    // Runs the queued reads, then lets their results land.
    void land() {
        // Jobs first, then their results. A follow-up job started by a landing result is queued
        // after runAll() has returned, so it stays waiting until the next land().
        work.runAll();
        main.runPending();
    }
    // Waits for pending saves before reading the file. A state file that cannot be decoded gives
    // an empty list, just like one without records.
    std::vector<PadData> saved() const {
        model->waitForSaves();
        return PadData::decodeList(readAll(stateFile())).value_or(std::vector<PadData>{});
    }
    // Looks a knob up by its label and throws on an unknown one, so a mistyped label fails the
    // test instead of turning some other knob.
    static const SoundKnob& knob(const char* label) {
        for (const SoundKnob& k : soundKnobs())
            if (QString(k.label) == label) return k;
        throw std::invalid_argument(label);
    }

    // The scheduler is put in place before the model is made, and being declared first it also
    // outlives the model.
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    QueuedExecutor work;
    FakeReaders files;
    std::unique_ptr<Q27Model> model = makeModel();
    int dismissals = 0;
};

} // namespace

TEST_F(SampleEditControllerTest, CancelPutsBackEverySettingAndSavesThem) {
    PadSlot& pad = padWithSample(1, 3);
    pad.setVolume(0.8f);
    pad.setStartPoint(0.1f);
    pad.setEndPoint(0.9f);
    pad.setGate(true);
    const PadSettings before = pad.settings();
    auto sheet = open(pad);
    sheet->onAppear(); // shown again: the first snapshot stays

    // The edits pile up on the same pad, each checked right after it is made, so cancel has all of
    // them to undo at once.
    const struct {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> changed;
    } edits[] = {
        {"every knob",
         [&] {
             for (const SoundKnob& k : soundKnobs())
                 sheet->setKnobPosition(k, 0.9f);
         },
         [&] {
             for (const SoundKnob& k : soundKnobs())
                 if ((pad.*k.get)() != k.mapping.value(0.9f)) return false;
             return true;
         }},
        {"every switch",
         [&] {
             for (const auto& playback : SampleEditController::playbackSwitches())
                 sheet->setOn(playback, !sheet->isOn(playback));
         },
         [&] { return !pad.gate() && pad.isLooping() && pad.reverse(); }},
        {"both flags",
         [&] {
             // A drag takes the nearer flag. 5 of 100 is 0.05, next to the start flag. Then 0.5
             // lies 0.45 from the start flag, now at 0.05, but only 0.4 from the end flag at 0.9,
             // so the second drag moves the end.
             sheet->dragChanged(5, 100);
             sheet->dragEnded();
             sheet->dragChanged(50, 100);
             sheet->dragEnded();
         },
         [&] { return pad.startPoint() == 0.05f && pad.endPoint() == 0.5f; }},
    };
    for (const auto& e : edits) {
        e.edit();
        EXPECT_TRUE(e.changed()) << e.what;
    }

    sheet->cancel();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(pad.settings() == before);
    EXPECT_EQ(pad.sampleName(), "Kick");
    const auto records = saved();
    // One pad holds a sample, so there is one record, and it must carry the restored settings, not
    // the edited ones.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].settings == before);
}

TEST_F(SampleEditControllerTest, DoneSavesTheEditsAndTheNextOpeningSnapshotsThem) {
    PadSlot& pad = padWithSample(0, 12);
    auto sheet = open(pad);
    sheet->dragChanged(50, 100); // half-way between the flags: the start flag
    sheet->dragEnded();
    sheet->done();
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].settings.startPoint, 0.5f);

    // The second sheet's snapshot already holds the start point of 0.5 that Done kept. Its cancel
    // therefore undoes the volume only; going back to the first sheet's snapshot would return the
    // start flag to 0.
    auto again = open(pad);
    again->setKnobPosition(knob("VOLUME"), 0.25f);
    again->cancel();
    EXPECT_EQ(pad.startPoint(), 0.5f);
    EXPECT_EQ(pad.volume(), 1);
}

TEST_F(SampleEditControllerTest, RemoveThenCancelBringsTheSampleBackWhole) {
    PadSlot& pad = padWithSample(0, 0);
    const QString file = *pad.sampleURL();
    pad.setPitch(3);
    auto sheet = open(pad);
    // Lets the waveform arrive first, so that the empty bars checked after the removal show that
    // they were cleared.
    land();

    sheet->confirmRemove();
    EXPECT_TRUE(sheet->showDeleteAlert());
    sheet->dismissDeleteAlert(); // the alert's "Cancel"
    EXPECT_FALSE(sheet->showDeleteAlert());
    EXPECT_TRUE(pad.hasSample());
    // Neither opening the sheet nor asking for the removal writes the state file.
    EXPECT_FALSE(QFile::exists(stateFile()));

    // Moves the zoom away from 1, so the check below can see the removal reset it.
    sheet->zoomIn();
    sheet->confirmRemove();
    // Removal clears the pad and saves that at once, but leaves the file on disk. That is what
    // lets cancel bring back a sample that still has its audio.
    sheet->removeSample();
    EXPECT_FALSE(sheet->showDeleteAlert());
    EXPECT_FALSE(pad.hasSample());
    EXPECT_FALSE(sheet->hasSample());
    EXPECT_EQ(sheet->sampleCardLines(), QStringList({"Empty pad", "Load a file, or record the input"}));
    EXPECT_TRUE(sheet->waveformAmps().empty() && sheet->windowAmps().empty());
    EXPECT_EQ(sheet->zoom(), 1);
    EXPECT_EQ(sheet->sampleDuration(), 0);
    EXPECT_TRUE(saved().empty()) << "the clear is saved at once";
    EXPECT_TRUE(QFile::exists(file)) << "the file waits for the sheet to close";
    EXPECT_EQ(dismissals, 0);

    sheet->cancel();
    EXPECT_EQ(pad.sampleURL(), file);
    EXPECT_EQ(pad.pitch(), 3);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(saved().size(), 1u);
    // A second model reads the state from disk, which shows that cancel saved the return and did
    // not only change the pad in memory.
    EXPECT_EQ(makeModel()->banks()[0][0]->sampleURL(), file) << "state.json brings it back too";
}

// The file is deleted only when a sheet closes with the removal kept, and only if no other pad, in
// whatever bank, refers to it. Deleting a shared file would leave the other pad without its audio.
TEST_F(SampleEditControllerTest, AKeptRemovalTakesTheFileOnlyWhenNoPadUsesIt) {
    const struct {
        const char* what;
        bool shared;
        bool byChop;
        bool fileStays;
    } cases[] = {
        {"alone, Done", false, false, false},
        {"alone, a chop", false, true, false},
        {"shared with bank J, Done", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PadSlot& pad = padWithSample(3, 7);
        const QString file = *pad.sampleURL();
        PadSlot& other = *model->banks()[9][15];
        // Set in both cases, since the model lives through the whole loop and a reference left by
        // an earlier row would keep the file.
        other.setSampleURL(c.shared ? std::optional(file) : std::nullopt);
        auto sheet = open(pad);
        sheet->removeSample();
        // A chop on the emptied pad has nothing to slice, but it still closes the sheet and so
        // settles the removal as Done does.
        if (c.byChop)
            sheet->chop(4);
        else
            sheet->done();
        EXPECT_EQ(QFile::exists(file), c.fileStays);
        EXPECT_EQ(other.sampleURL(), c.shared ? std::optional(file) : std::nullopt);
        EXPECT_TRUE(sheet->isDismissed());
    }
}

TEST_F(SampleEditControllerTest, ChopSlicesTheTrimmedRegionOntoTheBankAndCloses) {
    for (const int count : SampleEditController::kChopCounts) {
        SCOPED_TRACE(count);
        const int bank = count / 4; // a fresh bank for each count
        // The source sits on the last of the 16 pads, so only a chop into 16 overwrites it.
        PadSlot& source = padWithSample(bank, 15, "Snare drum");
        source.setStartPoint(0.2f);
        source.setEndPoint(0.6f);
        auto sheet = open(source);
        sheet->chop(count);
        EXPECT_TRUE(sheet->isDismissed());
        const auto& pads = model->banks()[bank];
        const float span = 0.6f - 0.2f;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(pads[i]->sampleName(), "Snare " + QString::number(i + 1));
            // With 4 slices the region from 0.2 to 0.6 is cut at about 0.3, 0.4 and 0.5. The
            // comparison is exact, so the expected value is worked out in float in this order of
            // operations; another order could differ in the last bit.
            EXPECT_EQ(pads[i]->startPoint(), float(i) / float(count) * span + 0.2f);
            EXPECT_EQ(pads[i]->endPoint(), float(i + 1) / float(count) * span + 0.2f);
        }
        int savedInBank = 0;
        // Counts this bank's records only, because the saved list also holds the banks chopped in
        // earlier rounds.
        for (const PadData& record : saved())
            savedInBank += record.bankIndex == bank;
        EXPECT_EQ(savedInBank, count == 16 ? 16 : count + 1)
            << "the slices, and the source unless overwritten";
    }
}

TEST_F(SampleEditControllerTest, PreviewPlaysTheEnginePadOfTheSameIndexAtTheVolume) {
    std::shared_ptr<Q27AudioUnit> unit = makeUnit();
    // The buffer has 48000 frames, more than the whole test renders, so silence further down
    // cannot come from reaching its end.
    unit->install(tableOf({{5, dcBuffer(48000, {.gate = true})}}));
    ASSERT_EQ(unit->allocateRenderResources(), noErr);
    TapeCore idleTape{240, false};
    AUPadBackend backend{unit, idleTape};
    PadSlot& pad = padWithSample(2, 5); // C10: bank C, index 5
    auto sheet = open(pad, &backend);
    EXPECT_EQ(sheet->title(), "SAMPLE EDIT · C10");

    // Volumes outside 0 to 1 are played at the nearer limit. The last row leaves the pad sounding
    // at 0.5, so the removal after it has something to silence.
    const struct { float volume, level; } levels[] = {{1.4f, 1}, {-0.2f, 0}, {0.5f, 0.5f}};
    for (const auto& l : levels) {
        pad.setVolume(l.volume);
        sheet->preview();
        EXPECT_NEAR(renderLeft(*unit, 64)[0], l.level, 1e-6) << l.volume;
    }
    sheet->removeSample();
    // Looks at the last of 480 samples, which leaves the sound a moment to stop.
    EXPECT_EQ(renderLeft(*unit, 480).back(), 0) << "removal silences the pad";
    sheet->preview();
    EXPECT_EQ(renderLeft(*unit, 64)[0], 0) << "an empty pad sends nothing";

    PadSlot& other = padWithSample(2, 6);
    // One backend whose audio unit is gone, and one sheet with no backend at all: both previews
    // simply have to return.
    AUPadBackend orphaned{std::weak_ptr<Q27AudioUnit>(), idleTape};
    open(other, &orphaned)->preview();
    open(other, nullptr)->preview();
    unit->deallocateRenderResources();
}

TEST_F(SampleEditControllerTest, WindowJobsCoalesceAndNothingIsReadOnTheMainThread) {
    PadSlot& pad = padWithSample(0, 4);
    auto sheet = open(pad);
    EXPECT_EQ(work.waiting(), 2u) << "the whole file and the window";
    EXPECT_TRUE(files.requests().empty()) << "appearing reads nothing itself";
    EXPECT_TRUE(sheet->trimAmplitudes().empty());

    // Five doublings reach 32. A window job is already waiting, so the presses add none to the
    // queue; the sheet remembers that the window has moved on.
    for (int press = 0; press < 5; ++press)
        sheet->zoomIn();
    EXPECT_EQ(sheet->zoomReadout(), "×32");
    EXPECT_EQ(work.waiting(), 2u);
    land();
    EXPECT_EQ(sheet->waveformAmps().size(), 80u);
    EXPECT_EQ(sheet->sampleDuration(), 2.5);
    EXPECT_EQ(sheet->rangeLabel(), "0.000s – 2.500s");
    EXPECT_EQ(sheet->windowAmps().size(), 200u);
    // The landed window was read for the current view or an older one, and the sheet asks once
    // more for the view it shows now. Five zoom steps thus cost one extra read, the third request,
    // whose range must be the final window.
    ASSERT_EQ(work.waiting(), 1u) << "exactly one follow-up";
    land();
    const auto requests = files.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].from, double(sheet->visibleWindow().start));
    EXPECT_EQ(requests[2].to, double(sheet->visibleWindow().end));
    EXPECT_EQ(work.waiting(), 0u);
}

TEST_F(SampleEditControllerTest, ZoomButtonsPinchWheelAndScrub) {
    PadSlot& pad = padWithSample(0, 4);
    pad.setStartPoint(0.2f);
    pad.setEndPoint(0.8f);
    auto sheet = open(pad);
    EXPECT_FALSE(sheet->canZoomOut());
    for (int press = 0; press < 10; ++press)
        sheet->zoomIn();
    EXPECT_FALSE(sheet->canZoomIn());
    sheet->zoomReset();
    EXPECT_EQ(sheet->zoom(), 1);
    EXPECT_EQ(sheet->viewCenter(), 0.5);

    // A pinch that begins during a flag drag puts the flag back, and zooms from where it began.
    sheet->dragChanged(20, 100);
    sheet->dragChanged(40, 100);
    EXPECT_EQ(pad.startPoint(), 0.4f);
    // The factor counts from the zoom at the start of the pinch, so 2.6 followed by 3 gives 3 and
    // not 7.8. The readout rounds 2.6 to ×3.
    sheet->pinchChanged(2.6);
    EXPECT_EQ(pad.startPoint(), 0.2f);
    EXPECT_EQ(sheet->zoomReadout(), "×3");
    sheet->pinchChanged(3);
    EXPECT_EQ(sheet->zoom(), 3);
    sheet->pinchEnded();
    sheet->dragEnded();
    // A new pinch starts from the zoom the last one left: 3 x 2 = 6.
    sheet->pinchChanged(2);
    EXPECT_EQ(sheet->zoom(), 6);
    sheet->pinchEnded();

    sheet->zoomBy(0.5); // Ctrl + wheel
    EXPECT_EQ(sheet->zoom(), 3);
    // At zoom 3 the window is a third of the file wide. Centred on 0.99 it would run past the end,
    // so it stops where its right edge is 1.
    sheet->scrub(0.99f);
    EXPECT_FLOAT_EQ(sheet->visibleWindow().end, 1);
    sheet->zoomToFit();
    // The region between the flags, 0.6 of the file, gets 1.3 times its width: 1 / 0.78 is a zoom
    // of about 1.28, centred on the region's middle.
    EXPECT_DOUBLE_EQ(sheet->zoom(), 1 / (double(0.8f - 0.2f) * 1.3));
    EXPECT_DOUBLE_EQ(sheet->viewCenter(), double((0.2f + 0.8f) * 0.5f));
}

TEST_F(SampleEditControllerTest, ClosingTwiceOrDuringAJobIsSafeAndLateResultsAreDropped) {
    PadSlot& pad = padWithSample(0, 1);
    auto sheet = open(pad);
    // The first close wins. Later closes, edits and read results are ignored, and dismissed is
    // sent once.
    sheet->done();
    sheet->done();
    sheet->cancel();
    sheet->chop(4);
    EXPECT_EQ(dismissals, 1);
    land();
    EXPECT_TRUE(sheet->waveformAmps().empty());
    EXPECT_TRUE(sheet->windowAmps().empty());
    sheet->removeSample();
    sheet->zoomIn();
    EXPECT_TRUE(pad.hasSample()) << "a closed sheet does nothing";
    EXPECT_EQ(sheet->zoom(), 1);

    auto gone = open(pad);
    // The file has been read but the results have not landed when the sheet is destroyed, so
    // running them must not touch it.
    work.runAll();
    gone.reset(); // results are on their way to the main thread
    main.runPending();
}

TEST_F(SampleEditControllerTest, APadChangedFromElsewhereHasItsWaveformFollow) {
    PadSlot& pad = padWithSample(0, 2);
    auto sheet = open(pad);
    land();
    ASSERT_FALSE(sheet->waveformAmps().empty());

    // Another file arrives while the first one is still being read: that result is dropped.
    files.setLevel(*pad.sampleURL(), 0.7f);
    // Queues a window read of the first file, now at level 0.7. The three levels tell the reads
    // apart: 0.5 was shown before, 0.7 belongs to the dropped result, and 0.9 to the new file.
    sheet->zoomIn();
    const QString next = sampleFile(samplesFolder() + "/other.wav");
    files.setLevel(next, 0.9f);
    pad.setSampleURL(next);
    land();
    // The job for the old file has run, yet the bars keep their earlier level; the new file's
    // window arrives with the next land().
    EXPECT_EQ(sheet->windowAmps(), std::vector<float>(200, 0.5f));
    land();
    EXPECT_EQ(sheet->windowAmps(), std::vector<float>(200, 0.9f));
    EXPECT_EQ(sheet->waveformAmps(), std::vector<float>(80, 0.9f));

    model->clearPad(pad); // a kit loaded into the bank, say
    EXPECT_FALSE(sheet->hasSample());
    EXPECT_TRUE(sheet->waveformAmps().empty() && sheet->windowAmps().empty());
    EXPECT_EQ(sheet->sampleDuration(), 0);
    EXPECT_EQ(work.waiting(), 0u) << "an empty pad starts no job";
    sheet->preview();
    sheet->done();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(SampleEditControllerTest, AnEmptyPadShowsOnlyTheSampleCard) {
    PadSlot& pad = *model->banks()[0][0];
    auto sheet = open(pad);
    // Pads are numbered from the bottom row of four upwards, so index 0, at the top left, is 13,
    // and index 5 in the preview test is 10.
    EXPECT_EQ(sheet->title(), "SAMPLE EDIT · A13");
    EXPECT_FALSE(sheet->hasSample());
    EXPECT_EQ(sheet->sampleCardLines(), QStringList({"Empty pad", "Load a file, or record the input"}));
    EXPECT_EQ(work.waiting(), 0u);
    // Without a known duration the range is shown in percent instead of seconds.
    EXPECT_EQ(sheet->rangeLabel(), "0% – 100%");
    sheet->cancel();
    model->waitForSaves();
    EXPECT_FALSE(QFile::exists(stateFile())) << "nothing changed, nothing saved";
}

TEST_F(SampleEditControllerTest, APadWhoseFileIsMissingShowsItsNameAndSaysSo) {
    const struct {
        const char* name;
        const char* firstLine;
    } cases[] = {{"Kick 808", "Kick 808"}, {"", "A13"}};
    // The name is shown if there is one; an empty name falls back to the pad's label, A13.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PadSlot& pad = *model->banks()[0][0];
        pad.setSampleName(c.name);
        pad.setMissingSampleBookmark(QByteArray("/unmounted/kick.wav"));
        auto sheet = open(pad);
        EXPECT_FALSE(sheet->hasSample());
        EXPECT_EQ(sheet->sampleCardLines(), QStringList({c.firstLine, "The sample file is missing"}));
    }
}

TEST_F(SampleEditControllerTest, WholeFilePeaksGrowFromTheBarsShownBeforeThem) {
    PadSlot& pad = padWithSample(0, 2);
    auto sheet = open(pad);
    land();
    QVariantAnimation& growth = sheet->wholeFilePeaks().animation();
    EXPECT_EQ(growth.duration(), 300);
    EXPECT_EQ(growth.easingCurve(), easing::easeIn());
    // The level of the 80 bars shown that far into the growth (all alike here).
    const auto shownAt = [&](int milliseconds) {
        // Sets the animation's time by hand, so no real time has to pass.
        growth.setCurrentTime(milliseconds);
        const std::vector<float>& shown = sheet->shownWaveformAmps();
        EXPECT_EQ(shown.size(), 80u);
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [&](float bar) { return bar == shown.front(); }));
        return shown.empty() ? -1.0f : shown.front();
    };
    // From nothing: a quarter of the way at half time (ease-in), then the peaks themselves.
    EXPECT_EQ(shownAt(0), 0);
    // The ease-in is quadratic: at half time 0.5 x 0.5 = 0.25 of the way, and a quarter of 0.5 is
    // 0.125.
    EXPECT_FLOAT_EQ(shownAt(150), 0.125f);
    EXPECT_EQ(shownAt(300), 0.5f);
    EXPECT_EQ(sheet->waveformAmps(), std::vector<float>(80, 0.5f)) << "the peaks themselves land at once";

    // Another file's peaks grow from the bars shown when they land, here stopped half-way.
    shownAt(150);
    const QString next = sampleFile(samplesFolder() + "/other.wav");
    files.setLevel(next, 0.925f);
    pad.setSampleURL(next);
    land();
    EXPECT_FLOAT_EQ(shownAt(0), 0.125f);
    // Growth starts at the 0.125 on show, not at 0: 0.125 + 0.25 x (0.925 - 0.125) = 0.325.
    EXPECT_FLOAT_EQ(shownAt(150), 0.325f);
    EXPECT_EQ(shownAt(300), 0.925f);
    pad.setSampleURL(std::nullopt);
    EXPECT_TRUE(sheet->shownWaveformAmps().empty()) << "an empty pad shows no bars at once";
}

TEST_F(SampleEditControllerTest, EachChangeOfTheDraggedFlagRunsItsHighlight) {
    PadSlot& pad = padWithSample(0, 2);
    auto sheet = open(pad);
    // The highlight runs from 0 to 1 each time the dragged flag changes, and dropping a flag
    // counts as a change, to no flag.
    EasedValue& highlight = sheet->flagHighlight();
    EXPECT_EQ(highlight.animation().duration(), 120);
    EXPECT_EQ(highlight.animation().easingCurve(), easing::easeOut());
    EXPECT_EQ(highlight.value(), 1) << "settled before any drag";
    sheet->dragChanged(20, 100); // picks the start flag up
    EXPECT_TRUE(highlight.isRunning());
    highlight.animation().setCurrentTime(60);
    EXPECT_DOUBLE_EQ(highlight.value(), 0.75) << "an ease-out is three quarters there at half time";
    // Reaching the full duration also ends the run, so if the next drag step restarted it,
    // isRunning() would show that.
    highlight.animation().setCurrentTime(120);
    EXPECT_EQ(highlight.value(), 1);
    sheet->dragChanged(30, 100); // the same flag: nothing to animate
    EXPECT_FALSE(highlight.isRunning());
    EXPECT_EQ(highlight.value(), 1);
    sheet->dragEnded(); // dropped: thins over a new run
    EXPECT_TRUE(highlight.isRunning());
    EXPECT_EQ(highlight.value(), 0);
}
