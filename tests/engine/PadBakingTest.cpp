/*
 * Checks how a sound file and its pad settings become the finished left and right samples that a
 * pad plays. The fixtures write small files whose samples make each expected output frame
 * computable by hand, bake them, and compare exactly or within a stated tolerance. Crush, drive,
 * tone, pan, pitch and speed are also run on buffers in memory, without the file and the trim. The
 * last tests bake many pads at once: results must keep the order of their sources, a stop must
 * leave them empty, and the work must stay off the calling thread. That last check reads log lines
 * through Qt's process-wide message handler.
 */
#include "Q27AU/engine/PadBaking.h"

#include "tests/support/AudioFixtures.h"

#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <set>
#include <sys/resource.h>
#include <thread>

using namespace q27;

namespace {

PcmBuffer stereo(std::vector<float> left, std::vector<float> right) {
    PcmBuffer buffer;
    buffer.channels = {std::move(left), std::move(right)};
    return buffer;
}

// Both sides get the same samples, so a test can check one channel and then compare the two for
// equality.
PcmBuffer stereo(const std::vector<float>& both) {
    return stereo(both, both);
}

// A fixture file whose frame i holds i / 1000 on the left and -i / 1000 on the right, so every output
// frame tells where it came from.
class PadTrim : public testing::Test {
protected:
    // The tests compare floats for equality, so the fixture file has to give back these values
    // unrounded. An ASSERT that fails in SetUp keeps the test body from running on a missing file.
    void SetUp() override {
        for (int i = 0; i < 1000; ++i) {
            left_.push_back(float(i) / 1000);
            right_.push_back(-float(i) / 1000);
        }
        ASSERT_TRUE(test::writeAudioFile(path_, {left_, right_}, 48000));
    }
    std::shared_ptr<const PadBuffer> build(const PadSettings& settings) const {
        return buildPadBuffer(path_, settings);
    }

    // Members are initialised in the order they are declared, and path_ is built from dir_, so
    // dir_ has to stay above it.
    QTemporaryDir dir_;
    QString path_ = dir_.path() + "/index.wav";
    std::vector<float> left_, right_;
};

TEST_F(PadTrim, KeepsTheRegionInOrderOrReversed) {
    struct Case {
        float start, end;
        bool reverse;
        int first, last; // source frames of the first and last output frame; -1: no buffer
    };
    // The end is exclusive: on 1000 frames, 0.25 to 0.75 gives frames 250 to 749, which is 500
    // frames. 0.998 to 1 gives two frames and still makes a pad, while one frame does not. Start
    // and end are clamped to 0 to 1 before anything else, so 1e30 must not overflow when it is
    // turned into a frame number.
    const Case cases[] = {
        {0.25f, 0.75f, false, 250, 749},   {0.25f, 0.75f, true, 749, 250}, {0, 1, true, 999, 0},
        {0.998f, 1, false, 998, 999},      {0.5f, 5, false, 500, 999}, // end limited to the file
        {-3, 1e30f, false, 0, 999},        // out-of-range values are clamped first
        {0.0005f, 0.9995f, false, 0, 999}, // below the thresholds: untouched
        {0.8f, 0.2f, false, -1, -1},       // a single frame at 80 %: too short for a pad
        {1e30f, 1, false, -1, -1},         // start clamps to 1: the last frame alone
    };
    for (const auto& c : cases) {
        PadSettings settings;
        settings.startPoint = c.start;
        settings.endPoint = c.end;
        settings.reverse = c.reverse;
        const auto buffer = build(settings);
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " end " << c.end << " reverse " << c.reverse);
        // A negative first frame stands for a refused region. The case has to end here, before the
        // buffer is dereferenced below.
        if (c.first < 0) {
            EXPECT_FALSE(buffer);
            continue;
        }
        ASSERT_TRUE(buffer);
        // The direction is read from the expected frames and not from the reverse flag. For 749 to
        // 250 the step is -1 and the count |250 - 749| + 1 = 500, so output frame 0 is source
        // frame 749 and output frame 499 is source frame 250.
        const int step = c.first <= c.last ? 1 : -1;
        ASSERT_EQ(buffer->frames(), std::size_t(std::abs(c.last - c.first) + 1));
        for (std::size_t j = 0; j < buffer->frames(); ++j) {
            const auto source = std::size_t(c.first + step * int(j));
            ASSERT_EQ(buffer->l[j], left_[source]) << j;
            ASSERT_EQ(buffer->r[j], right_[source]) << j;
        }
    }
}

