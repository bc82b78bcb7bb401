#include "host/LiveHost.h"

#include "Q27AU/engine/realtime/PadGrid.h"
#include "host/HostFailure.h"
#include "host/HostedUnit.h"
#include "platform/au/UnitDriver.h"
#include "platform/JackClient.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace q27::host {

namespace {

// MIDI messages one cycle can carry to the unit; more in one cycle are dropped.
constexpr std::size_t kMidiPerCycle = 1024;
// The silent clock: the unit's starting rate, in blocks of a typical host's size.
constexpr double kSilentRate = 48000;
constexpr AUAudioFrameCount kSilentBlock = 256;
// How often the program looks for a JACK server while it has none.
constexpr std::chrono::seconds kServerLookInterval{3};

// What the event loop hears of from a signal handler or a JACK thread.
enum class HostEvent : char {
    signal = 's',        // SIGINT, SIGTERM or SIGHUP: quit
    serverGone = 'j',    // JACK shut the client down
    formatChanged = 'f', // JACK's sample rate or buffer size changed
};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A pipe the signal handlers and the JACK callbacks write to (a write is all a signal handler may
// do); the event loop ends on a signal and calls the handlers of the others.
class EventPipe {
public:
    EventPipe() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw HostFailure("cannot make a pipe for signals");
        instance_ = this;
        struct sigaction action {};
        action.sa_handler = [](int) { instance_->post(HostEvent::signal); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            ::sigaction(kStopSignals[i], &action, &previous_[i]);
        notifier_.emplace(fds_[0], QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] {
            char event = 0;
            bool stop = false, gone = false, formatChanged = false;
            while (::read(fds_[0], &event, 1) == 1) {
                stop = stop || event == static_cast<char>(HostEvent::signal);
                gone = gone || event == static_cast<char>(HostEvent::serverGone);
                formatChanged = formatChanged || event == static_cast<char>(HostEvent::formatChanged);
            }
            if (stop)
                endEventLoop();
            else if (gone && onServerGone_)
                onServerGone_();
            else if (formatChanged && onFormatChanged_)
                onFormatChanged_();
        });
    }
    ~EventPipe() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            ::sigaction(kStopSignals[i], &previous_[i], nullptr);
        notifier_.reset();
        instance_ = nullptr;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;

    // Ends every event loop running, the main one and any a dialog runs inside it. Not quit(): that
    // first asks each window to close, and a sheet asked so closes itself and keeps the program.
    static void endEventLoop() { QCoreApplication::exit(0); }

    // Async-signal-safe.
    void post(HostEvent event) noexcept {
        const char byte = static_cast<char>(event);
        [[maybe_unused]] const auto written = ::write(fds_[1], &byte, 1);
    }
    // Main thread.
    void setOnServerGone(std::function<void()> handler) { onServerGone_ = std::move(handler); }
    void setOnFormatChanged(std::function<void()> handler) { onFormatChanged_ = std::move(handler); }

private:
    static inline EventPipe* instance_ = nullptr;
    int fds_[2] = {-1, -1};
    struct sigaction previous_[std::size(kStopSignals)] {};
    std::optional<QSocketNotifier> notifier_;
    std::function<void()> onServerGone_;
    std::function<void()> onFormatChanged_;
};

// One JACK client with the unit behind its process callback.
class JackSession {
public:
    // Null when no JACK server answers or libjack cannot be loaded; `failure` then says which.
    static std::unique_ptr<JackSession> open(std::string& failure) {
        OpenedJackClient opened = openJackClient("q27");
        if (!opened.client) {
            failure = std::move(opened.failure);
            return nullptr;
        }
        return std::unique_ptr<JackSession>(new JackSession(opened.client, *opened.jack));
    }

    // Also after the server went away: the client is closed all the same.
    ~JackSession() {
        if (active_) jack_.deactivate(client_);
        jack_.client_close(client_);
    }

    double sampleRate() const { return jack_.get_sample_rate(client_); }
    AUAudioFrameCount bufferSize() const { return jack_.get_buffer_size(client_); }

    // Main thread, the unit at this server's format; `tempo` is the host's while the transport
    // carries no bar and beat.
    void start(HostedUnit& hosted, HostClock& clock, EventPipe& events, std::optional<double> tempo) {
        driver_.emplace(hosted.renderBlock(), bufferSize(), sampleRate(), clock, kMidiPerCycle);
        clock_ = &clock;
        events_ = &events;
        tempo_ = tempo;
        jack_.set_process_callback(client_, &JackSession::process, this);
        // Notification threads, not the process callback: the main thread follows.
        jack_.set_buffer_size_callback(client_, &JackSession::formatChanged, this);
        jack_.set_sample_rate_callback(client_, &JackSession::formatChanged, this);
        jack_.on_shutdown(
            client_,
            [](void* self) { static_cast<JackSession*>(self)->events_->post(HostEvent::serverGone); }, this);
        if (jack_.activate(client_) != 0) throw HostFailure("the JACK client could not be activated");
        active_ = true;
    }

