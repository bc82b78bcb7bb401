#pragma once
// Opening a client of the JACK server that runs: the instrument's own, the takes preview's, and
// the tests' listeners all open theirs here. The program's clients also give libjack their callbacks
// here, and leave it a client whose server went away.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <memory>
#include <string>
#include <string_view>

namespace q27 {

// libjack's functions that the program calls, resolved from libjack.so.0 when a client is first
// opened: a program that never opens one (a render) never loads libjack. Plain pointers, so the
// process callbacks call through them without a lock.
struct JackFunctions {
    decltype(&::jack_client_open) client_open;
    decltype(&::jack_client_close) client_close;
    decltype(&::jack_set_error_function) set_error_function;
    decltype(&::jack_set_info_function) set_info_function;
    decltype(&::jack_activate) activate;
    decltype(&::jack_deactivate) deactivate;
    decltype(&::jack_get_sample_rate) get_sample_rate;
    decltype(&::jack_get_buffer_size) get_buffer_size;
    decltype(&::jack_set_process_callback) set_process_callback;
    decltype(&::jack_set_buffer_size_callback) set_buffer_size_callback;
    decltype(&::jack_set_sample_rate_callback) set_sample_rate_callback;
    decltype(&::jack_on_shutdown) on_shutdown;
    decltype(&::jack_port_register) port_register;
    decltype(&::jack_port_name) port_name;
    decltype(&::jack_port_get_buffer) port_get_buffer;
    decltype(&::jack_get_ports) get_ports;
    decltype(&::jack_connect) connect;
    decltype(&::jack_free) free;
    decltype(&::jack_transport_query) transport_query;
    decltype(&::jack_frames_since_cycle_start) frames_since_cycle_start;
    decltype(&::jack_port_get_latency_range) port_get_latency_range;
    decltype(&::jack_midi_get_event_count) midi_get_event_count;
    decltype(&::jack_midi_event_get) midi_event_get;
    decltype(&::jack_ringbuffer_create) ringbuffer_create;
    decltype(&::jack_ringbuffer_free) ringbuffer_free;
    decltype(&::jack_ringbuffer_read) ringbuffer_read;
    decltype(&::jack_ringbuffer_read_space) ringbuffer_read_space;
    decltype(&::jack_ringbuffer_write) ringbuffer_write;
    decltype(&::jack_ringbuffer_write_space) ringbuffer_write_space;
};

// A client openJackClient opened, with the functions that drive it.
struct OpenedJackClient {
    jack_client_t* client = nullptr;     // null when none took the client
    const JackFunctions* jack = nullptr; // null when libjack could not be loaded
    std::string failure;                 // why there is no client, in one line
};

// Opens a client of a JACK server that is already running; never starts one. libjack's messages are
// kept quiet from then on (it explains a missing server, and one that goes away, at length; callers say
// what matters in one line of their own). A server that is up but answers with a communication error,
// as one does while many clients and servers start at once, is asked again for up to two seconds.
// `serverName` picks a server other than the default one. Without a client the failure says why (see
// describeJackOpenFailure), or that JACK cannot be loaded and the dynamic linker's reason. It waits on
// the server for as long as the server takes to answer, forever for one that is stopped: a thread that
// must stay responsive never calls it.
OpenedJackClient openJackClient(const char* name, jack_options_t options = JackNullOption,
                                const char* serverName = nullptr);

// Why jack_client_open answered no client named `name`, in one line, from the status it gave: "no JACK
// server is running" when there was none to connect to, else what the server or libjack refused.
std::string describeJackOpenFailure(jack_status_t status, std::string_view name);

// What a client does on libjack's threads. libjack cancels those threads when it closes the client,
// asynchronously (at whatever instruction they are), also while one is inside a callback: a forced
// unwind out of the middle of a callback would leave its work half done, and one that meets a noexcept
// frame ends the program. So libjack never calls these bodies itself: the callbacks setJackCallbacks
// gives it run each body with the thread's cancellation off and then put it back as it was, so a
// cancel waits until the body has returned and acts in libjack's own frames.
struct JackCallbacks {
    int (*process)(jack_nframes_t frames, void* context) noexcept = nullptr;
    void (*formatChanged)(void* context) noexcept = nullptr; // the buffer size or the sample rate
    void (*shutDown)(void* context) noexcept = nullptr;      // the server went away or dropped the client
    void* context = nullptr;
};

// Gives `client`, not active yet, a callback for each body `callbacks` has. `callbacks` stays where it
// is, and its context alive, until the client is closed (after shutDown: until leaveToLibjack lets go).
void setJackCallbacks(const JackFunctions& jack, jack_client_t* client, const JackCallbacks& callbacks);

// A client whose server shut it down (its shutDown has been called) is never closed by the program:
// libjack closes and frees every such client itself, at the start of the process's next client open,
// on whichever thread opens. A close of ours would wait for that open (libjack runs one open or close
// at a time) or come after it and touch a freed client; and closing a client whose server died can
// wait for good inside libjack, holding up every later open. libjack's threads may call the client's
// callbacks until it closes it: `callbacks` (whatever keeps their context alive) is kept until an
// openJackClient that starts after this call has returned. Any thread.
void leaveToLibjack(std::shared_ptr<const void> callbacks);

} // namespace q27
