#pragma once
// A JACK client for tests that keeps everything reaching its two inputs from its first active cycle
// on, up to a fixed length; `end` says how much its process thread has handed over.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace q27::test {

struct JackRecorder {
    explicit JackRecorder(std::size_t capacity)
        : capacity(capacity), channels{std::vector<float>(capacity), std::vector<float>(capacity)} {}
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;
    ~JackRecorder() {
        if (client) jack_client_close(client);
    }

    // Takes the opened client (null when it could not open), registers the inputs in_L and in_R and
    // activates it with this as its process callback. False when JACK refused any of it.
    bool start(jack_client_t* opened) {
        client = opened;
        if (!client) return false;
        inputs[0] = jack_port_register(client, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inputs[1] = jack_port_register(client, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!inputs[0] || !inputs[1]) return false;
        jack_set_process_callback(client, &JackRecorder::process, this);
        return jack_activate(client) == 0;
    }

    const std::size_t capacity;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {};
    std::vector<float> channels[2];
    std::atomic<std::size_t> end{0};

private:
    static int process(jack_nframes_t frames, void* arg) {
        auto& self = *static_cast<JackRecorder*>(arg);
        const std::size_t at = self.end.load();
        if (at + frames > self.capacity) return 0;
        for (int c = 0; c < 2; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self.inputs[c], frames));
            std::copy(in, in + frames, self.channels[c].begin() + static_cast<std::ptrdiff_t>(at));
        }
        self.end.store(at + frames);
        return 0;
    }
};

} // namespace q27::test
