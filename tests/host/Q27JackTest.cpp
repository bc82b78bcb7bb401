// `q27 --headless` under a JACK server of its own (the dummy backend on a private name): notes sent
// into its MIDI port come back as sound on out_L and out_R, from their own frame inside the cycle that
// held them, also after the server's buffer size changed while it ran. `q27` with its window outlives
// a server that stops, and plays through it again each time it is back. A server that hangs never
// holds q27 up: one signal ends it, and a server that fails is named for what it did.
#include "tests/host/HostTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace q27::test {
namespace {

using namespace std::chrono_literals;

constexpr jack_nframes_t kRate = 48000;
constexpr jack_nframes_t kPeriod = 256;
constexpr jack_nframes_t kNoteFrame = 100; // in the middle of the cycle

// Plays note 36 every 96 cycles, at frame kNoteFrame of the cycle, and silences everything 48 cycles
// later.
// Its count of cycles and frames is the test's clock: it runs first in every cycle, the recorder last.
struct Sender {
    static constexpr int kCapacity = 64;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<std::int64_t> cycles{0};
    std::atomic<std::int64_t> frames{0}; // before the coming cycle
    struct Sent {
        std::atomic<std::int64_t> at{0};      // the first frame of the note's cycle
        std::atomic<jack_nframes_t> cycle{0}; // that cycle's length
    };
    std::array<Sent, kCapacity> sent{};
    std::atomic<int> count{0};

    ~Sender() {
        if (client) jack_client_close(client);
    }

    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<Sender*>(arg);
        void* buffer = jack_port_get_buffer(self.port, frames);
        jack_midi_clear_buffer(buffer);
        const std::int64_t cycle = self.cycles.load();
        const int count = self.count.load();
        if (cycle % 96 == 8 && count < kCapacity) {
            const jack_midi_data_t noteOn[] = {0x99, 36, 127};
            if (jack_midi_event_write(buffer, kNoteFrame, noteOn, 3) == 0) {
                self.sent[static_cast<std::size_t>(count)].at.store(self.frames.load());
                self.sent[static_cast<std::size_t>(count)].cycle.store(frames);
                self.count.store(count + 1);
            }
        } else if (cycle % 96 == 56) {
            const jack_midi_data_t allSoundOff[] = {0xB0, 120, 0};
            jack_midi_event_write(buffer, 0, allSoundOff, 3);
        }
        self.frames.store(self.frames.load() + frames);
        self.cycles.store(cycle + 1);
        return 0;
    }
};

// Keeps what arrives on its two inputs, each cycle at its place on the sender's clock.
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
        const std::int64_t at = self.sender->frames.load() - frames; // the sender has run in this cycle
        if (at < 0 || self.sender->cycles.load() == 0) return 0;
        const auto start = static_cast<std::size_t>(at);
        if (start + frames > kCapacity) return 0;
        for (int c = 0; c < 2; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self.inputs[c], frames));
            std::copy(in, in + frames, self.channels[c].begin() + static_cast<std::ptrdiff_t>(start));
        }
        self.end.store(start + frames);
        return 0;
    }

    std::optional<std::size_t> firstSound(std::size_t from = 0) const {
        const std::size_t until = end.load();
        for (std::size_t i = from; i < until; ++i)
            if (std::abs(channels[0][i]) > 1e-4f) return i;
        return std::nullopt;
    }
};

// q27's environment: the server of that name, and the offscreen platform for the window.
QProcessEnvironment onServer(const QByteArray& name) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("JACK_DEFAULT_SERVER", QString::fromUtf8(name));
    environment.insert("QT_QPA_PLATFORM", "offscreen"); // for the window
    return environment;
}

// A private JACK server with q27 --headless, a sender into its MIDI input and a recorder of its
// outputs, connected and running.
class Q27Jack : public ::testing::Test {
protected:
    virtual QStringList arguments() const { return {"--headless"}; }

