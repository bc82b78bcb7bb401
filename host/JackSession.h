#pragma once
// The program's JACK client ("q27": out_L, out_R and midi_in) with the unit behind its process callback.
#include "host/EventPipe.h"
#include "host/HostedUnit.h"
#include "platform/JackClient.h"
#include "platform/au/HostClock.h"
#include "platform/au/UnitDriver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace q27::host {

// Opening and closing wait on the server, for ever on one that is stopped, so both happen off the main
// thread (JackConnector's); the main thread joins the unit to an open session and follows its format.
class JackSession {
public:
    // Opens the client and activates it, playing silence until joined. Null when it could not; `failure`
    // then says why. Never on the main thread. From then on JACK's threads post HostEvent::jack to
    // `events` when the server went away or its format changed.
    static std::unique_ptr<JackSession> open(EventPipe& events, std::string& failure);
    // Deactivates and closes the client, never on the main thread; but not once its server went away:
    // libjack closes that client itself, and the session is left to it (leaveToLibjack) meanwhile.
    ~JackSession();
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    // The server's format now (read from memory shared with it: no wait).
    double sampleRate() const;
    AUAudioFrameCount bufferSize() const;
    // Whether the server shut the client down.
    bool serverWentAway() const { return serverGone_.load(); }

    // Main thread, the unit allocated at this server's format: the next cycle renders it. `tempo` is the
    // host's while the transport carries no bar and beat.
    void join(HostedUnit& hosted, HostClock& clock, std::optional<double> tempo);
    // Main thread. Gives the unit JACK's rate and buffer size when they are not the ones it has: the
    // process callback plays silence while the unit is reallocated and the driver remade.
    void followFormat(HostedUnit& hosted);
    // Main thread: the process callback leaves the unit alone from now on and plays silence. Returns
    // once no cycle is inside the unit, at most the rest of one cycle of ours later.
    void pause();

private:
    explicit JackSession(EventPipe& events) : events_(events) {}
    bool start(std::string& failure);

    // On JACK's threads, through callbacks_.
    static void formatChanged(void* self) noexcept;
    static void shutDown(void* self) noexcept;
    static int process(jack_nframes_t frames, void* self) noexcept;
    std::uint64_t cycleHeardAt() const noexcept;

    // Before the client: JACK's threads, which the client brings, may read them at once.
    EventPipe& events_;
    const JackCallbacks callbacks_{&JackSession::process, &JackSession::formatChanged, &JackSession::shutDown,
                                   this};
    jack_client_t* client_ = nullptr;
    const JackFunctions* jack_ = nullptr;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midi_ = nullptr;
    bool active_ = false;
    std::optional<UnitDriver> driver_;
    HostClock* clock_ = nullptr;
    std::optional<double> tempo_;
    std::atomic<bool> serverGone_{false};
    std::atomic<bool> paused_{true};     // main thread: no unit joined, or it is being reallocated
    std::atomic<bool> inProcess_{false}; // process callback: a cycle may be inside the unit
};

} // namespace q27::host
