#pragma once
#include "host/CommandLine.h"

namespace q27::host {

// `q27 render`: plays a MIDI file through the unit offline, block by block, into a WAV file.
// Throws HostFailure for anything that stops it (unreadable MIDI file, unwritable output, a kit that
// cannot be loaded).
void renderOffline(const RenderOptions& options);

} // namespace q27::host