    void SetUp() override {
        if (const QString failure = startDummyJackServer(server, kRate, kPeriod); !failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();

        QProcessEnvironment environment = onServer(server.name);
        // The unit's info lines, whose allocations a test counts, are off unless asked for.
        environment.insert("QT_LOGGING_RULES", Q27_PRODUCT_ID ".kit.info=true");
        q27.process.setProcessEnvironment(environment);
        q27.process.start(QStringLiteral(Q27_BINARY), arguments());
        // Running from here on, also for a test that looks at it before the event loop ran.
        ASSERT_TRUE(q27.process.waitForStarted(60000)) << q27.process.errorString().toStdString();
        ASSERT_NO_FATAL_FAILURE(listen());
    }

    // A new sender and recorder on the server, connected to q27 once its ports are there, until a
    // note comes back as sound.
    void listen() {
        sender = std::make_unique<Sender>();
        recorder = std::make_unique<Recorder>();
        sender->client = server.openClient("q27send");
        recorder->client = server.openClient("q27rec");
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
        // q27's ports accept connections once its client is active. A q27 that joins a server again
        // looks for it every few seconds, and each look (libjack's client open) can take many seconds
        // on a machine busy with the rest of the suite: the bound only catches a q27 that never joins.
        const auto connect = [&](const char* from, const char* to) {
            const int result = jack_connect(recorder->client, from, to);
            return result == 0 || result == EEXIST;
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                return connect("q27send:out", "q27:midi_in") || q27.process.state() == QProcess::NotRunning;
            },
            120s));
        ASSERT_NE(q27.process.state(), QProcess::NotRunning)
            << q27.process.readAllStandardError().toStdString();
        ASSERT_TRUE(connect("q27send:out", "q27:midi_in"))
            << q27.process.readAllStandardError().toStdString();
        ASSERT_TRUE(connect("q27:out_L", "q27rec:in_L"));
        ASSERT_TRUE(connect("q27:out_R", "q27rec:in_R"));

        // The kit loads while the notes come, so the first notes may find no sound yet.
        ASSERT_TRUE(waitUntil([&] { return recorder->firstSound().has_value(); }, 20s))
            << "no sound came back";
        ASSERT_TRUE(
            waitUntil([&] { return recorder->end.load() > *recorder->firstSound() + kRate / 10; }, 60s));
    }

    // The last note sent at or before `frame`: where its cycle starts.
    std::optional<std::size_t> noteCycleBefore(std::size_t frame) const {
        std::optional<std::size_t> at;
        for (int i = 0; i < sender->count.load(); ++i) {
            const auto start = static_cast<std::size_t>(sender->sent[static_cast<std::size_t>(i)].at.load());
            if (start <= frame) at = start;
        }
        return at;
    }

    // The note sounds from its own frame of the cycle that holds it, on both sides: its sample (the
    // stock kit's first, played at its own rate) rises above the threshold as many frames later as in
    // its file.
    void expectSoundFromTheNoteFrame(std::size_t onset) const {
        const std::optional<StereoAudio> kick =
            readAudioFile(QStringLiteral(Q27_BUILD_RESOURCES "/StockKits/Kit 1 - DIRIVO/01_Kick.wav"));
        ASSERT_TRUE(kick.has_value());
        const std::optional<std::size_t> lead = test::firstSound(kick->left, 0, 1e-4f);
        ASSERT_TRUE(lead.has_value());
        const std::optional<std::size_t> noteCycle = noteCycleBefore(onset);
        ASSERT_TRUE(noteCycle.has_value());
        EXPECT_EQ(onset, *noteCycle + kNoteFrame + *lead);
        EXPECT_EQ(
            test::firstSound(recorder->channels[1], *noteCycle > kPeriod ? *noteCycle - kPeriod : 0, 1e-4f)
                .value_or(0),
            onset);
        EXPECT_GT(peak(recorder->channels[0], onset, onset + kRate / 10), 0.05f);
    }

    // What q27 has written to stderr since the last look.
    QString stderrSoFar() {
        err += QString::fromLocal8Bit(q27.process.readAllStandardError());
        return err;
    }

    // SIGTERM: the program shuts down cleanly.
    void expectCleanShutdown() {
        jack_deactivate(sender->client);
        jack_deactivate(recorder->client);
        q27.process.terminate();
        ASSERT_TRUE(q27.process.waitForFinished(60000));
        EXPECT_EQ(q27.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(q27.process.exitCode(), 0) << q27.process.readAllStandardError().toStdString();
    }

    DummyJackServer server;
    StartedProcess q27;
    QString err;
    std::unique_ptr<Sender> sender;
    std::unique_ptr<Recorder> recorder;
};

// The plain program, its window on the offscreen platform.
class Q27JackWindow : public Q27Jack {
protected:
    QStringList arguments() const override { return {}; }
};

TEST_F(Q27Jack, ANoteInTheMiddleOfACycleSoundsAtItsFrame) {
    expectSoundFromTheNoteFrame(*recorder->firstSound());
    expectCleanShutdown();
}

