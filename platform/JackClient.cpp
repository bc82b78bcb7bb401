#include "platform/JackClient.h"

#include "platform/SharedLibrary.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace q27 {
namespace {

void ignoreJackMessage(const char*) {}

// What the failure bits of jack_status_t mean, the most telling first: a refusal the server explains
// says more than the communication error libjack reports with it, and that more than no connection.
struct FailureLine {
    jack_status_t bit;
    const char* line; // none for a name in use: the line names the client
};
constexpr FailureLine kFailureLines[] = {
    {JackVersionError, "the JACK server speaks another protocol version than this libjack"},
    {JackNameNotUnique, nullptr},
    {JackInvalidOption, "libjack refused the client's options"},
    {JackShmFailure, "JACK's shared memory cannot be reached"},
    {JackInitFailure, "the JACK client could not be initialised"},
    {JackLoadFailure, "the JACK server could not load the client"},
    {JackNoSuchClient, "the JACK server knows no such client"},
    {JackBackendError, "the JACK server's audio backend failed"},
    {JackClientZombie, "the JACK server dropped the client as unresponsive"},
    {JackServerError, "the JACK server could not be talked to (a communication error)"},
    {JackServerFailed, "no JACK server is running"},
};

const FailureLine* mostTellingFailure(jack_status_t status) {
    for (const FailureLine& failure : kFailureLines)
        if (status & failure.bit) return &failure;
    return nullptr;
}

// A communication error and nothing more said: a server that is starting answers so for a moment.
bool isPassingServerError(jack_status_t status) {
    const FailureLine* failure = mostTellingFailure(status);
    return failure && failure->bit == JackServerError;
}

// Resolved once for the program: later clients, and every process callback, use the same table.
const SharedLibrary::Table<JackFunctions>& loadJack() {
    static SharedLibrary library("libjack.so.0");
    static const auto loaded = library.resolveTable<JackFunctions>([](const auto& resolve, JackFunctions& f) {
        return resolve("jack_client_open", f.client_open) && resolve("jack_client_close", f.client_close) &&
               resolve("jack_set_error_function", f.set_error_function) &&
               resolve("jack_set_info_function", f.set_info_function) &&
               resolve("jack_activate", f.activate) && resolve("jack_deactivate", f.deactivate) &&
               resolve("jack_get_sample_rate", f.get_sample_rate) &&
               resolve("jack_get_buffer_size", f.get_buffer_size) &&
               resolve("jack_set_process_callback", f.set_process_callback) &&
               resolve("jack_set_buffer_size_callback", f.set_buffer_size_callback) &&
               resolve("jack_set_sample_rate_callback", f.set_sample_rate_callback) &&
               resolve("jack_on_shutdown", f.on_shutdown) && resolve("jack_port_register", f.port_register) &&
               resolve("jack_port_name", f.port_name) && resolve("jack_port_get_buffer", f.port_get_buffer) &&
               resolve("jack_get_ports", f.get_ports) && resolve("jack_connect", f.connect) &&
               resolve("jack_free", f.free) && resolve("jack_transport_query", f.transport_query) &&
               resolve("jack_frames_since_cycle_start", f.frames_since_cycle_start) &&
               resolve("jack_port_get_latency_range", f.port_get_latency_range) &&
               resolve("jack_midi_get_event_count", f.midi_get_event_count) &&
               resolve("jack_midi_event_get", f.midi_event_get) &&
               resolve("jack_ringbuffer_create", f.ringbuffer_create) &&
               resolve("jack_ringbuffer_free", f.ringbuffer_free) &&
               resolve("jack_ringbuffer_read", f.ringbuffer_read) &&
               resolve("jack_ringbuffer_read_space", f.ringbuffer_read_space) &&
               resolve("jack_ringbuffer_write", f.ringbuffer_write) &&
               resolve("jack_ringbuffer_write_space", f.ringbuffer_write_space);
    });
    return loaded;
}

// Runs `body` with the calling thread's cancellation off, then puts it back as it was: a cancel that
// came meanwhile acts there, as it comes back on (when asynchronous), or at libjack's next cancellation
// point. The callbacks below are all this: no cleanup, and a body called through a pointer to a noexcept
// function, so their frames need no exception table and a forced unwind passes through them.
template <typename Body> int withCancellationOff(Body body) {
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    const int result = body();
    pthread_setcancelstate(previous, nullptr);
    return result;
}

int processCallback(jack_nframes_t frames, void* arg) {
    const auto& callbacks = *static_cast<const JackCallbacks*>(arg);
    return withCancellationOff([&] { return callbacks.process(frames, callbacks.context); });
}

int formatCallback(jack_nframes_t, void* arg) {
    const auto& callbacks = *static_cast<const JackCallbacks*>(arg);
    return withCancellationOff([&] {
        callbacks.formatChanged(callbacks.context);
        return 0;
    });
}

void shutDownCallback(void* arg) {
    const auto& callbacks = *static_cast<const JackCallbacks*>(arg);
    withCancellationOff([&] {
        callbacks.shutDown(callbacks.context);
        return 0;
    });
}

// The callbacks' contexts of clients left to libjack, until the open that closes those clients.
struct LeftToLibjack {
    std::mutex mutex;
    std::vector<std::shared_ptr<const void>> callbacks;

