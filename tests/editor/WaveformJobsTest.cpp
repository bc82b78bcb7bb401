/*
 * Drives WaveformJobs with fake readers, a queue for its background work and a main-thread
 * scheduler turned by hand, so a test chooses when a read runs and, separately, when its result
 * arrives. A request puts a task in `work`; running it calls the readers and leaves a result with
 * `main`; running `main` calls the callbacks, which append to `wholeFiles` or `windows` or count a
 * follow-up. That order matters, as nothing can land before its task has run. The last test uses
 * no jobs object and measures durations of real files.
 */
#include "Q27AU/editor/WaveformJobs.h"
#include "tests/editor/WaveformFakes.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UnreadableFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>

using namespace q27;
using namespace q27::test;

namespace {

class WaveformJobsTest : public ::testing::Test {
protected:
    WaveformJobs::Callbacks callbacks() {
        return {[this](const QString& url, std::vector<float> peaks, double seconds) {
                    wholeFiles.push_back({url, std::move(peaks), seconds});
                },
                [this](const QString& url, std::vector<float> peaks) {
                    // A window result carries no duration, so the 0 is filler that no test checks.
                    windows.push_back({url, std::move(peaks), 0});
                },
                [this] { ++followUps; }};
    }
    // Runs the queued reads, then lets their results land.
    void land() {
        work.runAll();
        main.runPending();
    }

    struct Landed {
        QString url;
        std::vector<float> peaks;
        double seconds;
    };
    // Declared before `scoped`, which refers to it, so it is built first and destroyed after it.
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    QueuedExecutor work;
    FakeReaders files;
    std::vector<Landed> wholeFiles, windows;
    int followUps = 0;
};

} // namespace

TEST_F(WaveformJobsTest, WindowRequestsDuringAJobCollapseIntoOneFollowUp) {
    WaveformJobs jobs(files.readers(), callbacks(), work.executor());
    jobs.requestWindow("a.wav", 0.25, 0.5);
    // The first request has already started a job; these five find it running, so they add no task
    // and leave needsReload() set instead.
    for (int i = 0; i < 5; ++i)
        jobs.requestWindow("a.wav", 0.1 * i, 1);
    EXPECT_EQ(work.waiting(), 1u);
    EXPECT_TRUE(jobs.isExtracting());
    EXPECT_TRUE(jobs.needsReload());

    land();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].peaks, std::vector<float>(200, 0.5f));
    EXPECT_EQ(files.requests()[0].from, 0.25) << "the stretch asked for when the job began";
    EXPECT_EQ(followUps, 1);
    EXPECT_FALSE(jobs.isExtracting());
    EXPECT_FALSE(jobs.needsReload());

    jobs.requestWindow("a.wav", 0, 1);
    land();
    EXPECT_EQ(followUps, 1) << "nothing was asked for meanwhile";
}

TEST_F(WaveformJobsTest, WholeFileJobsAreNotCoalescedAndTheirDurationIsSane) {
    for (const double seconds : {2.5, 0.0, -1.0, std::nan(""), HUGE_VAL}) {
        // Declared before `jobs`, since the functions from readers() hold a pointer to it. Zero,
        // negative, NaN and infinite lengths must all arrive as 0.
        FakeReaders reader(0.2f, seconds);
        wholeFiles.clear();
        WaveformJobs jobs(reader.readers(), callbacks(), work.executor());
        jobs.loadWholeFile("a.wav");
        jobs.loadWholeFile("a.wav");
        EXPECT_EQ(work.waiting(), 2u);
        land();
        ASSERT_EQ(wholeFiles.size(), 2u);
        EXPECT_EQ(wholeFiles[0].peaks.size(), 80u);
        EXPECT_EQ(wholeFiles[0].seconds, seconds == 2.5 ? 2.5 : 0) << seconds;
    }
}

TEST_F(WaveformJobsTest, NothingLandsAfterStopOrOnceTheJobsAreGone) {
    auto jobs = std::make_unique<WaveformJobs>(files.readers(), callbacks(), work.executor());
    jobs->loadWholeFile("a.wav");
    jobs->requestWindow("a.wav", 0, 1);
    // The two queued tasks stay in `work` and still run in land(); what must not happen is their
    // results reaching the callbacks.
    jobs->stop();
    jobs->requestWindow("a.wav", 0, 1);
    land();
    EXPECT_TRUE(wholeFiles.empty());
    EXPECT_TRUE(windows.empty());

    jobs = std::make_unique<WaveformJobs>(files.readers(), callbacks(), work.executor());
    jobs->requestWindow("a.wav", 0, 1);
    work.runAll();
    jobs.reset(); // the result is on its way to the main thread
    main.runPending();
    EXPECT_TRUE(windows.empty());
}