class PadEnvelope : public testing::Test {
protected:
    // The source is a constant 1, so each output sample is the envelope's gain at that frame. The
    // file is checked with EXPECT because ASSERT needs a function that returns void.
    std::shared_ptr<const PadBuffer> build(std::size_t frames, const PadSettings& settings) {
        const QString path = dir_.path() + "/ones.wav";
        const std::vector<float> ones(frames, 1.0f);
        EXPECT_TRUE(test::writeAudioFile(path, {ones, ones}, 48000));
        return buildPadBuffer(path, settings);
    }
    QTemporaryDir dir_;
};

TEST_F(PadEnvelope, AttackRampsUpFromSilence) {
    PadSettings settings;
    // 0.05 s is 2,400 frames, and frame i gets i / 2,400: 0 at the first frame, 0.5 at frame
    // 1,200, and exactly 1 from frame 2,400 on.
    settings.attack = 0.1f; // 0.05 s at 48 kHz
    const auto buffer = build(4800, settings);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->frames(), 4800u);
    EXPECT_EQ(buffer->l[0], 0);
    EXPECT_FLOAT_EQ(buffer->l[1200], 0.5f);
    EXPECT_FLOAT_EQ(buffer->l[2399], 2399.0f / 2400);
    EXPECT_EQ(buffer->l[2400], 1);
    EXPECT_EQ(buffer->r, buffer->l);
}

TEST_F(PadEnvelope, ReleaseLongerThanTheSampleRampsOverAllOfIt) {
    PadSettings settings;
    // The release of 24,000 frames is cut to the 9,600 there are. Frame i gets (9,600 - i) /
    // 9,600, so the ramp starts at exactly 1 and stops one step above 0.
    settings.release = 1; // 0.5 s on a 0.2 s sample
    const auto buffer = build(9600, settings);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->l[0], 1);
    EXPECT_FLOAT_EQ(buffer->l[1], 9599.0f / 9600);
    EXPECT_FLOAT_EQ(buffer->l[4800], 0.5f);
    EXPECT_FLOAT_EQ(buffer->l[9599], 1.0f / 9600) << "the last frame keeps 1/R";
}

TEST_F(PadEnvelope, FadesFollowTheOutputOrderAndMultiplyWhereTheyMeet) {
    PadSettings settings;
    settings.reverse = true;
    settings.attack = 1; // 24,000 frames, longer than the sample: the whole of it
    settings.release = 1;
    // Half of 4,000 frames remains, and both fades are limited to those 2,000, not to the file's
    // length. Frame i gets i / 2,000 times (2,000 - i) / 2,000, which is 0.25 at frame 1,000. The
    // 0 at output frame 0 shows that the fades come after the reversal: applied before it, that
    // frame would hold 1,999 / 2,000 times 1 / 2,000.
    settings.endPoint = 0.5f;
    const auto buffer = build(4000, settings);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->frames(), 2000u);
    EXPECT_EQ(buffer->l[0], 0);
    EXPECT_FLOAT_EQ(buffer->l[1000], 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(buffer->l[1999], 1999.0f / 2000 * (1.0f / 2000));
}

TEST(PadCharacter, CrushHoldsAndQuantises) {
    struct Case {
        float crush;
        std::size_t hold;
        float levels;
    };
    // The expected numbers fit a hold of 1 + 40c² cut to a whole number and 2^(12 - 8c) levels:
    // 0.5 gives 11 frames and 256 levels, 1 gives 41 and 16. The setting 7 has to act as 1.
    for (const auto& c : {Case{1, 41, 16}, Case{0.5f, 11, 256}, Case{7, 41, 16}}) {
        PcmBuffer buffer = stereo(test::ramp(1000));
        // bakeCharacter changes the buffer in place, so the input is copied first.
        const auto input = buffer.channels[0];
        bakeCharacter(buffer, 0, 0, c.crush, 0);
        SCOPED_TRACE(testing::Message() << "crush " << c.crush);
        for (std::size_t i = 0; i < 1000; ++i) {
            // The integer division finds the first frame of the hold: with a hold of 41, frame 100
            // gives 100 / 41 * 41 = 82.
            const float held = input[i / c.hold * c.hold];
            ASSERT_EQ(buffer.channels[0][i], std::round(held * c.levels) / c.levels) << i;
        }
        EXPECT_EQ(buffer.channels[1], buffer.channels[0]);
    }
    // Below about 0.158 every frame is its own held value; only the level count acts.
    PcmBuffer fine = stereo(test::ramp(1000));
    bakeCharacter(fine, 0, 0, 0.1f, 0);
    EXPECT_NE(fine.channels[0][1], fine.channels[0][2]);
    EXPECT_NEAR(fine.channels[0][500], 0.5f, 1.0f / 2352);
}