    // Main thread. Gives the unit JACK's rate and buffer size when they are not the ones it has: the
    // process callback plays silence while the unit is reallocated and the driver remade.
    void followFormat(HostedUnit& hosted) {
        const double rate = sampleRate();
        const AUAudioFrameCount frames = bufferSize();
        Q27AudioUnit& unit = hosted.unit();
        if (rate == unit.outputBusses()[0].format().sampleRate && frames == unit.maximumFramesToRender())
            return;
        paused_.store(true);
        while (inProcess_.load())
            std::this_thread::yield(); // at most the rest of one cycle
        hosted.reformat(rate, frames);
        driver_.emplace(hosted.renderBlock(), frames, rate, *clock_, kMidiPerCycle);
        paused_.store(false);
    }

    // Main thread, after the server shut the client down: nothing to deactivate any more.
    void serverGone() { active_ = false; }

private:
    JackSession(jack_client_t* client, const JackFunctions& jack) : client_(client), jack_(jack) {
        left_ = jack_.port_register(client_, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right_ = jack_.port_register(client_, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midi_ = jack_.port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!left_ || !right_ || !midi_) {
            jack_.client_close(client_);
            throw HostFailure("the JACK ports could not be registered");
        }
    }

    static int formatChanged(jack_nframes_t, void* self) {
        static_cast<JackSession*>(self)->events_->post(HostEvent::formatChanged);
        return 0;
    }

    // The JACK process thread: realtime-safe, nothing allocated, nothing waited for. While the main
    // thread reallocates the unit (paused_), the outputs are silent and the unit is not touched;
    // inProcess_ tells the main thread when no cycle is inside the unit any more.
    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<JackSession*>(arg);
        auto* left = static_cast<float*>(self.jack_.port_get_buffer(self.left_, frames));
        auto* right = static_cast<float*>(self.jack_.port_get_buffer(self.right_, frames));
        self.inProcess_.store(true);
        if (self.paused_.load()) {
            self.inProcess_.store(false);
            std::fill_n(left, frames, 0.0f);
            std::fill_n(right, frames, 0.0f);
            return 0;
        }
        jack_position_t position;
        const jack_transport_state_t state = self.jack_.transport_query(self.client_, &position);
        setClockFromTransport(*self.clock_, state, position, self.tempo_);

        void* midi = self.jack_.port_get_buffer(self.midi_, frames);
        const jack_nframes_t count = self.jack_.midi_get_event_count(midi);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (self.jack_.midi_event_get(&event, midi, i) == 0)
                self.driver_->addMidi(event.time, {event.buffer, event.size});
        }
        self.driver_->render(frames, left, right);
        self.inProcess_.store(false);
        return 0;
    }

    jack_client_t* client_;
    const JackFunctions& jack_;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midi_ = nullptr;
    std::optional<UnitDriver> driver_;
    HostClock* clock_ = nullptr;
    EventPipe* events_ = nullptr;
    std::optional<double> tempo_;
    bool active_ = false;
    std::atomic<bool> paused_{false};    // main thread: the unit is being reallocated
    std::atomic<bool> inProcess_{false}; // process callback: a cycle may be inside the unit
};

