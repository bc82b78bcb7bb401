#include "platform/JackClient.h"

#include <chrono>
#include <thread>

namespace q27 {
namespace {

void ignoreJackMessage(const char*) {}

} // namespace

jack_client_t* openJackClient(const char* name, jack_options_t options, const char* serverName) {
    using namespace std::chrono_literals;
    const auto opening =
        static_cast<jack_options_t>(options | JackNoStartServer | (serverName ? JackServerName : 0));
    // For good: a missing server, and one that goes away, get several lines each from libjack.
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);
    const auto giveUp = std::chrono::steady_clock::now() + 2s;
    jack_client_t* client = nullptr;
    for (;;) {
        jack_status_t status{};
        client = serverName ? jack_client_open(name, opening, &status, serverName)
                            : jack_client_open(name, opening, &status);
        if (client || !(status & JackServerError) || std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(50ms);
    }
    return client;
}

} // namespace q27