TEST(PadCharacter, DriveSaturatesFullScaleTo095) {
    for (const float amount : {0.3f, 1.0f, 40.0f}) {
        // The curve is 0.95 / tanh(k) * tanh(k * x), so an input of 1 comes out at 0.95 whatever k
        // is, and 0 stays 0. Between them it bends upwards: with k = 10, an input of 0.1 becomes
        // about 0.72.
        PcmBuffer buffer = stereo({1.0f, -1.0f, 0.0f, 0.1f});
        bakeCharacter(buffer, 0, amount, 0, 0);
        EXPECT_FLOAT_EQ(buffer.channels[0][0], 0.95f) << amount;
        EXPECT_FLOAT_EQ(buffer.channels[0][1], -0.95f) << amount;
        EXPECT_EQ(buffer.channels[0][2], 0) << amount;
        EXPECT_GT(buffer.channels[0][3], 0.1f) << "small signals are lifted";
    }
}

TEST(PadCharacter, SettingsBelowTheThresholdOrNegativeLeaveSamplesAlone) {
    const PcmBuffer original = stereo(test::sineWave(1000, 48000, 2000), test::ramp(2000));
    PcmBuffer buffer = original;
    // The arguments are tone, drive, crush and pan. Tone and pan work in both directions, so each
    // is tried just above and just below 0. Drive and crush have no negative side, so even -1 must
    // count as off.
    bakeCharacter(buffer, 0.004f, 0.004f, 0.004f, -0.004f);
    bakeCharacter(buffer, -0.004f, -1, -1, 0.004f);
    EXPECT_EQ(buffer.channels, original.channels);
}

// Steady-state gain of the tone filter for a sine, measured over the second half of half a second.
float toneGain(float tone, double frequency) {
    // The peak is returned as the gain, which holds only for a sine of amplitude 1. The first
    // 12,000 frames are skipped so that the filter's settling does not count.
    PcmBuffer buffer = stereo(test::sineWave(frequency, 48000, 24000, 1));
    bakeCharacter(buffer, tone, 0, 0, 0);
    float peak = 0;
    for (std::size_t i = 12000; i < 24000; ++i)
        peak = std::max(peak, std::fabs(buffer.channels[0][i]));
    return peak;
}

// The one-pole high-pass (input minus low-pass) with the given cut-off, at a frequency.
double highPassGain(double cutoff, double frequency) {
    // With the low-pass y += (1 - a)(x - y), input minus low-pass has the response a(1 - z⁻¹) / (1
    // - a z⁻¹). On the unit circle |1 - z⁻¹| is 2 sin(w / 2), and the root is the size of the
    // denominator.
    const double a = std::exp(-2 * std::numbers::pi * cutoff / 48000);
    const double w = 2 * std::numbers::pi * frequency / 48000;
    return a * 2 * std::sin(w / 2) / std::sqrt(1 - 2 * a * std::cos(w) + a * a);
}