// Renders the unit in real time into nothing, at its present rate, so it runs as it would under a
// host: with `tempo`, a host's standing transport at that tempo; without, no musical context.
class SilentClock {
public:
    SilentClock(HostedUnit& hosted, HostClock& clock, std::optional<double> tempo)
        : rate_(hosted.unit().outputBusses()[0].format().sampleRate),
          driver_(hosted.renderBlock(), kSilentBlock, rate_, clock, 0), clock_(clock), tempo_(tempo),
          thread_([this](const std::stop_token& stop) { run(stop); }) {}

private:
    void run(const std::stop_token& stop) {
        using namespace std::chrono;
        clock_.moving = false;
        clock_.hasMusicalContext = tempo_.has_value();
        if (tempo_) clock_.tempo = *tempo_;
        const auto period = duration_cast<steady_clock::duration>(duration<double>(kSilentBlock / rate_));
        auto next = steady_clock::now();
        while (!stop.stop_requested()) {
            driver_.render(kSilentBlock, left_.data(), right_.data());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    double rate_;
    UnitDriver driver_;
    HostClock& clock_;
    std::optional<double> tempo_;
    std::array<float, kSilentBlock> left_{}, right_{};
    std::jthread thread_; // last: stops and joins before the rest goes
};

} // namespace

void setClockFromTransport(HostClock& clock, jack_transport_state_t state, const jack_position_t& position,
                           std::optional<double> tempo) noexcept {
    clock.moving = state == JackTransportRolling;
    clock.hasMusicalContext = false;
    const double beatType = position.beat_type;
    if ((position.valid & JackPositionBBT) && beatType > 0 && position.ticks_per_beat > 0 &&
        position.beats_per_bar > 0) {
        const double tick = (position.valid & JackTickDouble) ? position.tick_double : position.tick;
        // JACK counts bars and beats from 1, in beats of the time signature's note value.
        const double beats = (position.bar - 1) * double(position.beats_per_bar) + (position.beat - 1) +
                             tick / position.ticks_per_beat;
        const double quarters = 4 / beatType;
        clock.tempo = position.beats_per_minute * quarters;
        clock.beat = beats * quarters;
    } else if (tempo && position.frame_rate > 0) {
        clock.tempo = *tempo;
        clock.beat = double(position.frame) / position.frame_rate * *tempo / 60;
    } else {
        return;
    }
    clock.hasMusicalContext = std::isfinite(clock.tempo) && std::isfinite(clock.beat);
}

void runLive(LiveFallback fallback, const LiveOptions& options, const LiveFace& face) {
    HostClock clock;
    EventPipe events;
    std::string whyNoJack;
    std::unique_ptr<JackSession> jack = JackSession::open(whyNoJack);
    if (!jack && fallback == LiveFallback::none) throw HostFailure(whyNoJack);
    if (!jack) std::fprintf(stderr, "q27: %s; the instrument runs on a silent clock\n", whyNoJack.c_str());

    // Under JACK the unit's largest call is JACK's buffer size, and follows it.
    HostedUnit hosted(jack ? jack->sampleRate() : kSilentRate, jack ? jack->bufferSize() : kSilentBlock,
                      clock);
    hosted.allocate();
    std::optional<SilentClock> silent;
    std::optional<std::string> failure; // nothing may throw through the event loop
    const auto fail = [&](const std::string& why) {
        failure = why;
        EventPipe::endEventLoop();
    };

    // Without a server (at the start, or once it went away) the silent clock runs and a server is
    // looked for every few seconds; libjack's shared registries are touched that seldom.
    QTimer lookForServer;
    lookForServer.setInterval(kServerLookInterval);
    // A switch between the silent clock and a server brings another render thread, which the unit
    // takes only from a new allocation (at the server's format, or the one it has).
    const auto join = [&](std::unique_ptr<JackSession> session) {
        silent.reset();
        jack = std::move(session);
        hosted.reformat(jack->sampleRate(), jack->bufferSize());
        jack->start(hosted, clock, events, options.tempo);
    };
    QObject::connect(&lookForServer, &QTimer::timeout, [&] {
        std::string whyNoJackYet;
        std::unique_ptr<JackSession> session = JackSession::open(whyNoJackYet);
        if (!session) return;
        lookForServer.stop();
        try {
            join(std::move(session));
            std::fputs("q27: the instrument plays through the JACK server that has started\n", stderr);
        } catch (const std::exception& refused) {
            fail(refused.what());
        }
    });
    const auto runSilently = [&] {
        silent.emplace(hosted, clock, options.tempo);
        if (fallback == LiveFallback::silentClock) lookForServer.start();
    };

    events.setOnFormatChanged([&] {
        try {
            if (jack) jack->followFormat(hosted);
        } catch (const std::exception& refused) {
            fail(refused.what());
        }
    });
    events.setOnServerGone([&] {
        if (!jack) return;
        jack->serverGone();
        jack.reset();
        if (fallback == LiveFallback::none) return fail("the JACK server went away");
        std::fputs("q27: the JACK server went away; the instrument runs on a silent clock\n", stderr);
        try {
            Q27AudioUnit& unit = hosted.unit();
            hosted.reformat(unit.outputBusses()[0].format().sampleRate, unit.maximumFramesToRender());
            runSilently();
        } catch (const std::exception& refused) {
            fail(refused.what());
        }
    });
    if (jack)
        jack->start(hosted, clock, events, options.tempo);
    else
        runSilently();

    std::unique_ptr<QObject> window = face ? face(hosted.sharedUnit()) : nullptr;
    QCoreApplication::exec();

    window.reset();
    silent.reset();
    jack.reset();
    if (failure) throw HostFailure(*failure);
}

} // namespace q27::host
