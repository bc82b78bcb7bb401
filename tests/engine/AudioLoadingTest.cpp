#include "Q27AU/engine/AudioLoading.h"
#include "Q27AU/engine/OutsideSoundFile.h"
#include "Q27AU/engine/PadBaking.h"

#include "platform/Log.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace q27;
using test::AudioFileType;
using test::writeAudioFile;

namespace {

// A WAV header that ends where its 'data' chunk should start, and what libsndfile says of it and of
// a file that is no audio at all.
const QByteArray
    kHeaderOnly("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0", 36);
const std::string kNoData = "Error in WAV file. No 'data' chunk marker.";
const std::string kNotAudio = "Format not recognised.";

class AudioLoading : public testing::Test {
protected:
    QString file(const QString& name) const { return dir_.path() + "/" + name; }
    void writeText(const QString& name, const QByteArray& text) const {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    QTemporaryDir dir_;
};

TEST_F(AudioLoading, StandardFilesLoadSampleExactInEveryContainer) {
    const auto left = test::sineWave(440, 48000, 1000);
    const auto right = test::ramp(1000, -1, 1);
    for (const auto& [name, type] :
         {std::pair{"a.wav", AudioFileType::wav}, std::pair{"a.aiff", AudioFileType::aiff},
          std::pair{"a.caf", AudioFileType::caf}}) {
        ASSERT_TRUE(writeAudioFile(file(name), {left, right}, 48000, type));
        const auto pcm = loadPCM(file(name));
        ASSERT_TRUE(pcm) << name;
        EXPECT_EQ(pcm->sampleRate, 48000);
        ASSERT_EQ(pcm->channelCount(), 2u);
        EXPECT_EQ(pcm->channels[0], left) << name;
        EXPECT_EQ(pcm->channels[1], right) << name;
    }
}

TEST_F(AudioLoading, NeutralPadKeepsTheSamplesAndTakesVolumeAsGain) {
    const auto left = test::sineWave(100, 48000, 4800);
    const auto right = test::sineWave(300, 48000, 4800, 0.25f);
    ASSERT_TRUE(writeAudioFile(file("n.wav"), {left, right}, 48000));
    PadSettings settings;
    settings.volume = 1.7f;
    settings.isLooping = true;
    const auto buffer = buildPadBuffer(file("n.wav"), settings);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->l, left);
    EXPECT_EQ(buffer->r, right);
    EXPECT_EQ(buffer->sampleRate, 48000);
    EXPECT_EQ(buffer->gain, 1.7f);
    EXPECT_TRUE(buffer->loop);
    EXPECT_FALSE(buffer->gate);
}

TEST_F(AudioLoading, OtherRatesBecome48kAndChannelsAtMostTwo) {
    // 44.1 kHz mono: one channel, resampled, 1 kHz still at 1 kHz.
    ASSERT_TRUE(writeAudioFile(file("mono.wav"), {test::sineWave(1000, 44100, 44100)}, 44100));
    const auto mono = loadPCM(file("mono.wav"));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->sampleRate, 48000);
    ASSERT_EQ(mono->channelCount(), 1u);
    EXPECT_NEAR(double(mono->frameLength()), 48000.0, 2.0);
    const auto& x = mono->channels[0];
    int crossings = 0;
    for (std::size_t i = 12000; i < 36000; ++i)
        crossings += (x[i - 1] < 0) != (x[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, 1000.0, 5.0);
    float peak = 0;
    for (std::size_t i = 12000; i < 36000; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // More than two channels: the first two, untouched at 48 kHz.
    const auto a = test::ramp(100), b = test::ramp(100, 1, 0), c = test::ramp(100, 0, -1);
    ASSERT_TRUE(writeAudioFile(file("three.wav"), {a, b, c}, 48000));
    const auto three = loadPCM(file("three.wav"));
    ASSERT_TRUE(three);
    ASSERT_EQ(three->channelCount(), 2u);
    EXPECT_EQ(three->channels[0], a);
    EXPECT_EQ(three->channels[1], b);

    // Mono at 48 kHz needs no resampling; as a pad it is held once and plays on both sides.
    ASSERT_TRUE(writeAudioFile(file("mono48.wav"), {a}, 48000));
    const auto mono48 = loadPCM(file("mono48.wav"));
    ASSERT_TRUE(mono48);
    ASSERT_EQ(mono48->channelCount(), 1u);
    EXPECT_EQ(mono48->channels[0], a);
    const auto pad = buildPadBuffer(file("mono48.wav"), PadSettings{});
    ASSERT_TRUE(pad && pad->playable());
    EXPECT_EQ(pad->l, a);
    EXPECT_TRUE(pad->r.empty());
    EXPECT_EQ(pad->right(), pad->l.data());
}

TEST_F(AudioLoading, UnreadableEmptyAndTooShortFilesGiveNoBuffer) {
    ASSERT_TRUE(writeAudioFile(file("empty.wav"), {std::vector<float>{}, std::vector<float>{}}, 48000));
    ASSERT_TRUE(writeAudioFile(file("one.wav"), {std::vector<float>{0.5f}, std::vector<float>{0.5f}}, 48000));
    writeText("notes.wav", "this is not audio, whatever its name says");
    writeText("header.wav", kHeaderOnly);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.wav")).constData(), 0600), 0);

    // Each refusal is one line naming the file and saying why.
    const std::map<QString, std::string> reasons{
        {file("empty.wav"), "no audio in the file"},
        {file("notes.wav"), kNotAudio},
        {file("header.wav"), kNoData},
        {file("missing.wav"), "No such file or directory"},
        {dir_.path(), "not a regular file"},
        {file("pipe.wav"), "not a regular file"}, // a FIFO no program writes: refused, not waited on
    };
    for (const auto& [path, reason] : reasons) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log;
        EXPECT_FALSE(loadPCM(path));
        EXPECT_EQ(log.texts(), std::vector<std::string>{"load: " + path.toStdString() + ": " + reason});
    }
    ASSERT_TRUE(loadPCM(file("one.wav")));
    EXPECT_EQ(loadPCM(file("one.wav"))->frameLength(), 1u);
    EXPECT_FALSE(buildPadBuffer(file("one.wav"), {})) << "a pad needs two frames";
}

// A WAV at 1 Hz once asked for 48,000 times its length; every refusal comes before the file's audio
// is given any memory.
TEST_F(AudioLoading, RatesAndLengthsOutsideTheLoadableOnesAreRefusedBeforeAllocating) {
    struct Case {
        int rate;
        std::size_t frames;
        std::string refusal; // empty: loads
    };
    const Case cases[] = {
        {1, 100, "a sample rate of 1 Hz is outside 1 kHz to 768 kHz"},
        {999, 100, "a sample rate of 999 Hz is outside 1 kHz to 768 kHz"},
        {1000, 100, ""},
        {768000, 7680, ""},
        {768001, 100, "a sample rate of 768001 Hz is outside 1 kHz to 768 kHz"},
        {1000, 20 * 60 * 1000 + 1, "longer than 20 minutes"}, // one millisecond too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.frames << " frames");
        const QString path = file(QString("rate%1-%2.wav").arg(c.rate).arg(c.frames));
        ASSERT_TRUE(writeAudioFile(path, {std::vector<float>(c.frames, 0.5f)}, c.rate));
        LogCapture log;
        test::AllocationScope memory;
        const auto pcm = loadPCM(path);
        const std::size_t held = memory.mostBytesHeld();
        if (c.refusal.empty()) {
            ASSERT_TRUE(pcm);
            EXPECT_NEAR(double(pcm->frameLength()), double(c.frames) * 48000 / c.rate, 2);
            EXPECT_EQ(unusableSampleReason(path), QString());
            continue;
        }
        EXPECT_FALSE(pcm);
        EXPECT_TRUE(log.contains("load: " + path.toStdString() + ": " + c.refusal))
            << testing::PrintToString(log.texts());
        EXPECT_LT(held, std::size_t{64} << 10);
        EXPECT_EQ(unusableSampleReason(path).toStdString(), c.refusal)
            << "a drop refuses it in the same words";
    }
}

// A float file may hold any value; one that is not a number, or one so large that a few voices sum
// to infinity, must not reach the output.
TEST_F(AudioLoading, SamplesThatAreNotFiniteNumbersBecomeSilenceAndHugeOnesAreBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    std::vector<float> left(4800, 0.25f), right(4800, -0.25f);
    left[10] = nan;
    left[11] = inf;
    right[12] = -inf;
    right[4000] = nan;
    left[20] = largest;
    right[21] = -largest;
    left[22] = 16.5f;
    right[23] = 15.5f; // kept: within the bound
    for (const int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        const QString path = file(QString("odd%1.wav").arg(rate));
        ASSERT_TRUE(writeAudioFile(path, {left, right}, rate));
        const auto pcm = loadPCM(path);
        ASSERT_TRUE(pcm);
        for (const auto& channel : pcm->channels)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) {
                return std::isfinite(x) && std::abs(x) <= 2 * loadable::kLoudestSample; // resampling rings
            }));
        if (rate != 48000) continue;
        auto expectedLeft = left, expectedRight = right;
        expectedLeft[10] = expectedLeft[11] = expectedRight[12] = expectedRight[4000] = 0;
        expectedLeft[20] = expectedLeft[22] = 16;
        expectedRight[21] = -16;
        EXPECT_EQ(pcm->channels[0], expectedLeft);
        EXPECT_EQ(pcm->channels[1], expectedRight);
    }
}