TEST(PadCharacter, ToneCornersFollowTheSetting) {
    // Corners move geometrically: 1,732 is the square root of 150 * 20,000, and 245 that of 20 *
    // 3,000. The high-pass is compared with the formula and not with -3 dB, because at 48 kHz this
    // filter passes about 0.58 at a 3 kHz cut-off, not 0.71.
    EXPECT_NEAR(toneGain(-1, 150), std::sqrt(0.5), 0.01) << "low-pass -3 dB at 150 Hz";
    EXPECT_LT(toneGain(-1, 3000), 0.06f);
    EXPECT_NEAR(toneGain(-0.5f, 1732), std::sqrt(0.5), 0.02) << "about 1,732 Hz at -0.5";
    for (const double frequency : {100.0, 3000.0, 15000.0})
        EXPECT_NEAR(toneGain(1, frequency), highPassGain(3000, frequency), 0.01) << "high-pass at 3 kHz";
    EXPECT_NEAR(toneGain(0.5f, 245), highPassGain(245, 245), 0.01) << "about 245 Hz at 0.5";
    EXPECT_EQ(toneGain(-9, 150), toneGain(-1, 150)) << "clamped to -1";
}

TEST(PadCharacter, PanKeepsTheLouderSideAtUnity) {
    struct Case {
        float pan, left, right;
    };
    // The quieter side follows sqrt((1 - p) / (1 + p)) for a pan of size p: 0.5 gives sqrt(0.5 /
    // 1.5) = 0.57735. The louder side is never raised above 1, so panning cannot add clipping.
    for (const auto& c :
         {Case{-1, 1, 0}, Case{1, 0, 1}, Case{0.5f, 0.57735f, 1}, Case{-0.5f, 1, 0.57735f}, Case{3, 0, 1}}) {
        PcmBuffer buffer = stereo(std::vector<float>(4, 1.0f));
        bakeCharacter(buffer, 0, 0, 0, c.pan);
        EXPECT_NEAR(buffer.channels[0][3], c.left, 1e-5) << c.pan;
        EXPECT_NEAR(buffer.channels[1][3], c.right, 1e-5) << c.pan;
    }
    // A mono source is held once until it is panned: then it gets its two sides.
    PcmBuffer toned;
    toned.channels = {std::vector<float>(4, 1.0f)};
    bakeCharacter(toned, 0.5f, 0.5f, 0.5f, 0);
    EXPECT_EQ(toned.channelCount(), 1u);
    PcmBuffer mono;
    mono.channels = {std::vector<float>(4, 1.0f)};
    bakeCharacter(mono, 0, 0, 0, -1);
    ASSERT_EQ(mono.channelCount(), 2u);
    EXPECT_NEAR(mono.channels[0][3], 1.0f, 1e-5);
    EXPECT_NEAR(mono.channels[1][3], 0.0f, 1e-5);
}

TEST(PadCharacter, RunsCrushThenDriveThenToneThenPan) {
    PcmBuffer buffer = stereo(test::ramp(1000));
    const auto input = buffer.channels[0];
    // Crush has to quantise before drive bends the curve, so the output is not on the grid of
    // sixteenths. Run the other way round, it would be.
    bakeCharacter(buffer, 0, 1, 1, -1);
    const float k = 10;
    // 37 and 41 share no factor, so the probes fall at different places within the holds.
    for (std::size_t i = 0; i < 1000; i += 37) {
        const float crushed = std::round(input[i / 41 * 41] * 16) / 16;
        ASSERT_FLOAT_EQ(buffer.channels[0][i], 0.95f / std::tanh(k) * std::tanh(k * crushed)) << i;
    }
    EXPECT_EQ(buffer.channels[1], std::vector<float>(1000, 0.0f));
}

// Frequency of channel 0 by zero crossings over its middle half.
double frequencyOf(const PcmBuffer& buffer) {
    const auto& x = buffer.channels[0];
    // Two crossings make one period, and the frames are turned into seconds at 48 kHz: a 440 Hz
    // second has about 440 crossings in its middle 0.5 s, which gives 440 / 2 / 0.5. The outer
    // quarters are left out because the edges of a stretched sound may not be steady.
    const std::size_t from = x.size() / 4, to = 3 * x.size() / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / 2.0 / (double(to - from) / 48000);
}

// Returns the length of x when no sample reaches the level, so callers need no special value for
// silence.
std::size_t firstAbove(const std::vector<float>& x, float level) {
    std::size_t i = 0;
    while (i < x.size() && std::fabs(x[i]) < level)
        ++i;
    return i;
}

