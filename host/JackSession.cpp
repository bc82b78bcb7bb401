#include "host/JackSession.h"

#include "host/LiveHost.h"

#include <algorithm>
#include <thread>

namespace q27::host {

namespace {

// MIDI messages one cycle can carry to the unit; more in one cycle are dropped.
constexpr std::size_t kMidiPerCycle = 1024;

} // namespace

std::unique_ptr<JackSession> JackSession::open(EventPipe& events, std::string& failure) {
    std::unique_ptr<JackSession> session(new JackSession(events));
    if (!session->start(failure)) return nullptr;
    return session;
}

bool JackSession::start(std::string& failure) {
    OpenedJackClient opened = openJackClient("q27");
    if (!opened.client) {
        failure = std::move(opened.failure);
        return false;
    }
    client_ = opened.client;
    jack_ = opened.jack;
    left_ = jack_->port_register(client_, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    right_ = jack_->port_register(client_, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midi_ = jack_->port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!left_ || !right_ || !midi_) {
        failure = "the JACK ports could not be registered";
        return false;
    }
    // A new format or a server gone is the main thread's to follow: they only tell it.
    setJackCallbacks(*jack_, client_, callbacks_);
    if (jack_->activate(client_) != 0) {
        failure = "the JACK client could not be activated";
        return false;
    }
    active_ = true;
    return true;
}

JackSession::~JackSession() {
    if (!client_ || serverGone_.load()) return;
    if (active_) jack_->deactivate(client_);
    jack_->client_close(client_);
}

double JackSession::sampleRate() const {
    return jack_->get_sample_rate(client_);
}

AUAudioFrameCount JackSession::bufferSize() const {
    return jack_->get_buffer_size(client_);
}

void JackSession::join(HostedUnit& hosted, HostClock& clock, std::optional<double> tempo) {
    driver_.emplace(hosted.renderBlock(), bufferSize(), sampleRate(), clock, kMidiPerCycle);
    clock_ = &clock;
    tempo_ = tempo;
    paused_.store(false); // publishes the driver to the process callback
}

void JackSession::followFormat(HostedUnit& hosted) {
    const double rate = sampleRate();
    const AUAudioFrameCount frames = bufferSize();
    Q27AudioUnit& unit = hosted.unit();
    if (!driver_ ||
        (rate == unit.outputBusses()[0].format().sampleRate && frames == unit.maximumFramesToRender()))
        return;
    pause();
    hosted.reformat(rate, frames);
    driver_.emplace(hosted.renderBlock(), frames, rate, *clock_, kMidiPerCycle);
    paused_.store(false);
}

void JackSession::pause() {
    paused_.store(true);
    while (inProcess_.load())
        std::this_thread::yield();
}

void JackSession::formatChanged(void* self) noexcept {
    static_cast<JackSession*>(self)->events_.post(HostEvent::jack);
}

// Touches nothing of the session once the flag is set: the main thread may let it go from then on.
void JackSession::shutDown(void* self) noexcept {
    auto& session = *static_cast<JackSession*>(self);
    EventPipe& events = session.events_;
    session.serverGone_.store(true);
    events.post(HostEvent::jack);
}

// The JACK process thread: realtime-safe, nothing allocated, nothing waited for. While the unit is not
// joined or the main thread reallocates it (paused_), the outputs are silent and the unit is not
// touched; inProcess_ tells the main thread when no cycle is inside the unit any more.
int JackSession::process(jack_nframes_t frames, void* arg) noexcept {
    auto& self = *static_cast<JackSession*>(arg);
    const JackFunctions& jack = *self.jack_;
    auto* left = static_cast<float*>(jack.port_get_buffer(self.left_, frames));
    auto* right = static_cast<float*>(jack.port_get_buffer(self.right_, frames));
    self.inProcess_.store(true);
    if (self.paused_.load()) {
        self.inProcess_.store(false);
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return 0;
    }
    jack_position_t position;
    const jack_transport_state_t state = jack.transport_query(self.client_, &position);
    setClockFromTransport(*self.clock_, state, position, self.tempo_);

    void* midi = jack.port_get_buffer(self.midi_, frames);
    const jack_nframes_t count = jack.midi_get_event_count(midi);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack.midi_event_get(&event, midi, i) == 0)
            self.driver_->addMidi(event.time, {event.buffer, event.size});
    }
    self.driver_->render(frames, left, right, self.cycleHeardAt());
    self.inProcess_.store(false);
    return 0;
}

// Process thread: when this cycle's first frame is heard, in host time. The cycle began some frames
// ago, and what it writes reaches the outputs after their playback latency (the longest path's).
std::uint64_t JackSession::cycleHeardAt() const noexcept {
    jack_latency_range_t latency{};
    jack_->port_get_latency_range(left_, JackPlaybackLatency, &latency);
    const double frames = double(latency.max) - double(jack_->frames_since_cycle_start(client_));
    return hostTimeAfter(hostTimeNow(), frames / jack_->get_sample_rate(client_));
}

} // namespace q27::host
