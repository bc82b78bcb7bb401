#include "host/LiveHost.h"

#include "Q27AU/engine/realtime/PadGrid.h"
#include "host/HostFailure.h"
#include "host/HostedUnit.h"
#include "platform/au/UnitDriver.h"
#include "platform/JackClient.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <jack/jack.h>
#include <jack/midiport.h>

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

// What the event loop hears of from a signal handler or a JACK thread.
enum class HostEvent : char {
    signal = 's',        // SIGINT or SIGTERM: quit
    serverGone = 'j',    // JACK shut the client down: quit
    formatChanged = 'f', // JACK's sample rate or buffer size changed
};

// A pipe the signal handlers and the JACK callbacks write to (a write is all a signal handler may
// do); the event loop quits on a stop and calls the format handler on a change.
class EventPipe {
public:
    EventPipe() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw HostFailure("cannot make a pipe for signals");
        instance_ = this;
        struct sigaction action {};
        action.sa_handler = [](int) { instance_->post(HostEvent::signal); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
        notifier_.emplace(fds_[0], QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] {
            char event = 0;
            bool stop = false, formatChanged = false;
            while (::read(fds_[0], &event, 1) == 1) {
                serverGone_ = serverGone_ || event == static_cast<char>(HostEvent::serverGone);
                stop = stop || event != static_cast<char>(HostEvent::formatChanged);
                formatChanged = formatChanged || event == static_cast<char>(HostEvent::formatChanged);
            }
            if (stop)
                QCoreApplication::quit();
            else if (formatChanged && onFormatChanged_)
                onFormatChanged_();
        });
    }
    ~EventPipe() {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        notifier_.reset();
        instance_ = nullptr;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;

    // Async-signal-safe.
    void post(HostEvent event) noexcept {
        const char byte = static_cast<char>(event);
        [[maybe_unused]] const auto written = ::write(fds_[1], &byte, 1);
    }
    bool serverGone() const { return serverGone_; }
    // Main thread.
    void setOnFormatChanged(std::function<void()> handler) { onFormatChanged_ = std::move(handler); }

private:
    static inline EventPipe* instance_ = nullptr;
    int fds_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::optional<QSocketNotifier> notifier_;
    bool serverGone_ = false;
    std::function<void()> onFormatChanged_;
};

// One JACK client with the unit behind its process callback.
class JackSession {
public:
    // Null when no JACK server answers.
    static std::unique_ptr<JackSession> open() {
        jack_client_t* client = openJackClient("q27");
        if (!client) return nullptr;
        return std::unique_ptr<JackSession>(new JackSession(client));
    }

    ~JackSession() {
        if (active_) jack_deactivate(client_);
        jack_client_close(client_);
    }

    double sampleRate() const { return jack_get_sample_rate(client_); }
    AUAudioFrameCount bufferSize() const { return jack_get_buffer_size(client_); }

