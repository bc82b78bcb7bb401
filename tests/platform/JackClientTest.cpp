// The line a failed JACK client open gives, from the status libjack answered: the plain "no JACK server
// is running" only when there was no server to reach, else what was refused; the most telling reason
// when libjack sets several.
#include "platform/JackClient.h"

#include <gtest/gtest.h>

namespace q27 {
namespace {

jack_status_t bits(int value) {
    return static_cast<jack_status_t>(value);
}

TEST(JackClient, AFailedOpenSaysWhyFromTheStatus) {
    const struct {
        jack_status_t status;
        const char* line;
    } cases[] = {
        // What libjack answers with no server under that name, and with one that hangs up.
        {bits(JackFailure | JackServerFailed), "no JACK server is running"},
        {bits(JackFailure | JackServerError),
         "the JACK server could not be talked to (a communication error)"},
        // A server that explains its refusal: that, over the communication error reported with it.
        {bits(JackFailure | JackServerError | JackNameNotUnique),
         "a JACK client named \"q27\" is there already"},
        {bits(JackFailure | JackServerError | JackVersionError),
         "the JACK server speaks another protocol version than this libjack"},
        {bits(JackFailure | JackInvalidOption), "libjack refused the client's options"},
        {bits(JackFailure | JackShmFailure), "JACK's shared memory cannot be reached"},
        {bits(JackFailure | JackInitFailure), "the JACK client could not be initialised"},
        {bits(JackFailure | JackLoadFailure), "the JACK server could not load the client"},
        {bits(JackFailure | JackNoSuchClient), "the JACK server knows no such client"},
        {bits(JackFailure | JackBackendError), "the JACK server's audio backend failed"},
        {bits(JackFailure | JackClientZombie), "the JACK server dropped the client as unresponsive"},
        // Nothing said beyond failing: the status itself.
        {bits(JackFailure), "the JACK client could not be opened (status 0x1)"},
        {bits(0), "the JACK client could not be opened (status 0x0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeJackOpenFailure(c.status, "q27"), c.line) << "status 0x" << std::hex << c.status;
}

} // namespace
} // namespace q27
