// The bundle as other programs see it: the LV2 validator over its Turtle files, the shared object's
// exports and libraries, and jalv playing it under a private JACK server.
#include "tests/support/JackServer.h"
#include "tests/support/Wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

const QString kBundle = QStringLiteral(Q27_LV2_BUNDLE);

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(Lv2BundleFiles, PassTheValidator) {
    const ToolRun run = runTool("lv2_validate", {kBundle + "manifest.ttl", kBundle + "q27.ttl", kBundle + "presets.ttl"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Found 0 errors")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("error", Qt::CaseInsensitive)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("warning", Qt::CaseInsensitive)) << run.err.toStdString();
}

// Only the LV2 entries are exported; the object stays loaded once loaded and does not need JACK.
TEST(Lv2BundleFiles, TheObjectExportsTheEntriesOnlyAndNeedsNoJack) {
    const QString object = kBundle + "q27.so";
    const ToolRun symbols = runTool("nm", {"-D", "--defined-only", object});
    ASSERT_EQ(symbols.exitCode, 0) << symbols.err.toStdString();
    QStringList exported;
    for (const QString& line : symbols.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() == 3 && fields[1] != "A") exported << fields[2]; // versions are absolute symbols
    }
    exported.sort();
    EXPECT_TRUE(exported == QStringList{"lv2_descriptor"} ||
                exported == (QStringList{"lv2_descriptor", "lv2ui_descriptor"}))
        << exported.join(' ').toStdString();

    const ToolRun dynamic = runTool("readelf", {"-d", "-W", object});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err.toStdString();
    EXPECT_FALSE(dynamic.out.contains("libjack")) << dynamic.out.toStdString();
    EXPECT_TRUE(dynamic.out.contains(QRegularExpression("FLAGS_1.*NODELETE"))) << dynamic.out.toStdString();
}

constexpr jack_nframes_t kRate = 48000;
constexpr jack_nframes_t kPeriod = 256;

// One client that plays into jalv's MIDI input and records its outputs. The two form a loop, which
// JACK closes with one period's delay: what the client hears comes one period after what it sent.
struct Probe {
    static constexpr std::size_t kCapacity = 40 * kRate;
    jack_client_t* client = nullptr;
    jack_port_t* midi = nullptr;
    jack_port_t* inputs[2] = {};
    std::vector<float> recorded[2] = {std::vector<float>(kCapacity), std::vector<float>(kCapacity)};
    std::atomic<std::size_t> frames{0}; // recorded so far, and the probe's clock
    std::atomic<std::int64_t> cycles{0};
    // Until armed: a note every 96 cycles (to hear when the kit is there), silenced 48 cycles later.
    // Armed at cycle A: all sound off at A - 50, note 36 at frame 37 of cycle A, all sound off again at
    // A + 40, note 40 at frame 200 of A + 48.
    std::atomic<std::int64_t> armedAt{-1};
    std::atomic<std::int64_t> sentAt[2] = {-1, -1}; // probe frame of each armed note's cycle

    ~Probe() {
        if (client) jack_client_close(client);
    }

    static int process(jack_nframes_t count, void* arg) {
        auto& self = *static_cast<Probe*>(arg);
        const std::int64_t cycle = self.cycles.load();
        const std::size_t at = self.frames.load();
        void* out = jack_port_get_buffer(self.midi, count);
        jack_midi_clear_buffer(out);
        const auto write = [&](jack_nframes_t frame, std::initializer_list<jack_midi_data_t> bytes) {
            const std::vector<jack_midi_data_t> message(bytes);
            return jack_midi_event_write(out, frame, message.data(), message.size()) == 0;
        };
        const std::int64_t armed = self.armedAt.load();
        if (armed < 0) {
            if (cycle % 96 == 8) write(0, {0x90, 36, 127});
            if (cycle % 96 == 56) write(0, {0xB0, 120, 0});
        } else if (cycle == armed - 50) {
            write(0, {0xB0, 120, 0});
        } else if (cycle == armed) {
            if (write(37, {0x90, 36, 127})) self.sentAt[0].store(static_cast<std::int64_t>(at));
        } else if (cycle == armed + 40) {
            write(0, {0xB0, 120, 0});
        } else if (cycle == armed + 48) {
            if (write(200, {0x90, 40, 127})) self.sentAt[1].store(static_cast<std::int64_t>(at));
        }
        if (at + count <= kCapacity) {
            for (int c = 0; c < 2; ++c) {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(self.inputs[c], count));
                std::copy(in, in + count, self.recorded[c].begin() + static_cast<std::ptrdiff_t>(at));
            }
            self.frames.store(at + count);
        }
        self.cycles.store(cycle + 1);
        return 0;
    }

    std::optional<std::size_t> firstSound(int channel, std::size_t from) const {
        const std::size_t until = frames.load();
        for (std::size_t i = from; i < until; ++i)
            if (recorded[channel][i] != 0.0f) return i;
        return std::nullopt;
    }
};