    void start(HostedUnit& hosted, HostClock& clock, EventPipe& events) {
        driver_.emplace(hosted.renderBlock(), bufferSize(), sampleRate(), clock, kMidiPerCycle);
        clock_ = &clock;
        events_ = &events;
        jack_set_process_callback(client_, &JackSession::process, this);
        // Notification threads, not the process callback: the main thread follows.
        jack_set_buffer_size_callback(client_, &JackSession::formatChanged, this);
        jack_set_sample_rate_callback(client_, &JackSession::formatChanged, this);
        jack_on_shutdown(
            client_,
            [](void* self) { static_cast<JackSession*>(self)->events_->post(HostEvent::serverGone); }, this);
        if (jack_activate(client_) != 0) throw HostFailure("the JACK client could not be activated");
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

private:
    explicit JackSession(jack_client_t* client) : client_(client) {
        left_ = jack_port_register(client_, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right_ = jack_port_register(client_, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midi_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!left_ || !right_ || !midi_) {
            jack_client_close(client_);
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
        auto* left = static_cast<float*>(jack_port_get_buffer(self.left_, frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(self.right_, frames));
        self.inProcess_.store(true);
        if (self.paused_.load()) {
            self.inProcess_.store(false);
            std::fill_n(left, frames, 0.0f);
            std::fill_n(right, frames, 0.0f);
            return 0;
        }
        jack_position_t position;
        const jack_transport_state_t state = jack_transport_query(self.client_, &position);
        setClockFromTransport(*self.clock_, state, position);

        void* midi = jack_port_get_buffer(self.midi_, frames);
        const jack_nframes_t count = jack_midi_get_event_count(midi);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, midi, i) == 0)
                self.driver_->addMidi(event.time, {event.buffer, event.size});
        }
        self.driver_->render(frames, left, right);
        self.inProcess_.store(false);
        return 0;
    }

    jack_client_t* client_;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midi_ = nullptr;
    std::optional<UnitDriver> driver_;
    HostClock* clock_ = nullptr;
    EventPipe* events_ = nullptr;
    bool active_ = false;
    std::atomic<bool> paused_{false};    // main thread: the unit is being reallocated
    std::atomic<bool> inProcess_{false}; // process callback: a cycle may be inside the unit
};

// Renders the unit in real time into nothing, so it runs as it would under a host.
class SilentClock {
public:
    SilentClock(HostedUnit& hosted, HostClock& clock)
        : driver_(hosted.renderBlock(), kSilentBlock, kSilentRate, clock, 0),
          thread_([this](std::stop_token stop) { run(stop); }) {}

private:
    void run(std::stop_token stop) {
        using namespace std::chrono;
        const auto period =
            duration_cast<steady_clock::duration>(duration<double>(kSilentBlock / kSilentRate));
        auto next = steady_clock::now();
        while (!stop.stop_requested()) {
            driver_.render(kSilentBlock, left_.data(), right_.data());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    UnitDriver driver_;
    std::array<float, kSilentBlock> left_{}, right_{};
    std::jthread thread_; // last: stops and joins before the rest goes
};

} // namespace

void setClockFromTransport(HostClock& clock, jack_transport_state_t state,
                           const jack_position_t& position) noexcept {
    clock.moving = state == JackTransportRolling;
    clock.hasMusicalContext = false;
    if (!(position.valid & JackPositionBBT)) return;
    const double beatType = position.beat_type;
    if (!(beatType > 0) || !(position.ticks_per_beat > 0) || !(position.beats_per_bar > 0)) return;
    const double tick = (position.valid & JackTickDouble) ? position.tick_double : position.tick;
    // JACK counts bars and beats from 1, in beats of the time signature's note value.
    const double beats = (position.bar - 1) * double(position.beats_per_bar) + (position.beat - 1) +
                         tick / position.ticks_per_beat;
    const double quarters = 4 / beatType;
    clock.tempo = position.beats_per_minute * quarters;
    clock.beat = beats * quarters;
    clock.hasMusicalContext = std::isfinite(clock.tempo) && std::isfinite(clock.beat);
}

void runLive(LiveFallback fallback, const LiveFace& face) {
    HostClock clock;
    EventPipe events;
    std::unique_ptr<JackSession> jack = JackSession::open();
    if (!jack && fallback == LiveFallback::none) throw HostFailure("no JACK server is running");
    if (!jack) {
        std::fputs("q27: no JACK server is running; the instrument runs on a silent clock\n", stderr);
        clock.hasMusicalContext = false;
    }

    // Under JACK the unit's largest call is JACK's buffer size, and follows it.
    HostedUnit hosted(jack ? jack->sampleRate() : kSilentRate, jack ? jack->bufferSize() : kSilentBlock,
                      clock);
    hosted.allocate();
    std::optional<SilentClock> silent;
    std::optional<std::string> failure; // nothing may throw through the event loop
    if (jack) {
        events.setOnFormatChanged([&] {
            try {
                jack->followFormat(hosted);
            } catch (const std::exception& refused) {
                failure = refused.what();
                QCoreApplication::quit();
            }
        });
        jack->start(hosted, clock, events);
    } else {
        silent.emplace(hosted, clock);
    }

    std::unique_ptr<QWidget> window = face ? face(hosted.controller()) : nullptr;
    QCoreApplication::exec();

    window.reset();
    silent.reset();
    jack.reset();
    if (failure) throw HostFailure(*failure);
    if (events.serverGone()) throw HostFailure("the JACK server went away");
}

} // namespace q27::host
