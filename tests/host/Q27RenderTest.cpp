// `q27 render` end to end: generated kits and MIDI files in, a WAV file out, read back and measured.
#include "Q27AU/engine/Q27AUShared.h"
#include "bench/job/RenderJob.h"
#include "platform/Paths.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <functional>

namespace q27::test {
namespace {

// At 120 BPM (the format's default tempo) and 48 kHz, one tick is one frame.
constexpr int kFrameTicks = 24000;
constexpr int kRate = 48000;

std::vector<float> constant(std::size_t frames, float value) {
    return std::vector<float>(frames, value);
}

class Q27Render : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // A kit folder whose files land on the pads in order: file 1 on the bottom-left pad.
    QString kitFolder(const std::vector<std::vector<float>>& files) {
        const QString folder = path(QStringLiteral("kit%1").arg(++kits));
        QDir().mkpath(folder);
        for (std::size_t k = 0; k < files.size(); ++k)
            EXPECT_TRUE(writeAudioFile(folder + QStringLiteral("/%1 pad.wav").arg(k + 1, 2, 10, QChar('0')),
                                       {files[k]}, kRate));
        return folder;
    }

    // Renders the MIDI file with the arguments and reads the result back.
    StereoAudio render(const MidiFileBuilder& midi, QStringList arguments,
                       const QProcessEnvironment& env = {}) {
        const QString midiPath = path(QStringLiteral("notes%1.mid").arg(++renders));
        EXPECT_TRUE(midi.write(midiPath));
        const QString out = path(QStringLiteral("out%1.wav").arg(renders));
        const ProgramRun run = runQ27(QStringList{"render", out, "--midi", midiPath} + arguments, env);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const std::optional<StereoAudio> audio = readAudioFile(out);
        EXPECT_TRUE(audio.has_value());
        return audio.value_or(StereoAudio{});
    }