TEST(PadTimePitch, PitchAndSpeedChangeFrequencyAndLength) {
    struct Case {
        float pitch, speed;
        double frequency, frames;
    };
    // Pitch must leave the length alone and speed must leave the frequency alone. Speed 1.2 turns
    // 48,000 frames into 40,000, and three semitones raise 440 Hz to about 523 Hz.
    const Case cases[] = {
        {12, 1, 880, 48000},
        {0, 3, 440, 32000},    // speed is limited to 1.5
        {0, 0.1f, 440, 96000}, // and to 0.5
        {3, 1.2f, 440 * std::pow(2.0, 3 / 12.0), 40000},
        {1e30f, 1, 1760, 48000}, // pitch is limited to two octaves
    };
    const PcmBuffer input = stereo(test::sineWave(440, 48000, 48000));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " speed " << c.speed);
        const auto output = renderTimePitch(input, c.pitch, c.speed);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->sampleRate, 48000);
        ASSERT_EQ(output->channelCount(), 2u);
        EXPECT_NEAR(frequencyOf(*output), c.frequency, c.frequency * 0.01);
        EXPECT_NEAR(double(output->frameLength()), c.frames, c.frames * 0.01);
    }
}

TEST(PadTimePitch, KeepsTheStretchedLeadInAndCutsTheSilentTail) {
    std::vector<float> signal(12000, 0.0f); // 0.25 s of silence first
    const auto tone = test::sineWave(440, 48000, 24000);
    signal.insert(signal.end(), tone.begin(), tone.end());
    signal.resize(signal.size() + 24000, 0.0f); // and 0.5 s after
    const auto output = renderTimePitch(stereo(signal), 2, 1.5f);
    ASSERT_TRUE(output);
    EXPECT_NEAR(double(firstAbove(output->channels[0], 0.01f)), 8000, 200) << "lead-in 12,000 / 1.5";
    EXPECT_NEAR(double(output->frameLength()), 8000 + 16000, 1000) << "tail of 16,000 / 1.5 frames cut";
    // The cut has to end on a frame that can still be heard: its two sides together reach 0.0001.
    EXPECT_GE(std::fabs(output->channels[0].back()) + std::fabs(output->channels[1].back()), 0.0001f);
}

TEST(PadTimePitch, SilenceGivesNoBuffer) {
    EXPECT_FALSE(renderTimePitch(stereo(std::vector<float>(24000, 0.0f)), 2, 1));
    EXPECT_FALSE(renderTimePitch(PcmBuffer{}, 2, 1));

    QTemporaryDir dir;
    const std::vector<float> silence(24000, 0.0f);
    ASSERT_TRUE(test::writeAudioFile(dir.path() + "/s.wav", {silence, silence}, 48000));
    PadSettings settings;
    // A pitch is needed to make the stage run at all. Its empty result must then reach the caller
    // as no buffer, not as the untouched file.
    settings.pitch = 2;
    EXPECT_FALSE(buildPadBuffer(dir.path() + "/s.wav", settings));
}

TEST(PadTimePitch, VeryShortSoundsStillRender) {
    const auto output = renderTimePitch(stereo(test::sineWave(1000, 48000, 150)), 2, 1);
    ASSERT_TRUE(output);
    EXPECT_GE(output->frameLength(), 100u);
    EXPECT_LT(output->frameLength(), 4096u) << "the padding is trimmed off again";
}

TEST(PadTimePitch, TinySettingsSkipTheStage) {
    QTemporaryDir dir;
    const auto tone = test::sineWave(440, 48000, 4800);
    ASSERT_TRUE(test::writeAudioFile(dir.path() + "/t.wav", {tone, tone}, 48000));
    PadSettings settings;
    settings.pitch = 0.005f;
    settings.speed = 1.0005f;
    const auto buffer = buildPadBuffer(dir.path() + "/t.wav", settings);
    ASSERT_TRUE(buffer);
    // Exact equality shows that the stage was skipped, since rendering even a tiny change would
    // alter the samples.
    EXPECT_EQ(buffer->l, tone);
}

