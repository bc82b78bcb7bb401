#pragma once
// Opening a client of the JACK server that runs: the instrument's own, the takes preview's, and
// the tests' listeners all open theirs here.
#include <jack/jack.h>

namespace q27 {

// Opens a client of a JACK server that is already running; never starts one. libjack's messages are
// kept quiet from then on (it explains a missing server, and one that goes away, at length; callers say
// what matters in one line of their own). A server that is up
// but answers with a communication error, as one does while many clients and servers start at once, is asked
// again for up to two seconds. `serverName` picks a server other than the default one. Null when none takes
// the client.
jack_client_t* openJackClient(const char* name, jack_options_t options = JackNullOption,
                              const char* serverName = nullptr);

} // namespace q27
