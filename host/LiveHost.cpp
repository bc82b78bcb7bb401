#include "host/LiveHost.h"

#include "host/EventPipe.h"
#include "host/HostFailure.h"
#include "host/HostedUnit.h"
#include "host/JackConnector.h"
#include "host/JackSession.h"
#include "platform/au/UnitDriver.h"

#include <QCoreApplication>
#include <QTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace q27::host {

namespace {

// The silent clock: the unit's starting rate, in blocks of a typical host's size.
constexpr double kSilentRate = 48000;
constexpr AUAudioFrameCount kSilentBlock = 256;
// How long after one look for a JACK server, while the program has none, it looks again.
constexpr std::chrono::seconds kServerLookInterval{3};
// How long the face waits for the first answer from JACK, to start at the server's format: longer than
// openJackClient asks a server that answers with errors.
constexpr std::chrono::seconds kFirstAnswerWait{3};
// How long the end waits for the JACK client's close: a server that answers closes it well within.
constexpr std::chrono::milliseconds kCloseWait{500};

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
            driver_.render(kSilentBlock, left_.data(), right_.data(), std::nullopt); // heard as it runs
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

// Ends the process where it stands, while a JACK call still waits on its server: nothing that call
// may use is torn down under it, and the server drops a client whose process has gone.
[[noreturn]] void endWithoutWaiting(const std::optional<std::string>& failure) {
    if (failure) std::fprintf(stderr, "q27: %s\n", failure->c_str());
    std::fflush(nullptr);
    std::_Exit(failure ? 1 : 0);
}

// One run of the live instrument: the unit, what renders it (a JACK session or the silent clock), its
// face, and the looks for a server. Whatever waits on the server happens on the connector's thread;
// the main thread hears of it through the event pipe and never waits for it.
class LiveRun {
public:
    LiveRun(LiveFallback fallback, const LiveOptions& options, const LiveFace& face)
        : fallback_(fallback), tempo_(options.tempo), face_(face), connector_(events_) {
        lookAgain_.setSingleShot(true);
        lookAgain_.setInterval(kServerLookInterval);
        QObject::connect(&lookAgain_, &QTimer::timeout, [this] { connector_.open(); });
        firstAnswerWait_.setSingleShot(true);
        firstAnswerWait_.setInterval(kFirstAnswerWait);
        QObject::connect(&firstAnswerWait_, &QTimer::timeout, [this] { attempt([this] { answerLate(); }); });
        events_.setOnJackNews([this] { attempt([this] { followJack(); }); });
    }

    // Until a signal, the face's window closing or a failure; throws HostFailure for the failure.
    void run() {
        connector_.open();
        if (fallback_ == LiveFallback::silentClock) firstAnswerWait_.start();
        QCoreApplication::exec();
        end();
    }

private:
    // Nothing may throw through the event loop: a step that fails ends the run with its reason.
    template <typename Step> void attempt(Step step) {
        try {
            step();
        } catch (const std::exception& refused) {
            fail(refused.what());
        }
    }
    void fail(std::string why) {
        if (!failure_) failure_ = std::move(why);
        EventPipe::endEventLoop();
    }

    // Whatever JACK's threads or the connector said: an answer to a look for a server, a server that
    // went away, a new format.
    void followJack() {
        if (std::optional<JackConnector::Answer> answer = connector_.takeAnswer()) take(std::move(*answer));
        if (jack_ && jack_->serverWentAway()) return loseServer();
        if (jack_) jack_->followFormat(*hosted_);
    }

    void take(JackConnector::Answer answer) {
        const bool first = !answered_;
        answered_ = true;
        if (!answer.session) {
            if (fallback_ == LiveFallback::none) return fail(answer.failure);
            if (first)
                std::fprintf(stderr, "q27: %s; the instrument runs on a silent clock\n",
                             answer.failure.c_str());
            if (!hosted_) runSilently(kSilentRate, kSilentBlock);
            lookAgain_.start();
            return;
        }
        const bool wasSilent = silent_.has_value();
        silent_.reset();
        jack_ = std::move(answer.session);
        unitAt(jack_->sampleRate(), jack_->bufferSize()); // under JACK the unit's largest call is its buffer
        jack_->join(*hosted_, clock_, tempo_);
        if (wasSilent)
            std::fputs("q27: the instrument plays through the JACK server that has started\n", stderr);
    }

    // A server that does not answer at the start keeps neither the face nor the instrument waiting.
    void answerLate() {
        if (hosted_) return;
        std::fputs("q27: the JACK server does not answer; the instrument runs on a silent clock\n", stderr);
        runSilently(kSilentRate, kSilentBlock);
    }

    void loseServer() {
        closeSession();
        if (fallback_ == LiveFallback::none) return fail("the JACK server went away");
        std::fputs("q27: the JACK server went away; the instrument runs on a silent clock\n", stderr);
        Q27AudioUnit& unit = hosted_->unit();
        runSilently(unit.outputBusses()[0].format().sampleRate, unit.maximumFramesToRender());
        lookAgain_.start();
    }

    void runSilently(double rate, AUAudioFrameCount frames) {
        unitAt(rate, frames);
        silent_.emplace(*hosted_, clock_, tempo_);
    }

    // The unit at a format: made, and shown by the face, the first time. A switch between the silent
    // clock and a server brings another render thread, which the unit takes only from a new allocation.
    void unitAt(double rate, AUAudioFrameCount frames) {
        if (hosted_) return hosted_->reformat(rate, frames);
        hosted_.emplace(rate, frames, clock_);
        hosted_->allocate();
        if (face_) window_ = face_(hosted_->sharedUnit());
    }

    // Its close waits on the server, so the connector's thread makes it (or, after the server went away,
    // libjack), once the unit is out of reach of the process callback.
    void closeSession() {
        if (!jack_) return;
        jack_->pause();
        connector_.close(std::move(jack_));
    }

    // The close gets a moment, together with the face's end; one that does not come by then is not
    // waited for: a signal ends the program whatever its server does.
    void end() {
        const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
        closeSession();
        window_.reset();
        silent_.reset();
        if (!connector_.finish(deadline)) endWithoutWaiting(failure_);
        if (failure_) throw HostFailure(*failure_);
    }

    const LiveFallback fallback_;
    const std::optional<double> tempo_;
    const LiveFace& face_;
    HostClock clock_;
    EventPipe events_;
    JackConnector connector_;
    std::optional<HostedUnit> hosted_;
    std::unique_ptr<JackSession> jack_;
    std::optional<SilentClock> silent_;
    std::unique_ptr<QObject> window_;
    QTimer firstAnswerWait_;
    QTimer lookAgain_;      // while there is no server
    bool answered_ = false; // the first look for a server has come back
    std::optional<std::string> failure_;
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
    LiveRun(fallback, options, face).run();
}

} // namespace q27::host