TEST(PadBaking, ManyPadsBakeInOrderAndRefusedPathsStayEmpty) {
    QTemporaryDir dir;
    std::vector<PadSource> sources;
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.path() + QString("/%1.wav").arg(i);
        // Length and level differ for each pad, so a result in the wrong place is noticed. Pad 0
        // is silent and still gets a buffer, because silence is refused only where the pitch and
        // speed stage runs.
        const std::vector<float> frames(100 + i, float(i) / 10);
        ASSERT_TRUE(test::writeAudioFile(path, {frames, frames}, 48000));
        PadSettings settings;
        settings.pan = i % 2 ? -1.0f : 0.0f;
        sources.push_back({i == 4 ? std::nullopt : std::optional(path), settings});
    }
    const auto buffers = buildPadBuffers(sources);
    ASSERT_EQ(buffers.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (i == 4) {
            EXPECT_FALSE(buffers[i]);
            continue;
        }
        ASSERT_TRUE(buffers[i]);
        EXPECT_EQ(buffers[i]->frames(), std::size_t(100 + i));
        EXPECT_EQ(buffers[i]->l[0], float(i) / 10);
        EXPECT_EQ(buffers[i]->r[0], i % 2 ? 0 : float(i) / 10);
    }

    // With the stop requested beforehand, even pads whose files are fine come back empty.
    std::stop_source stop;
    stop.request_stop();
    for (const auto& buffer : buildPadBuffers(sources, stop.get_token()))
        EXPECT_FALSE(buffer);
}

TEST(PadBaking, GainIsTheVolumeLimitedToZeroToFour) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float volume, gain;
    };
    // The gain has to be exact and finite. NaN compares false with both limits, so a plain clamp
    // would let it through; here it must become 0.
    const Case cases[] = {
        {1.7f, 1.7f}, {0, 0},     {4, 4},
        {4.5f, 4},    {3e38f, 4}, {-1, 0},
        {inf, 4},     {-inf, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        PadSettings settings;
        settings.volume = c.volume;
        const auto buffer = makePadBuffer(stereo({0.5f, 0.5f}), settings);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->gain, c.gain) << "volume " << c.volume;
    }
}

// Which thread logged each line, at what nice value: a load that fails logs from the thread that
// bakes it.
class BakingThreadsSeen {
public:
    struct Seen {
        std::thread::id thread;
        int nice;
    };
    BakingThreadsSeen() { previous_ = qInstallMessageHandler(&record); }
    ~BakingThreadsSeen() { qInstallMessageHandler(previous_); }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // Qt takes a plain function pointer as its handler, so this function and the state it fills
    // are static. The baking threads may log at the same moment, which is why the list needs the
    // lock. It is not emptied between objects, so exact counts hold for the first object in a
    // process.
    static void record(QtMsgType, const QMessageLogContext&, const QString&) {
        const int nice = ::getpriority(PRIO_PROCESS, 0); // on Linux: the calling thread's own
        std::lock_guard lock(mutex_);
        seen_.push_back({std::this_thread::get_id(), nice});
    }
    static inline std::mutex mutex_;
    static inline std::vector<Seen> seen_;
    QtMessageHandler previous_ = nullptr;
};

// A bake once ran on every core at normal priority, the calling thread included, and live audio
// lost its slots while a kit was rewritten.
TEST(PadBakingThreads, BakesRunAtTheLowestPriorityAndLeaveACoreFree) {
    QTemporaryDir dir;
    std::vector<PadSource> sources;
    // None of these files exists, so each source gives one failed load and one log line. Having 64
    // of them gives every worker a chance to show up.
    for (int i = 0; i < 64; ++i)
        sources.push_back({dir.path() + QString("/missing%1.wav").arg(i), PadSettings{}});
    // The test itself may have been started at a changed priority, so the value is compared with
    // this one and not with 0.
    const int niceBefore = ::getpriority(PRIO_PROCESS, 0);
    BakingThreadsSeen threads;
    buildPadBuffers(sources);

    const auto seen = threads.seen();
    ASSERT_EQ(seen.size(), sources.size()) << "one line for each missing file";
    std::set<std::thread::id> bakers;
    for (const auto& line : seen) {
        EXPECT_NE(line.thread, std::this_thread::get_id()) << "the calling thread only waits";
        EXPECT_EQ(line.nice, 19);
        bakers.insert(line.thread);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown. Testing for more than 1 first
    // keeps the unsigned subtraction from wrapping round: 8 cores allow 7 threads, 0 or 1 allow
    // one.
    EXPECT_LE(bakers.size(), cores > 1 ? cores - 1 : 1);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), niceBefore) << "the caller keeps its priority";
}

} // namespace
