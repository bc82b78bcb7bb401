#include "Q27AU/engine/AudioLoading.h"
#include "Q27AU/engine/PadBaking.h"

#include "tests/support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace q27;
using test::AudioFileType;
using test::writeAudioFile;

namespace {

class AudioLoading : public testing::Test {
protected:
    QString file(const QString& name) const { return dir_.path() + "/" + name; }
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
    Q27AUShared::Pad pad;
    pad.volume = 1.7f; // unclamped
    pad.loop = true;
    const auto buffer = buildPadBuffer(file("n.wav"), pad);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->l, left);
    EXPECT_EQ(buffer->r, right);
    EXPECT_EQ(buffer->sampleRate, 48000);
    EXPECT_EQ(buffer->gain, 1.7f);
    EXPECT_TRUE(buffer->loop);
    EXPECT_FALSE(buffer->gate);
}

TEST_F(AudioLoading, OtherRatesAndChannelCountsBecomeStandardStereo) {
    // 44.1 kHz mono: both channels carry it, resampled, 1 kHz still at 1 kHz.
    ASSERT_TRUE(writeAudioFile(file("mono.wav"), {test::sineWave(1000, 44100, 44100)}, 44100));
    const auto mono = loadPCM(file("mono.wav"));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->sampleRate, 48000);
    ASSERT_EQ(mono->channelCount(), 2u);
    EXPECT_NEAR(double(mono->frameLength()), 48000.0, 2.0);
    EXPECT_EQ(mono->channels[0], mono->channels[1]);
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

    // Mono at 48 kHz needs no resampling.
    ASSERT_TRUE(writeAudioFile(file("mono48.wav"), {a}, 48000));
    const auto mono48 = loadPCM(file("mono48.wav"));
    ASSERT_TRUE(mono48);
    EXPECT_EQ(mono48->channels[0], a);
    EXPECT_EQ(mono48->channels[1], a);
}

TEST_F(AudioLoading, UnreadableEmptyAndTooShortFilesGiveNoBuffer) {
    ASSERT_TRUE(writeAudioFile(file("empty.wav"), {std::vector<float>{}, std::vector<float>{}}, 48000));
    ASSERT_TRUE(writeAudioFile(file("one.wav"), {std::vector<float>{0.5f}, std::vector<float>{0.5f}}, 48000));
    QFile text(file("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio, whatever its name says");
    text.close();

    EXPECT_FALSE(loadPCM(file("empty.wav")));
    EXPECT_FALSE(loadPCM(file("notes.wav")));
    EXPECT_FALSE(loadPCM(file("missing.wav")));
    EXPECT_FALSE(loadPCM(dir_.path())) << "a folder";
    ASSERT_TRUE(loadPCM(file("one.wav")));
    EXPECT_EQ(loadPCM(file("one.wav"))->frameLength(), 1u);
    EXPECT_FALSE(buildPadBuffer(file("one.wav"), {})) << "a pad needs two frames";
}

} // namespace
