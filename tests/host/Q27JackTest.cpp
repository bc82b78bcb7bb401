// `q27 --headless` under a JACK server of its own (the dummy backend on a private name): notes sent
// into its MIDI port come back as sound on out_L and out_R, from the start of the cycle that held them.
#include "tests/host/HostTestSupport.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>

namespace q27::test {
namespace {

constexpr jack_nframes_t kRate = 48000;
constexpr jack_nframes_t kPeriod = 256;

// A process this test started, stopped by its id when the test ends.
struct Started {
    QProcess process;
    ~Started() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

jack_client_t* openClient(const char* name, const QByteArray& server) {
    jack_status_t status{};
    return jack_client_open(name, JackOptions(JackNoStartServer | JackServerName | JackUseExactName), &status,
                            server.constData());
}

void silent(const char*) {}

// Plays note 36 every 96 cycles, at frame 100 of the cycle, and silences everything 48 cycles later.
// Its cycle count is the test's clock: it runs first in every cycle, the recorder last.
struct Sender {
    static constexpr int kCapacity = 64;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<std::int64_t> cycles{0};
    std::array<std::atomic<std::int64_t>, kCapacity> sentIn{}; // the cycle of each note
    std::atomic<int> sent{0};

    ~Sender() {
        if (client) jack_client_close(client);
    }

    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<Sender*>(arg);
        void* buffer = jack_port_get_buffer(self.port, frames);
        jack_midi_clear_buffer(buffer);
        const std::int64_t cycle = self.cycles.load();
        const int count = self.sent.load();
        if (cycle % 96 == 8 && count < kCapacity) {
            const jack_midi_data_t noteOn[] = {0x99, 36, 127};
            if (jack_midi_event_write(buffer, 100, noteOn, 3) == 0) {
                self.sentIn[static_cast<std::size_t>(count)].store(cycle);
                self.sent.store(count + 1);
            }
        } else if (cycle % 96 == 56) {
            const jack_midi_data_t allSoundOff[] = {0xB0, 120, 0};
            jack_midi_event_write(buffer, 0, allSoundOff, 3);
        }
        self.cycles.store(cycle + 1);
        return 0;
    }
};

// Keeps what arrives on its two inputs, each cycle at its place on the sender's cycle count.
struct Recorder {
    static constexpr std::size_t kCapacity = 30 * kRate;
    jack_client_t* client = nullptr;
    const Sender* sender = nullptr;
    jack_port_t* inputs[2] = {};
    std::vector<float> channels[2] = {std::vector<float>(kCapacity), std::vector<float>(kCapacity)};
    std::atomic<std::size_t> end{0};

    ~Recorder() {
        if (client) jack_client_close(client);
    }

    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<Recorder*>(arg);
        const std::int64_t cycle = self.sender->cycles.load() - 1; // the sender has run in this cycle
        if (cycle < 0 || frames != kPeriod) return 0;
        const auto at = static_cast<std::size_t>(cycle) * kPeriod;
        if (at + frames > kCapacity) return 0;
        for (int c = 0; c < 2; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self.inputs[c], frames));
            std::copy(in, in + frames, self.channels[c].begin() + static_cast<std::ptrdiff_t>(at));
        }
        self.end.store(at + frames);
        return 0;
    }

    std::optional<std::size_t> firstSound() const {
        const std::size_t until = end.load();
        for (std::size_t i = 0; i < until; ++i)
            if (std::abs(channels[0][i]) > 1e-4f) return i;
        return std::nullopt;
    }
};

