// The session spool over a filled tape, its 15-second ticks moved by a manual scheduler.
#include "Q27AU/tape/SessionSpool.h"
#include "Q27AU/tape/TapeCore.h"
#include "platform/Dispatch.h"
#include "tests/tape/TapeFixtures.h"
#include "tests/tape/TapeFiller.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace q27 {
namespace {

using test::TapeFiller;

// The spool copies new frames from the tape to a file at each tick. Tests roll the tape with the
// filler and move time with the scheduler, separately, so frames arrive without a tick and ticks
// pass without frames.
class SessionSpoolTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    // Declared after the scheduler it installs and before the tape. Destruction runs in reverse,
    // so the tape and its spool go while the scheduler is still in place.
    ScopedMainScheduler installed{scheduler};
    QTemporaryDir dir;
    // 1,000 frames a second keeps an hour small; the readers stay 100 frames off live and the oldest.
    std::unique_ptr<TapeCore> tape = std::make_unique<TapeCore>(240, false);
    // Works on the tape it was given, so it must not be rolled once a test has reset that tape.
    TapeFiller filler{*tape};

    // The live end is at frame 5000 when a test begins. Sessions therefore start there, not at 0,
    // and must leave out what was already on the tape.
    void SetUp() override { filler.sampleRate(1000).ring(40000).roll(5000); }
    QString file(const char* name) const { return dir.filePath(name); }
};

TEST_F(SessionSpoolTest, TheTapeMakesOneSpool) {
    EXPECT_EQ(&tape->session(), &tape->session());
    EXPECT_FALSE(tape->session().isRecording());
}

TEST_F(SessionSpoolTest, StartThatCannotMakeItsFileStaysStopped) {
    test::writeAll(file("taken.wav"), "the user's");
    // One path lacks its folder, the other names a file that exists. A failed start must neither
    // overwrite that file nor leave a tick waiting.
    for (const QString& url : {file("missing/s.wav"), file("taken.wav")}) {
        SCOPED_TRACE(url.toStdString());
        SessionSpool& spool = tape->session();
        EXPECT_FALSE(spool.start(url));
        EXPECT_FALSE(spool.isRecording());
        EXPECT_EQ(scheduler.waiting(), 0u);
    }
    EXPECT_EQ(test::readWav(file("taken.wav")), std::nullopt); // untouched, still not a WAV
}