// A file read whole once took its interleaved samples plus a stereo copy (plus the conversion): a
// 2 GB WAV took 10 GB. Now only the result is held, beside pieces of a fixed size.
TEST_F(AudioLoading, AFileIsHeldOnceWhileItLoads) {
    struct Case {
        int rate;
        std::size_t channels;
    };
    constexpr std::size_t kFrames = 400000;
    for (const Case& c : {Case{48000, 2}, Case{48000, 3}, Case{44100, 2}, Case{22050, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const QString path = file(QString("long%1-%2.wav").arg(c.rate).arg(c.channels));
        ASSERT_TRUE(
            writeAudioFile(path, std::vector(c.channels, test::sineWave(300, c.rate, kFrames)), c.rate));
        test::AllocationScope memory;
        const auto pcm = loadPCM(path);
        ASSERT_TRUE(pcm);
        const std::size_t result = pcm->frameLength() * pcm->channelCount() * sizeof(float);
        EXPECT_LE(memory.mostBytesHeld(), result + (std::size_t{1} << 20));
    }
}

// libsndfile keeps the reason for a failed open in one place for all threads; loads that fail side
// by side still each say their own.
using AudioLoadingThreads = AudioLoading;
TEST_F(AudioLoadingThreads, FailuresSideBySideEachGiveTheirOwnReason) {
    writeText("notes.wav", "this is not audio");
    writeText("header.wav", kHeaderOnly);
    LogCapture log;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i)
                    loadPCM(file((t + i) % 2 ? "notes.wav" : "header.wav"));
            });
    }
    const auto lines = log.texts();
    EXPECT_EQ(lines.size(), 240u);
    for (const auto& line : lines) {
        const bool notes = line.find("/notes.wav: ") != std::string::npos;
        EXPECT_TRUE(line.ends_with(notes ? ": " + kNotAudio : ": " + kNoData)) << line;
    }
}

} // namespace