TEST_F(WaveformJobsTest, AFailingReaderLandsNoPeaksAndFreesTheNextJob) {
    WaveformJobs jobs(
        {[](const QString&, std::int64_t, double, double) -> std::vector<float> { throw std::bad_alloc(); },
         [](const QString&) -> double { throw std::runtime_error("no file"); }},
        callbacks(), work.executor());
    // Both readers throw, yet each job must still report back: a window with no peaks, a whole
    // file with 0 seconds, and isExtracting() false again.
    jobs.requestWindow("a.wav", 0, 1);
    jobs.loadWholeFile("a.wav");
    land();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0].peaks.empty());
    ASSERT_EQ(wholeFiles.size(), 1u);
    EXPECT_EQ(wholeFiles[0].seconds, 0);
    EXPECT_FALSE(jobs.isExtracting());

    WaveformJobs unwired({WaveformJobs::PeakReader{}, WaveformJobs::DurationReader{}}, callbacks(),
                         work.executor());
    unwired.requestWindow("a.wav", 0, 1);
    land();
    EXPECT_TRUE(windows.back().peaks.empty());

    WaveformJobs onFiles({}, callbacks(), work.executor()); // by default the sample file itself is read
    onFiles.requestWindow("a.wav", 0, 1);
    land();
    // With no such file to read, the default reader answers 200 copies of its unreadable mark,
    // where a reader that throws gives an empty list.
    EXPECT_EQ(windows.back().peaks, std::vector<float>(200, SampleEditView::unreadablePeak));
}

TEST(WaveformFileDuration, FramesOverRateOrNoneForWhatCannotBeRead) {
    QTemporaryDir dir;
    const auto file = [&](const char* name) { return dir.filePath(name); };
    ASSERT_TRUE(writeAudioFile(file("second.wav"), {std::vector<float>(48000, 0.1f)}, 48000));
    ASSERT_TRUE(writeAudioFile(file("fast.wav"), {std::vector<float>(96000, 0.1f)}, 384000));
    // Duration counts frames, not samples: 4410 / 44100 = 0.1 s, although the eight channels hold
    // 35280 samples.
    ASSERT_TRUE(writeAudioFile(file("eight.caf"), std::vector(8, std::vector<float>(4410, 0.1f)), 44100,
                               AudioFileType::caf));
    ASSERT_TRUE(writeAudioFile(file("empty.wav"), {std::vector<float>{}}, 48000));
    ASSERT_TRUE(QFile::copy(file("second.wav"), file("truncated.wav")));
    ASSERT_TRUE(QFile::resize(file("truncated.wav"), 1000));
    ASSERT_TRUE(QFile::copy(file("second.wav"), file("huge.wav")));
    // Widened before the shift, because 4 << 30 is 4294967296 and overflows a 32-bit int.
    ASSERT_TRUE(QFile::resize(file("huge.wav"), std::int64_t{4} << 30)); // sparse: 4 GiB
    QFile text(file("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not audio") > 0);
    text.close();
    // Opening a FIFO for reading can block until a writer appears, so a plain open would hang the
    // test here.
    ASSERT_TRUE(makeUnreadable(Unreadable::Fifo, file("fifo.wav"), {}));

    const struct {
        const char* name;
        double seconds;
    } cases[] = {{"second.wav", 1},  {"fast.wav", 0.25}, {"eight.caf", 0.1}, {"empty.wav", 0},
                 {"missing.wav", 0}, {"huge.wav", 0},    {"notes.wav", 0},   {"fifo.wav", 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(WaveformJobs::fileDuration(file(c.name)), c.seconds) << c.name;

    // Kept out of the table: the header was written for 48000 frames but 1000 bytes remain, so any
    // finite answer from 0 to 1 s is accepted.
    const double truncated = WaveformJobs::fileDuration(file("truncated.wav"));
    EXPECT_TRUE(std::isfinite(truncated) && truncated >= 0 && truncated <= 1) << truncated;
}