TEST(Q27Jack, NotesSentToItsMidiPortSoundFromTheirCycle) {
    const QString jackd = QStandardPaths::findExecutable("jackd");
    if (jackd.isEmpty()) GTEST_SKIP() << "jackd is not installed";
    const QByteArray server = QStringLiteral("q27-test-%1").arg(QCoreApplication::applicationPid()).toUtf8();
    jack_set_error_function(silent);
    jack_set_info_function(silent);

    Started server_;
    server_.process.setProcessChannelMode(QProcess::MergedChannels);
    // Synchronous: every cycle waits for the whole graph, however loaded the machine.
    server_.process.start(jackd, {"--no-realtime", "--sync", "-n", server, "-d", "dummy", "-r",
                                  QString::number(kRate), "-p", QString::number(kPeriod)});
    jack_client_t* probe = nullptr;
    waitUntil([&] {
        probe = openClient("q27probe", server);
        return probe != nullptr || server_.process.state() == QProcess::NotRunning;
    });
    if (!probe) GTEST_SKIP() << "jackd could not start: " << server_.process.readAll().toStdString();
    jack_client_close(probe);

    Started q27;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("JACK_DEFAULT_SERVER", QString::fromUtf8(server));
    q27.process.setProcessEnvironment(environment);
    q27.process.start(QStringLiteral(Q27_BINARY), {"--headless"});

    auto sender = std::make_unique<Sender>();
    auto recorder = std::make_unique<Recorder>();
    sender->client = openClient("q27send", server);
    recorder->client = openClient("q27rec", server);
    recorder->sender = sender.get();
    ASSERT_TRUE(sender->client && recorder->client);
    sender->port = jack_port_register(sender->client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    recorder->inputs[0] =
        jack_port_register(recorder->client, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    recorder->inputs[1] =
        jack_port_register(recorder->client, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(sender->client, &Sender::process, sender.get());
    jack_set_process_callback(recorder->client, &Recorder::process, recorder.get());

    ASSERT_EQ(jack_activate(sender->client), 0);
    ASSERT_EQ(jack_activate(recorder->client), 0);
    // q27's ports accept connections once its client is active.
    const auto connect = [&](const char* from, const char* to) {
        const int result = jack_connect(recorder->client, from, to);
        return result == 0 || result == EEXIST;
    };
    ASSERT_TRUE(waitUntil([&] { return connect("q27send:out", "q27:midi_in"); }))
        << q27.process.readAllStandardError().toStdString();
    ASSERT_TRUE(connect("q27:out_L", "q27rec:in_L"));
    ASSERT_TRUE(connect("q27:out_R", "q27rec:in_R"));

    // The kit loads while the notes come, so the first notes may find no sound yet.
    ASSERT_TRUE(waitUntil([&] { return recorder->firstSound().has_value(); })) << "no sound came back";
    ASSERT_TRUE(waitUntil([&] { return recorder->end.load() > *recorder->firstSound() + kRate / 10; }));
    jack_deactivate(sender->client);
    jack_deactivate(recorder->client);

    const std::size_t onset = *recorder->firstSound();
    std::optional<std::size_t> noteCycle; // the last note sent before the sound, on the recorder's clock
    for (int i = 0; i < sender->sent.load(); ++i) {
        const auto at =
            static_cast<std::size_t>(sender->sentIn[static_cast<std::size_t>(i)].load()) * kPeriod;
        if (at <= onset) noteCycle = at;
    }
    ASSERT_TRUE(noteCycle.has_value());
    // MIDI acts from the start of the cycle that holds it, not at its frame offset of 100.
    EXPECT_GE(onset, *noteCycle);
    EXPECT_LT(onset, *noteCycle + 16);
    EXPECT_EQ(
        firstSound(recorder->channels[1], *noteCycle > kPeriod ? *noteCycle - kPeriod : 0, 1e-4f).value_or(0),
        onset);
    EXPECT_GT(peak(recorder->channels[0], onset, onset + kRate / 10), 0.05f);

    // SIGTERM: the program shuts down cleanly.
    q27.process.terminate();
    ASSERT_TRUE(q27.process.waitForFinished(10000));
    EXPECT_EQ(q27.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(q27.process.exitCode(), 0) << q27.process.readAllStandardError().toStdString();
}

} // namespace
} // namespace q27::test