// A new buffer size reaches the unit (reallocated off the process callback, as its log says), and
// notes keep sounding from their frames at the new size.
TEST_F(Q27Jack, ABufferSizeChangeWhileRunningIsFollowed) {
    constexpr jack_nframes_t kNewPeriod = 1024;
    ASSERT_EQ(jack_set_buffer_size(sender->client, kNewPeriod), 0);
    const int sentBefore = sender->count.load();
    // The second note at the new size, so the change is complete when it is played.
    ASSERT_TRUE(waitUntil(
        [&] {
            int atNewSize = 0;
            for (int i = sentBefore; i < sender->count.load(); ++i)
                atNewSize += sender->sent[static_cast<std::size_t>(i)].cycle.load() == kNewPeriod;
            return atNewSize >= 2 &&
                   recorder->end.load() >
                       static_cast<std::size_t>(
                           sender->sent[static_cast<std::size_t>(sender->count.load() - 1)].at.load()) +
                           kRate / 10;
        },
        30s));
    const auto lastNote =
        static_cast<std::size_t>(sender->sent[static_cast<std::size_t>(sender->count.load() - 1)].at.load());
    const std::optional<std::size_t> onset =
        recorder->firstSound(lastNote > kNewPeriod ? lastNote - kNewPeriod : 0);
    ASSERT_TRUE(onset.has_value());
    expectSoundFromTheNoteFrame(*onset);

    expectCleanShutdown();
    const QString log = QString::fromLocal8Bit(q27.process.readAllStandardError());
    EXPECT_EQ(log.count("allocate:"), 2) << log.toStdString();
}

// The server stops under the window, several times in a row: each time one line says so and the
// window stays; the server starts again and q27 joins it (it looks every few seconds), its notes heard
// again.
TEST_F(Q27JackWindow, OutlivesAServerThatGoesAwayAndJoinsItEachTimeItIsBack) {
    constexpr int kRestarts = 3;
    for (int restart = 1; restart <= kRestarts; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        recorder.reset(); // their server goes: they go first, the recorder (which reads the sender) first
        sender.reset();
        server.stop();
        ASSERT_TRUE(waitUntil([&] { return stderrSoFar().count("went away") >= restart; }, 30s))
            << stderrSoFar().toStdString();
        EXPECT_EQ(q27.process.state(), QProcess::Running);
        ASSERT_EQ(startDummyJackServer(server, kRate, kPeriod), QString());
        ASSERT_NO_FATAL_FAILURE(listen()) << stderrSoFar().toStdString();
    }
    expectCleanShutdown();
    // The program's own lines (the unit's log says it reallocated), one pair for each restart.
    QStringList expected;
    for (int restart = 1; restart <= kRestarts; ++restart)
        expected << "q27: the JACK server went away; the instrument runs on a silent clock"
                 << "q27: the instrument plays through the JACK server that has started";
    EXPECT_EQ(stderrSoFar().split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^q27: ")), expected);
}

// The server hangs (SIGSTOP) while q27 plays through it: one SIGTERM ends q27 all the same.
TEST_F(Q27Jack, OneSignalEndsItWhileItsServerHangs) {
    jack_deactivate(sender->client);
    jack_deactivate(recorder->client);
    const DummyJackServer::Frozen frozen = server.freeze();
    expectEndsOnOneSignal(q27.process);
}

// A server that takes q27's connection and never answers, from the start: one SIGTERM ends --headless,
// which waits for it, and the window, which comes on the silent clock after a moment and says so.
TEST(Q27BrokenJackServer, OneSignalEndsQ27WhileItsServerNeverAnswers) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "the window" : "--headless");
        FakeJackServer server(FakeJackServer::Answer::never);
        ASSERT_EQ(server.start(), QString());
        StartedProcess q27;
        q27.process.setProcessEnvironment(onServer(server.name()));
        q27.process.start(QStringLiteral(Q27_BINARY), window ? QStringList() : QStringList{"--headless"});
        // The second connection opens the client: q27 waits on it from then on.
        ASSERT_TRUE(waitUntil([&] { return server.takeConnections() >= 2; }, 60s))
            << "libjack never connected";
        if (window) {
            QString err;
            ASSERT_TRUE(waitUntil(
                [&] {
                    q27.process.waitForReadyRead(100);
                    err += QString::fromLocal8Bit(q27.process.readAllStandardError());
                    return err.contains("silent clock");
                },
                60s));
            EXPECT_TRUE(
                err.contains("q27: the JACK server does not answer; the instrument runs on a silent clock\n"))
                << err.toStdString();
        }
        expectEndsOnOneSignal(q27.process);
    }
}

// A server that hangs up is not a missing one: --headless says what it did.
TEST(Q27BrokenJackServer, AServerThatHangsUpIsNamedForIt) {
    FakeJackServer server(FakeJackServer::Answer::hangUp);
    ASSERT_EQ(server.start(), QString());
    StartedProcess q27;
    q27.process.setProcessEnvironment(onServer(server.name()));
    q27.process.start(QStringLiteral(Q27_BINARY), {"--headless"});
    ASSERT_TRUE(waitUntil(
        [&] {
            server.takeConnections();
            return q27.process.waitForFinished(20);
        },
        60s));
    const ProgramRun run{q27.process.exitCode(), q27.process.exitStatus() != QProcess::NormalExit,
                         QString::fromLocal8Bit(q27.process.readAllStandardOutput()),
                         QString::fromLocal8Bit(q27.process.readAllStandardError())};
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.crashed);
    expectOneLine(run, "the JACK server could not be talked to (a communication error)");
}

} // namespace
} // namespace q27::test