// Where a stock kit file's sound starts: its first sample that is not zero.
std::size_t leadOf(const QString& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.toLocal8Bit().constData(), SFM_READ, &info);
    if (!sound) return 0;
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f) return i / static_cast<std::size_t>(info.channels);
    return 0;
}

// jalv runs the plug-in as a JACK client: two notes from another client sound one period after the
// cycle that carried them, each from its own frame of that cycle.
TEST(Lv2InJalv, TwoMidiNotesSoundOnePeriodLaterOnTheirFrames) {
    DummyJackServer server;
    if (const QString failure = startDummyJackServer(server, kRate, kPeriod); !failure.isEmpty())
        GTEST_SKIP() << failure.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    StartedProcess jalv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("JACK_DEFAULT_SERVER", QString::fromUtf8(server.name));
    // A folder holding only this bundle: the build folder holds much else that is no bundle.
    ASSERT_TRUE(QFile::link(QDir(kBundle).absolutePath(), home.filePath("q27.lv2")));
    environment.insert("LV2_PATH", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.remove("Q27_RESOURCES_DIR");
    environment.remove("DISPLAY");
    if (const QString preload = QStringLiteral(Q27_FOREIGN_HOST_PRELOAD); !preload.isEmpty()) {
        environment.insert("LD_PRELOAD", preload); // the bundle is built with sanitizers; jalv is not
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    }
    jalv.process.setProcessEnvironment(environment);
    jalv.process.start("jalv", {"-x", "-n", "q27lv2", QStringLiteral(Q27_LV2_URI)});

    Probe probe;
    probe.client = server.openClient("lv2probe");
    ASSERT_NE(probe.client, nullptr);
    probe.midi = jack_port_register(probe.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    probe.inputs[0] = jack_port_register(probe.client, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    probe.inputs[1] = jack_port_register(probe.client, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(probe.client, &Probe::process, &probe);
    ASSERT_EQ(jack_activate(probe.client), 0);
    const auto connect = [&](const char* from, const char* to) {
        const int result = jack_connect(probe.client, from, to);
        return result == 0 || result == EEXIST;
    };
    ASSERT_TRUE(waitUntil([&] { return connect("lv2probe:midi_out", "q27lv2:control"); }, 60s))
        << jalv.process.readAllStandardError().toStdString();
    ASSERT_TRUE(connect("q27lv2:out_L", "lv2probe:in_L"));
    ASSERT_TRUE(connect("q27lv2:out_R", "lv2probe:in_R"));

    // The kit loads while the first notes come.
    ASSERT_TRUE(waitUntil([&] { return probe.firstSound(0, 0).has_value(); }, 30s)) << "no sound came back";
    probe.armedAt.store(probe.cycles.load() + 100);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::int64_t second = probe.sentAt[1].load();
            return second >= 0 && probe.frames.load() > static_cast<std::size_t>(second) + kRate / 2;
        },
        30s));

    const QString kit = kBundle + "resources/StockKits/Kit 1 - DIRIVO/";
    const std::size_t leads[2] = {leadOf(kit + "01_Kick.wav"), leadOf(kit + "05_Kick_Boom.wav")};
    const std::size_t offsets[2] = {37, 200};
    for (int note = 0; note < 2; ++note) {
        SCOPED_TRACE(note);
        const auto sent = static_cast<std::size_t>(probe.sentAt[note].load());
        const std::size_t expected = sent + kPeriod + offsets[note] + leads[note];
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(probe.firstSound(channel, sent), expected);
    }
    EXPECT_EQ(jalv.process.state(), QProcess::Running) << jalv.process.readAllStandardError().toStdString();
}

} // namespace
} // namespace q27::test