    QTemporaryDir dir;
    int kits = 0;
    int renders = 0;
};

// The unit takes MIDI at the start of a render call, so the renderer starts a call at each note:
// every note sounds from its own frame, whatever the block size.
TEST_F(Q27Render, EachNoteSoundsFromItsOwnFrameWhateverTheBlock) {
    const QString kit = kitFolder({constant(kRate, 0.5f)});
    struct Case {
        int block;
        std::function<MidiFileBuilder()> midi;
        std::size_t onset;
    };
    const auto noteAt = [](std::int64_t frame) {
        return [frame] { return MidiFileBuilder(kFrameTicks).noteOn(frame, 36).end(frame + 4800); };
    };
    // Half a beat at 120 BPM (12000 frames), then a beat at 60 BPM (48000 frames): frame 60000.
    const auto throughTempoMap = [] {
        return MidiFileBuilder(kFrameTicks / 2)
            .tempo(0, 500'000)
            .tempo(6000, 1'000'000)
            .end(6000)
            .track()
            .noteOn(18000, 36)
            .end(19000);
    };
    const std::vector<Case> cases{
        {64, noteAt(1000), 1000},      {64, noteAt(1024), 1024},     {64, noteAt(1087), 1087},
        {256, noteAt(1000), 1000},     {256, noteAt(1024), 1024},    {256, noteAt(1279), 1279},
        {4096, noteAt(1), 1},          {4096, noteAt(4095), 4095},   {1, noteAt(7), 7},
        {256, throughTempoMap, 60000}, {64, throughTempoMap, 60000}, {4096, throughTempoMap, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", onset " << c.onset);
        const StereoAudio audio =
            render(c.midi(), {"--kit-folder", kit, "--block", QString::number(c.block)});
        ASSERT_GT(audio.left.size(), c.onset);
        EXPECT_EQ(firstSound(audio.left), c.onset);
        EXPECT_EQ(firstSound(audio.right), c.onset);
        EXPECT_FLOAT_EQ(audio.left[c.onset], 0.5f);
    }
}

// What the kernel makes of the job: each file at gain 1 from its note's frame, scaled by velocity /
// 127, until its last frame or the next note of the same pad; the voices summed in pad order.
std::vector<float> mixOf(const bench::RenderJob& job, std::size_t frames) {
    std::vector<float> out(frames, 0.0f);
    for (int pad = 0; pad < 16; ++pad) {
        const int file = 4 * (3 - pad / 4) + pad % 4; // files fill the pads from the bottom-left
        const auto& samples = job.samples[static_cast<std::size_t>(file)];
        std::vector<const bench::RenderJob::Note*> notes;
        for (const auto& note : job.notes)
            if (note.file == file) notes.push_back(&note);
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const auto start = static_cast<std::size_t>(notes[n]->frame);
            const float amplitude = 1.0f * (static_cast<float>(notes[n]->velocity) / 127.0f);
            // A voice ends on reaching its last frame, which it never plays.
            std::size_t end = std::min(start + samples.size() - 1, frames);
            if (n + 1 < notes.size()) end = std::min(end, static_cast<std::size_t>(notes[n + 1]->frame));
            for (std::size_t f = start; f < end; ++f)
                out[f] += static_cast<float>(samples[f - start]) / 32768.0f * amplitude;
        }
    }
    return out;
}

// The minute job the benchmarks render, at the smallest block, a host's usual one and the largest (the
// default): to the bit the mix of its files at its notes' frames and velocities, so every note starts on
// its own frame.
TEST_F(Q27Render, TheMinuteJobIsTheExactMixOfItsNotesWhateverTheBlock) {
    const bench::RenderJob job = bench::RenderJob::make();
    ASSERT_EQ(job.notes.size(), std::size_t{bench::RenderJob::kNotes});
    const std::filesystem::path folder = QFile::encodeName(path("job")).toStdString();
    ASSERT_TRUE(job.write(folder));
    const std::vector<float> expected = mixOf(job, static_cast<std::size_t>(job.endFrame + 4 * kRate));

    for (const int block : {64, 256, 4096}) {
        SCOPED_TRACE(block);
        const QString out = path(QStringLiteral("job%1.wav").arg(block));
        const ProgramRun run =
            runQ27({"render", out, "--midi", QFile::decodeName(bench::RenderJob::midiFile(folder).c_str()),
                    "--kit-folder", QFile::decodeName(bench::RenderJob::kitFolder(folder).c_str()), "--block",
                    QString::number(block)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const std::optional<StereoAudio> audio = readAudioFile(out);
        ASSERT_TRUE(audio.has_value());
        ASSERT_EQ(audio->left.size(), expected.size());
        const auto differs = std::mismatch(expected.begin(), expected.end(), audio->left.begin());
        EXPECT_EQ(differs.first, expected.end())
            << "first difference at frame " << differs.first - expected.begin() << ": " << *differs.first
            << " expected, " << *differs.second << " rendered";
        EXPECT_TRUE(audio->right == audio->left);
    }
}

TEST_F(Q27Render, NotesPlayThePadsFromTheBottomLeftUp) {
    std::vector<std::vector<float>> files;
    for (int k = 0; k < 16; ++k)
        files.push_back(constant(480, static_cast<float>(k + 1) / 64));
    const QString kit = kitFolder(files);

    const std::vector<std::pair<int, int>> noteToFile{{36, 0},  {39, 3}, {40, 4}, {47, 11},
                                                      {51, 15}, {52, 0}, {35, 15}};
    MidiFileBuilder midi(kFrameTicks);
    for (std::size_t i = 0; i < noteToFile.size(); ++i)
        midi.noteOn(static_cast<std::int64_t>(i) * 4800, noteToFile[i].first);
    const StereoAudio audio = render(midi, {"--kit-folder", kit, "--seconds", "1"});
    for (std::size_t i = 0; i < noteToFile.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << noteToFile[i].first);
        EXPECT_FLOAT_EQ(audio.left.at(i * 4800 + 100), static_cast<float>(noteToFile[i].second + 1) / 64);
    }
}

// Every message reaches the unit, however many share a frame: here each pad is struck twice at one
// frame, and the second, softer strike is the one that sounds.
TEST_F(Q27Render, ManyMessagesOnOneFrameAllArrive) {
    std::vector<std::vector<float>> files;
    for (int k = 0; k < 16; ++k)
        files.push_back(constant(4800, static_cast<float>(k + 1) / 64));
    const QString kit = kitFolder(files);
    MidiFileBuilder midi(kFrameTicks);
    for (int note = 36; note < 68; ++note) // 52-67 strike the same pads again
        midi.noteOn(1000, note, note < 52 ? 127 : 64);
    const StereoAudio audio = render(midi, {"--kit-folder", kit, "--seconds", "0.1"});
    EXPECT_EQ(firstSound(audio.left), 1000u);
    EXPECT_NEAR(audio.left.at(2000), 136.0 / 64 * 64 / 127, 1e-5);
}

TEST_F(Q27Render, VelocityScalesTheLevel) {
    const QString kit = kitFolder({constant(2400, 0.5f)});
    const std::vector<int> velocities{127, 100, 64, 1};
    MidiFileBuilder midi(kFrameTicks);
    for (std::size_t i = 0; i < velocities.size(); ++i)
        midi.noteOn(static_cast<std::int64_t>(i) * 4800, 36, velocities[i]);
    const StereoAudio audio = render(midi, {"--kit-folder", kit, "--seconds", "1"});
    for (std::size_t i = 0; i < velocities.size(); ++i)
        EXPECT_NEAR(audio.left.at(i * 4800 + 1000), 0.5 * velocities[i] / 127, 1e-6) << velocities[i];
}

// Controller 123 (all notes off) fades every voice within 4 ms of its frame; 121 does nothing.
TEST_F(Q27Render, AllNotesOffFadesEverything) {
    const QString kit = kitFolder({constant(2 * kRate, 0.25f), constant(2 * kRate, 0.25f)});
    const auto midi = MidiFileBuilder(kFrameTicks)
                          .noteOn(0, 36)
                          .noteOn(0, 37)
                          .controller(10000, 121, 0)
                          .controller(20000, 123, 0, 3)
                          .end(24000);
    const StereoAudio audio = render(midi, {"--kit-folder", kit});
    EXPECT_FLOAT_EQ(audio.left.at(19999), 0.5f);
    const auto last = lastSound(audio.left);
    ASSERT_TRUE(last.has_value());
    EXPECT_GE(*last, 20000u);
    EXPECT_LE(*last, 20000u + kRate * 4 / 1000);
}

// The unit's tail follows the MIDI file's end; --seconds sets the whole length instead.
TEST_F(Q27Render, TheTailIsRendered) {
    const QString kit = kitFolder({sineWave(500, kRate, 3 * kRate)});
    const auto midi = MidiFileBuilder(kFrameTicks).noteOn(12000, 36).end(24000);

    const StereoAudio withTail = render(midi, {"--kit-folder", kit});
    EXPECT_EQ(withTail.left.size(), 24000u + 4 * kRate);
    EXPECT_GT(peak(withTail.left, 24000 + kRate, 24000 + kRate + 960), 0.4f); // a second into the tail

    const StereoAudio cut = render(midi, {"--kit-folder", kit, "--seconds", "0.75"});
    EXPECT_EQ(cut.left.size(), 36000u);
}

TEST_F(Q27Render, OtherRenderRatesKeepThePitch) {
    const QString kit = kitFolder({sineWave(1000, kRate, 2 * kRate)});
    for (const int rate : {44100, 96000}) {
        SCOPED_TRACE(rate);
        const auto midi = MidiFileBuilder(kFrameTicks).noteOn(0, 36).end(kRate);
        const StereoAudio audio = render(midi, {"--kit-folder", kit, "--rate", QString::number(rate)});
        EXPECT_EQ(audio.sampleRate, rate);
        EXPECT_EQ(audio.left.size(), static_cast<std::size_t>(5 * rate)); // one second and the tail
        EXPECT_NEAR(frequency(audio.left, rate, rate / 10, rate), 1000, 1);
    }
}

// A gate pad is the companion app's setting: it reaches the unit through kit.json.
TEST_F(Q27Render, AGatePadStopsWithin4MsOfItsNoteOff) {
    const QString groups = path("groups");
    const QString kitDir = groups + "/" + paths::appGroupId() + "/AUKit";
    QDir().mkpath(kitDir + "/samples");
    ASSERT_TRUE(writeAudioFile(kitDir + "/samples/tone.wav", {constant(kRate, 0.5f)}, kRate));
    Q27AUShared::Pad gate;
    gate.pad = 12;
    gate.file = "tone.wav";
    gate.gate = true;
    Q27AUShared::Pad oneShot = gate;
    oneShot.pad = 13;
    oneShot.gate = false;
    Q27AUShared::Kit kit;
    kit.name = "GATES";
    kit.revision = 1;
    kit.pads = {gate, oneShot};
    ASSERT_NO_FATAL_FAILURE(writeCompanionKit(kitDir, kit));
    QProcessEnvironment environment;
    environment.insert("Q27_APP_GROUPS_DIR", groups);

    const std::size_t release = 20000;
    const StereoAudio gated =
        render(MidiFileBuilder(kFrameTicks).noteOn(0, 36).noteOff(release, 36).end(24000), {}, environment);
    EXPECT_GT(std::abs(gated.left.at(release - 1)), 0.1f);
    const auto last = lastSound(gated.left);
    ASSERT_TRUE(last.has_value());
    EXPECT_GE(*last, release);
    EXPECT_LE(*last, release + kRate * 4 / 1000);

    const StereoAudio played =
        render(MidiFileBuilder(kFrameTicks).noteOn(0, 37).noteOff(20000, 37).end(24000), {}, environment);
    EXPECT_GT(peak(played.left, 30000, 40000), 0.1f); // a one-shot ignores its note-off
}

// The chunks of a RIFF file, in order.
QStringList riffChunks(const QByteArray& file) {
    QStringList chunks;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        chunks << QString::fromLatin1(file.mid(at, 4));
        const auto size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return chunks;
}

// Nothing in the file depends on when it was made: no PEAK chunk with its time stamp. A float file's
// `fmt ` chunk has the 18 bytes of a format other than PCM, and a `fact` chunk follows it.
TEST_F(Q27Render, TheSameRenderGivesTheSameBytes) {
    const QString kit = kitFolder({sineWave(500, kRate, kRate / 2)});
    const auto midi = MidiFileBuilder(kFrameTicks).noteOn(100, 36).noteOn(30000, 36, 64).end(48000);
    const QString midiPath = path("same.mid");
    ASSERT_TRUE(midi.write(midiPath));
    QByteArray files[2];
    for (int i = 0; i < 2; ++i) {
        const QString out = path(QStringLiteral("same%1.wav").arg(i));
        ASSERT_EQ(runQ27({"render", out, "--midi", midiPath, "--kit-folder", kit}).exitCode, 0);
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files[i] = file.readAll();
    }
    EXPECT_TRUE(files[0] == files[1]);
    ASSERT_TRUE(files[0].startsWith("RIFF"));
    EXPECT_EQ(riffChunks(files[0]), (QStringList{"fmt ", "fact", "data"}));
    EXPECT_EQ(qFromLittleEndian<quint32>(files[0].constData() + 16), 18u) << "the fmt chunk's size";
    EXPECT_EQ(qFromLittleEndian<quint16>(files[0].constData() + 36), 0u) << "its cbSize";
}

// The unit's routine lines (kit choices, allocation) are info, which shows only when Qt's logging
// rules ask for it; without them a render says nothing (see render()).
TEST_F(Q27Render, InfoLinesShowWhenTheLoggingRulesAskForThem) {
    QProcessEnvironment rules;
    rules.insert("QT_LOGGING_RULES", Q27_PRODUCT_ID ".kit.info=true");
    const QString kit = kitFolder({constant(4800, 0.5f)});
    ASSERT_TRUE(MidiFileBuilder(kFrameTicks).noteOn(0, 36).end(4800).write(path("rules.mid")));
    const ProgramRun run =
        runQ27({"render", path("rules.wav"), "--midi", path("rules.mid"), "--kit-folder", kit}, rules);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(Q27_PRODUCT_ID ".kit: allocate: ")) << run.err.toStdString();
}

// No options: the demo groove on stock kit 1, in float; pcm16 on request.
TEST_F(Q27Render, TheDemoGrooveByDefault) {
    const QString out = path("groove.wav");
    const ProgramRun run = runQ27({"render", out, "--format", "pcm16"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const std::optional<StereoAudio> audio = readAudioFile(out);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(audio->left.size(), static_cast<std::size_t>(12 * kRate)); // four bars at 120 BPM and the tail
    for (int second = 0; second < 8; ++second)
        EXPECT_GT(peak(audio->left, second * kRate, (second + 1) * kRate), 0.05f) << second;
    EXPECT_LT(firstSound(audio->left), 64u); // the first kick, at the start
}

} // namespace
} // namespace q27::test
