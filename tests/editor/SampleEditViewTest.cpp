// The sample editor's peak reader on small generated files: buckets by position, channel 0 only,
// sub-ranges, the chunk border, and the fallback values for what cannot be read.
#include "Q27AU/editor/SampleEditView.h"

#include "tests/support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace q27;
using namespace q27::test;

namespace {

class SampleEditViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Channel 0 holds `left`; channel 1 is louder everywhere, so reading it would show.
    QString stereo(const QString& name, const std::vector<float>& left) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeAudioFile(path, {left, std::vector<float>(left.size(), 0.95f)}, 48000));
        return path;
    }
};

std::vector<float> framesOf(std::size_t count, float (*value)(std::size_t)) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = value(i);
    return out;
}

} // namespace

TEST_F(SampleEditViewTest, PeaksOfChannelZeroByBucket) {
    // A staircase of 100-frame steps (negative halves included: peaks are magnitudes), and frame
    // offsets that are not a multiple of the count.
    const QString stairs =
        stereo("stairs.wav",
               framesOf(400, [](std::size_t i) { return (i % 2 ? -1.0f : 1.0f) * float(i / 100 + 1) / 10; }));
    const QString tenth = stereo("tenth.wav", framesOf(10, [](std::size_t i) { return float(i) / 100; }));
    struct Case {
        QString file;
        std::int64_t count;
        double from, to;
        std::vector<float> peaks;
    };
    const Case cases[] = {
        {stairs, 4, 0, 1, {0.1f, 0.2f, 0.3f, 0.4f}},
        {stairs, 2, 0.25, 0.75, {0.2f, 0.3f}},
        {stairs, 8, 0, 1, {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f}},
        {stairs, 2, -3, 0.5, {0.1f, 0.2f}},      // from below 0 starts at the first frame
        {stairs, 1, 0.9, 7, {0.4f}},             // to beyond 1 ends at the last frame
        {tenth, 3, 0, 1, {0.03f, 0.06f, 0.09f}}, // buckets of 4, 3 and 3 frames
        {tenth,
         12,
         0,
         1,
         {0, 0.01f, 0.02f, 0.03f, 0.04f, 0, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0}}, // 2 empty
        {stairs, 3, 0.5, 0.5, {0, 0, 0}},                                           // an empty range
        {stairs, 2, 0.8, 0.2, {0, 0}},
        {stairs, 0, 0, 1, {}},
        {stairs, -3, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.file.toStdString() << " count " << c.count << " " << c.from << "-" << c.to);
        const std::vector<float> peaks = SampleEditView::amplitudes(c.file, c.count, c.from, c.to);
        ASSERT_EQ(peaks.size(), c.peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i)
            EXPECT_FLOAT_EQ(peaks[i], c.peaks[i]) << "bucket " << i;
    }
}

TEST_F(SampleEditViewTest, ReadsAcrossTheChunkBorder) {
    constexpr std::size_t frames = SampleEditView::chunkFrames + 40000;
    std::vector<float> left(frames, 0.01f);
    left[SampleEditView::chunkFrames - 1] = 0.5f; // last frame of the first chunk
    left[SampleEditView::chunkFrames] = -0.7f;    // first frame of the second
    left[frames - 1] = 0.25f;
    const QString file = stereo("long.wav", left);
    const auto peaks = SampleEditView::amplitudes(file, std::int64_t(frames), 0, 1); // one frame a bucket
    ASSERT_EQ(peaks.size(), frames);
    EXPECT_FLOAT_EQ(peaks[SampleEditView::chunkFrames - 1], 0.5f);
    EXPECT_FLOAT_EQ(peaks[SampleEditView::chunkFrames], 0.7f);
    EXPECT_FLOAT_EQ(peaks[frames - 1], 0.25f);
    EXPECT_FLOAT_EQ(peaks[1000], 0.01f);
}

TEST_F(SampleEditViewTest, WhatCannotBeReadGivesTheFallback) {
    const QString text = dir.filePath("notes.wav");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are words, not samples");
    }
    const QString empty = dir.filePath("empty.wav");
    ASSERT_TRUE(writeAudioFile(empty, {{}}, 48000));
    // Past the size a sample may have: refused before anything is read (sparse, so it costs nothing).
    const QString huge = stereo("huge.wav", std::vector<float>(64, 0.5f));
    ASSERT_TRUE(QFile(huge).resize(std::int64_t{3} << 30));
    QDir(dir.path()).mkdir("folder.wav");
    ASSERT_TRUE(QFile::link(dir.filePath("gone.wav"), dir.filePath("broken.wav")));

    for (const QString name :
         {"missing.wav", "notes.wav", "empty.wav", "huge.wav", "folder.wav", "broken.wav"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(SampleEditView::amplitudes(dir.filePath(name), 5, 0, 1), std::vector<float>(5, 0.2f));
    }
}

TEST_F(SampleEditViewTest, ATruncatedFileGivesWhatWasRead) {
    const QString file = stereo("cut.wav", std::vector<float>(4000, 0.5f));
    ASSERT_TRUE(QFile(file).resize(QFile(file).size() / 2)); // the header still promises 4000 frames
    const auto peaks = SampleEditView::amplitudes(file, 4, 0, 1);
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_FLOAT_EQ(peaks[0], 0.5f);
}