TEST_F(SessionSpoolTest, TicksEveryFifteenSecondsTakeExactlyWhatPassed) {
    SessionSpool& spool = tape->session();
    ASSERT_TRUE(spool.start(file("s.wav")));
    EXPECT_TRUE(spool.isRecording());
    EXPECT_EQ(spool.lastFrame(), 5000);
    EXPECT_EQ(spool.framesWritten(), 0);

    filler.roll(3000);
    scheduler.advance(14.9);
    EXPECT_EQ(spool.framesWritten(), 0);
    scheduler.advance(0.1);
    // Live is at 8000 and the reader stays 100 behind, so it reaches 7900. From the start at 5000
    // that makes 2900 frames.
    EXPECT_EQ(spool.lastFrame(), 7900);
    EXPECT_EQ(spool.framesWritten(), 2900);
    EXPECT_EQ(test::readWav(file("s.wav"))->left.size(), 2900u); // readable while recording

    scheduler.advance(15); // nothing new
    spool.drain();
    EXPECT_EQ(spool.lastFrame(), 7900);
    EXPECT_EQ(spool.framesWritten(), 2900);

    filler.roll(1000);
    scheduler.advance(15);
    spool.stop();
    EXPECT_FALSE(spool.isRecording());
    EXPECT_EQ(spool.url(), file("s.wav"));
    scheduler.advance(60); // no tick after a stop
    EXPECT_EQ(spool.framesWritten(), 3900);

    const auto wav = test::readWav(file("s.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->sampleRate, 1000);
    // The live end is now 9000, so the file holds frames 5000 up to 8900, 3900 in all, with no gap
    // or repeat where one drain met the next.
    const TapeCore::Audio expected = TapeFiller::rampAudio(5000, 8900);
    EXPECT_EQ(wav->left, test::tapeSamples(expected.left));
    EXPECT_EQ(wav->right, test::tapeSamples(expected.right));
}

TEST_F(SessionSpoolTest, StartWhileRecordingClosesTheFirstFile) {
    SessionSpool& spool = tape->session();
    ASSERT_TRUE(spool.start(file("a.wav")));
    filler.roll(500);
    ASSERT_TRUE(spool.start(file("b.wav")));
    // The second session starts at the live end, 5500, with its count back at 0. The first was
    // drained up to 5400 and closed with 400 frames, so the 100 frames between are in neither
    // file.
    EXPECT_EQ(spool.framesWritten(), 0);
    EXPECT_EQ(spool.lastFrame(), 5500);
    EXPECT_EQ(test::readWav(file("a.wav"))->left.size(), 400u);
    filler.roll(500);
    scheduler.advance(15); // one tick: the first recording's is gone
    EXPECT_EQ(spool.framesWritten(), 400);
    spool.stop();
    EXPECT_EQ(test::readWav(file("b.wav"))->left.size(), 400u);
}

TEST_F(SessionSpoolTest, StopsAtTheDrainThatCrossesAnHour) {
    // At this rate an hour is 360,000 frames and the distance kept from live is 10 frames. It must
    // be set before the start.
    filler.sampleRate(100);
    SessionSpool& spool = tape->session();
    ASSERT_TRUE(spool.start(file("hour.wav")));
    int drains = 0;
    std::int64_t before = 0;
    // The cap of 300 ends the loop should the spool never stop by itself.
    while (spool.isRecording() && drains < 300) {
        before = spool.framesWritten();
        filler.roll(1500);
        scheduler.advance(15);
        ++drains;
    }
    // After 240 drains the count is 1,490 + 239 × 1,500 = 359,990, just short of the hour. The
    // next drain brings it to 361,490 and ends the recording.
    EXPECT_EQ(drains, 241); // 1,490 frames, then 1,500 a drain
    EXPECT_LT(before, 3600 * 100);
    EXPECT_GE(spool.framesWritten(), 3600 * 100);
    EXPECT_EQ(scheduler.waiting(), 0u);
    // The drain that crosses the hour is written whole, not cut at 360,000.
    EXPECT_EQ(static_cast<std::int64_t>(test::readWav(file("hour.wav"))->left.size()), spool.framesWritten());
}

TEST_F(SessionSpoolTest, AFailedWriteIsSkippedNotRetried) {
    SessionSpool& spool = tape->session();
    ASSERT_TRUE(spool.start(file("full.wav")));
    filler.roll(2000);
    {
        // 1900 stereo frames of 16 bits take 7600 bytes, far above this limit, so the write fails.
        // The limit is lifted at the end of the block.
        test::FileSizeLimit full(1000);
        spool.drain();
    }
    EXPECT_TRUE(spool.isRecording());
    // The position and the count move on although the write failed, so the next drain begins at
    // 6900 and adds only the 100 frames up to 7000.
    EXPECT_EQ(spool.lastFrame(), 6900);
    EXPECT_EQ(spool.framesWritten(), 1900);
    filler.roll(100);
    spool.stop();
    EXPECT_EQ(spool.framesWritten(), 2000);
}

TEST_F(SessionSpoolTest, ATapeGoneWhileRecordingLeavesAReadableFile) {
    ASSERT_TRUE(tape->session().start(file("gone.wav")));
    filler.roll(2000);
    scheduler.advance(15);
    // These frames are never drained, because the tape goes before the next tick. The file keeps
    // the 1900 of the first one.
    filler.roll(2000);
    tape.reset();
    scheduler.advance(15); // the tick finds no spool
    const auto wav = test::readWav(file("gone.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->left.size(), 1900u); // closed without a last take
}

TEST_F(SessionSpoolTest, ASessionThatEndsWithoutFramesLeavesNoFile) {
    const auto exists = [&](const char* name) { return QFileInfo::exists(file(name)); };
    {
        // No filler rolls this tape, so its sessions get no frames however many ticks pass.
        TapeCore idle(240, false);
        ASSERT_TRUE(idle.session().start(file("idle.wav")));
        EXPECT_TRUE(exists("idle.wav")) << "made at the start, so a folder that takes no file shows at once";
        scheduler.advance(30);
        EXPECT_FALSE(idle.session().stop()) << "no file kept";
        EXPECT_FALSE(exists("idle.wav"));
        EXPECT_FALSE(idle.session().stop()) << "nothing running";

        // Still recording when the block ends, so the tape's destruction has to end the session
        // and remove its file.
        ASSERT_TRUE(idle.session().start(file("gone.wav")));
    }
    EXPECT_FALSE(exists("gone.wav")) << "a tape taken down before its first frames";

    SessionSpool& spool = tape->session();
    ASSERT_TRUE(spool.start(file("first.wav")));
    ASSERT_TRUE(spool.start(file("second.wav")));
    EXPECT_FALSE(exists("first.wav")) << "ended by the next start";
    filler.roll(500);
    EXPECT_TRUE(spool.stop()) << "its file kept";
    EXPECT_EQ(test::readWav(file("second.wav"))->left.size(), 400u);

    ASSERT_TRUE(spool.start(file("failed.wav")));
    filler.roll(2000);
    {
        // The limit has to cover stop() itself, since its last take is the only write this session
        // attempts.
        test::FileSizeLimit full(44); // room for the header only
        EXPECT_FALSE(spool.stop());
    }
    EXPECT_EQ(spool.framesWritten(), 1900) << "taken from the tape";
    EXPECT_FALSE(exists("failed.wav")) << "but none reached the file";
}

} // namespace
} // namespace q27
