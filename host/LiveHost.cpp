#include "host/LiveHost.h"

#include "Q27AU/engine/realtime/PadGrid.h"
#include "host/HostFailure.h"
#include "host/HostedUnit.h"
#include "host/UnitDriver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace q27::host {

namespace {

// The largest render call the unit is prepared for; longer JACK cycles are rendered in stretches.
// MIDI messages one cycle can carry to the unit; more in one cycle are dropped.
constexpr std::size_t kMidiPerCycle = 1024;
// The silent clock: the unit's starting rate, in blocks of a typical host's size.
constexpr double kSilentRate = 48000;
constexpr AUAudioFrameCount kSilentBlock = 256;

// Why the event loop ended, written from a signal handler or a JACK thread.
enum class Stop : char { signal = 's', serverGone = 'j' };

// A pipe the signal handlers and the JACK shutdown callback write to; the event loop quits on it.
class StopPipe {
public:
    StopPipe() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw HostFailure("cannot make a pipe for signals");
        instance_ = this;
        struct sigaction action {};
        action.sa_handler = [](int) { instance_->post(Stop::signal); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &previousInt_);
        ::sigaction(SIGTERM, &action, &previousTerm_);
        notifier_.emplace(fds_[0], QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] {
            char reason = 0;
            while (::read(fds_[0], &reason, 1) == 1)
                if (reason == static_cast<char>(Stop::serverGone)) serverGone_ = true;
            QCoreApplication::quit();
        });
    }
    ~StopPipe() {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        notifier_.reset();
        instance_ = nullptr;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;

    // Async-signal-safe.
    void post(Stop reason) noexcept {
        const char byte = static_cast<char>(reason);
        [[maybe_unused]] const auto written = ::write(fds_[1], &byte, 1);
    }
    bool serverGone() const { return serverGone_; }

private:
    static inline StopPipe* instance_ = nullptr;
    int fds_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::optional<QSocketNotifier> notifier_;
    bool serverGone_ = false;
};

void printJackError(const char* message) {
    std::fprintf(stderr, "q27: JACK: %s\n", message);
}
void ignoreJackMessage(const char*) {}

// One JACK client with the unit behind its process callback.
class JackSession {
public:
    // Null when no JACK server answers.
    static std::unique_ptr<JackSession> open() {
        // libjack reports a missing server at length; this program says it in one line instead.
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
        jack_status_t status{};
        jack_client_t* client = jack_client_open("q27", JackNoStartServer, &status);
        jack_set_error_function(printJackError);
        if (!client) return nullptr;
        return std::unique_ptr<JackSession>(new JackSession(client));
    }

    ~JackSession() {
        if (active_) jack_deactivate(client_);
        jack_client_close(client_);
    }

    double sampleRate() const { return jack_get_sample_rate(client_); }

    void start(HostedUnit& hosted, HostClock& clock, StopPipe& stop) {
        driver_.emplace(hosted.renderBlock(), kMaximumFramesToRender, sampleRate(), clock, kMidiPerCycle);
        clock_ = &clock;
        stop_ = &stop;
        jack_set_process_callback(client_, &JackSession::process, this);
        jack_on_shutdown(
            client_, [](void* self) { static_cast<JackSession*>(self)->stop_->post(Stop::serverGone); },
            this);
        if (jack_activate(client_) != 0) throw HostFailure("the JACK client could not be activated");
        active_ = true;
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

    // The JACK process thread: realtime-safe, nothing allocated.
    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<JackSession*>(arg);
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
        auto* left = static_cast<float*>(jack_port_get_buffer(self.left_, frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(self.right_, frames));
        self.driver_->render(frames, left, right);
        return 0;
    }

    jack_client_t* client_;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midi_ = nullptr;
    std::optional<UnitDriver> driver_;
    HostClock* clock_ = nullptr;
    StopPipe* stop_ = nullptr;
    bool active_ = false;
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
    StopPipe stop;
    std::unique_ptr<JackSession> jack = JackSession::open();
    if (!jack && fallback == LiveFallback::none) throw HostFailure("no JACK server is running");
    if (!jack) {
        std::fputs("q27: no JACK server is running; the instrument runs on a silent clock\n", stderr);
        clock.hasMusicalContext = false;
    }

    HostedUnit hosted(jack ? jack->sampleRate() : kSilentRate, kMaximumFramesToRender, clock);
    hosted.allocate();
    std::optional<SilentClock> silent;
    if (jack)
        jack->start(hosted, clock, stop);
    else
        silent.emplace(hosted, clock);

    std::unique_ptr<QWidget> window = face ? face(hosted.controller()) : nullptr;
    QCoreApplication::exec();

    window.reset();
    silent.reset();
    jack.reset();
    if (stop.serverGone()) throw HostFailure("the JACK server went away");
}

} // namespace q27::host