    std::vector<std::shared_ptr<const void>> take() {
        std::lock_guard lock(mutex);
        return std::exchange(callbacks, {});
    }
};

LeftToLibjack& leftToLibjack() {
    // Never destroyed: a thread inside a client open may come back to it while the program ends.
    static auto* const left = new LeftToLibjack;
    return *left;
}

} // namespace

void setJackCallbacks(const JackFunctions& jack, jack_client_t* client, const JackCallbacks& callbacks) {
    void* const arg = const_cast<JackCallbacks*>(&callbacks); // libjack hands it back as it is
    if (callbacks.process) jack.set_process_callback(client, &processCallback, arg);
    if (callbacks.formatChanged) {
        jack.set_buffer_size_callback(client, &formatCallback, arg);
        jack.set_sample_rate_callback(client, &formatCallback, arg);
    }
    if (callbacks.shutDown) jack.on_shutdown(client, &shutDownCallback, arg);
}

void leaveToLibjack(std::shared_ptr<const void> callbacks) {
    LeftToLibjack& left = leftToLibjack();
    std::lock_guard lock(left.mutex);
    left.callbacks.push_back(std::move(callbacks));
}

OpenedJackClient openJackClient(const char* name, jack_options_t options, const char* serverName) {
    using namespace std::chrono_literals;
    const auto& loaded = loadJack();
    if (!loaded.functions) return {nullptr, nullptr, "JACK cannot be loaded: " + loaded.failure};
    const JackFunctions& jack = *loaded.functions;
    const auto opening =
        static_cast<jack_options_t>(options | JackNoStartServer | (serverName ? JackServerName : 0));
    // For good: a missing server, and one that goes away, get several lines each from libjack.
    jack.set_error_function(ignoreJackMessage);
    jack.set_info_function(ignoreJackMessage);
    // libjack closes the clients left to it at the start of this open; their contexts go as it returns.
    const std::vector<std::shared_ptr<const void>> closedByThisOpen = leftToLibjack().take();
    const auto giveUp = std::chrono::steady_clock::now() + 2s;
    for (;;) {
        jack_status_t status{};
        jack_client_t* const client = serverName ? jack.client_open(name, opening, &status, serverName)
                                                 : jack.client_open(name, opening, &status);
        if (client) return {client, &jack, {}};
        if (!isPassingServerError(status) || std::chrono::steady_clock::now() >= giveUp)
            return {nullptr, &jack, describeJackOpenFailure(status, name)};
        std::this_thread::sleep_for(50ms);
    }
}

std::string describeJackOpenFailure(jack_status_t status, std::string_view name) {
    const FailureLine* failure = mostTellingFailure(status);
    if (failure && failure->line) return failure->line;
    if (failure) return "a JACK client named \"" + std::string(name) + "\" is there already";
    char line[64];
    std::snprintf(line, sizeof line, "the JACK client could not be opened (status 0x%x)", unsigned(status));
    return line;
}

} // namespace q27
