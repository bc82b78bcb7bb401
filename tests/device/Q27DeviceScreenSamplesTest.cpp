// The last pad's waveform and dropped samples, with the real thread pool and sample store (so they
// also run under ThreadSanitizer).
#include "platform/Log.h"
#include "tests/device/DeviceScreenFixture.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>

using namespace q27;
using namespace q27::test;

namespace {

// Adds a countable source of peaks and real audio files to the screen fixture. Results come back
// from the thread pool, so a test calls settle() before it looks at anything a read or a drop
// delivers.
class ScreenSampleThreads : public DeviceScreenTest {
protected:
    // Atomic because the reads happen on pool threads while the test thread looks at the count.
    std::atomic<int> peakReads{0};

    // Peaks that name their file: the first value is the length of its path.
    DeviceScreenServices countingPeaks() {
        DeviceScreenServices services;
        // The lambda holds the fixture by pointer to count, so it may not be called once the
        // fixture is gone.
        services.peaks = [this](const QString& path) {
            ++peakReads;
            // Paths of equal length give equal peaks, so a test that must tell a second read of
            // the same path from a cached one looks at the count instead.
            return std::vector<float>(32, float(path.size()));
        };
        return services;
    }
    // The default of 480 frames is 10 ms of a constant 0.5 in one channel at 48 kHz.
    QString wav(const QString& name, std::size_t frames = 480) {
        const QString path = root.filePath(name);
        EXPECT_TRUE(writeAudioFile(path, {std::vector<float>(frames, 0.5f)}, 48000));
        return path;
    }
    // Hidden files are listed too, so a leftover under a dotted name would also show up.
    QStringList samplesFolderFiles() const {
        return QDir(samplesFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(ScreenSampleThreads, SelectShowsCachedPeaksAndDropsALateResult) {
    const auto screen = makeScreen(countingPeaks());
    PadSlot& a = loaded(0);
    PadSlot& b = loaded(1);
    screen->select(a);
    EXPECT_TRUE(screen->lastWaveform().empty()) << "the old waveform stays until the peaks arrive";
    // Two reads are now under way. Whichever ends last, only the peaks of the pad selected last
    // may be shown.
    screen->select(b); // before a's peaks are back
    settle();
    EXPECT_EQ(screen->lastPad(), &b);
    EXPECT_EQ(screen->lastWaveform(), std::vector<float>(32, float(b.sampleURL()->size())));
    EXPECT_EQ(screen->waveformCache().size(), 2u) << "a late result is still cached";

    // There is no settle() before the next check, so the waveform has to come from the cache
    // within this call; the count staying at 2 confirms that nothing was read again.
    screen->select(a); // from the cache, at once
    EXPECT_EQ(screen->lastWaveform(), std::vector<float>(32, float(a.sampleURL()->size())));
    EXPECT_EQ(peakReads.load(), 2);

    screen->select(pad(2)); // no sample
    EXPECT_TRUE(screen->lastWaveform().empty());
}

TEST_F(ScreenSampleThreads, ADroppedFileIsCopiedAndAssigned) {
    const auto screen = makeScreen(countingPeaks());
    PadSlot& target = pad(12);
    // Volume belongs to the pad and survives the drop, while the start point belongs to the old
    // sample and goes back to 0.
    target.setVolume(0.7f);
    target.setStartPoint(0.3f);
    // Selected while still empty, so that the drop has a reason to refresh the shown waveform.
    screen->select(target);
    // The space tells the two names apart: the pad keeps "Snare Hit", while the stored copy
    // becomes SnareHit behind the pad's prefix.
    const QString dropped = wav("Snare Hit.wav");
    screen->dropSample(dropped, target);
    settle();

    ASSERT_TRUE(target.sampleURL());
    EXPECT_EQ(target.sampleName(), "Snare Hit");
    EXPECT_EQ(*target.sampleURL(), samplesFolder() + "/A01_SnareHit.wav");
    EXPECT_EQ(target.startPoint(), 0);
    EXPECT_EQ(target.endPoint(), 1);
    EXPECT_EQ(target.volume(), 0.7f);
    EXPECT_TRUE(target.isTriggerFlash());
    EXPECT_TRUE(QFile::exists(dropped)) << "the user's own file stays";
    model->waitForSaves();
    EXPECT_TRUE(readAll(stateFile()).contains("Snare Hit")) << "the state file is saved";
    // The last pad's waveform is read again for its new sample.
    EXPECT_EQ(screen->lastWaveform(), std::vector<float>(32, float(target.sampleURL()->size())));

    // A different file of the same name lands on the same copy: its old peaks are not kept.
    const int readsBefore = peakReads.load();
    // The copy's path is unchanged, so peaks cached under it would be found and shown for the
    // wrong sound. The waveform can't reveal this, as these peaks depend on the path alone;
    // exactly one more read can.
    screen->dropSample(wav("Snare Hit.wav", 960), target);
    settle();
    EXPECT_EQ(peakReads.load(), readsBefore + 1);
}

TEST_F(ScreenSampleThreads, ADropThatCannotBeReadChangesNothing) {
    const auto screen = makeScreen();
    QFile text(root.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound");
    // Closed before it is copied, so that the buffered text is on disk and fake.wav really holds
    // it.
    text.close();
    QFile::copy(text.fileName(), root.filePath("fake.wav"));
    // A proper audio file with no frames: it opens, yet has nothing to play.
    ASSERT_TRUE(writeAudioFile(root.filePath("empty.wav"), {{}}, 48000));
    QDir(root.path()).mkdir("folder.wav");
    // A link whose target does not exist. The last name in the list, missing.wav, is never created
    // at all.
    QFile::link(root.filePath("nowhere.wav"), root.filePath("broken.wav"));

    for (const char* name :
         {"notes.txt", "fake.wav", "empty.wav", "folder.wav", "broken.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so exactly one line per failed drop can be demanded.
        LogCapture log;
        PadSlot& target = pad(4);
        screen->dropSample(root.filePath(name), target);
        settle();
        EXPECT_FALSE(target.hasSample());
        EXPECT_EQ(target.sampleName(), "");
        const auto lines = log.texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(QString::fromStdString(lines[0]).startsWith(
            QStringLiteral("Q27EVT pad drop could not read %1 — ").arg(name)))
            << lines[0];
    }
    // After all six failures no partial copy is left behind, and no state file has been written,
    // since nothing changed.
    EXPECT_EQ(samplesFolderFiles(), QStringList{});
    EXPECT_FALSE(QFile::exists(stateFile()));
}

TEST_F(ScreenSampleThreads, ADropsTemporaryCopyGoesOnceTheStoreHasItsOwn) {
    const auto screen = makeScreen();
    // The temporary copy has to go whether or not it could be read; a failed drop must not leave
    // it behind.
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        // The folder goes along with the file, so each round gets one of its own, holding nothing
        // else.
        const QString folder = root.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(folder);
        const QString copy = folder + "/dropped.wav";
        if (readable)
            ASSERT_TRUE(writeAudioFile(copy, {std::vector<float>(64, 0.25f)}, 48000));
        else
            writeAll(copy, "not audio");
        PadSlot& target = pad(readable ? 7 : 8);
        // The last argument hands the file over to the screen. Without it the source stays, as the
        // earlier drop of the user's own file shows.
        screen->dropSample(copy, target, true);
        settle();
        EXPECT_EQ(target.hasSample(), readable);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_FALSE(QDir(folder).exists());
    }
}
