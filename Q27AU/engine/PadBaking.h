#pragma once
#include "Q27AU/engine/PadSettings.h"
#include "Q27AU/engine/PcmBuffer.h"
#include "Q27AU/engine/realtime/PadBuffer.h"

#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

// Every sound setting of a pad is applied once, offline, when a kit is loaded; the kernel only plays
// the result. All of this allocates, reads files and runs a time-pitch render: never call it on the
// render thread. Each call owns its buffers, so calls may run on several threads at once.
namespace q27 {

// Wraps a buffer for the kernel with the pad's loop, gate and volume (as the gain, limited to 0...4;
// not a number gives 0).
// Null when the buffer has no channel or fewer than 2 frames.
std::shared_ptr<const PadBuffer> makePadBuffer(PcmBuffer buffer, const PadSettings& settings);

// Crush, then drive, then tone, then pan, in place; each only when it is at least 0.005 (a negative
// drive or crush is off). tone and pan are limited to -1...1, drive and crush to 0...1.
void bakeCharacter(PcmBuffer& buffer, float tone, float drive, float crush, float pan);

// Transposes by `pitch` semitones (limited to +-24) and plays at `speed` (limited to 0.5...1.5), with
// the silent lead-in and tail trimmed. Absent when the render fails or leaves fewer than 2 frames.
std::optional<PcmBuffer> renderTimePitch(const PcmBuffer& buffer, float pitch, float speed);

// The whole chain for one pad: load, trim/reverse/envelope, character, pitch and speed, wrap.
// Null when any stage fails; `refusal`, when given, then says why.
std::shared_ptr<const PadBuffer> buildPadBuffer(const QString& url, const PadSettings& settings,
                                                QString* refusal = nullptr);

// One pad to bake: its sample file (absent when the pad's path was refused) and its settings.
struct PadSource {
    std::optional<QString> url;
    PadSettings settings;
};

// Bakes several pads at once on threads of its own, at most one fewer than the machine's cores and
// each at the lowest priority (nice 19), so that live audio always finds a core; the calling thread
// only waits. The results are in the order of `sources`. Once `stop` is requested no further pad is
// started and the remaining results stay null. `refusals`, when given, gets why each pad that was
// started failed (empty for the others).
std::vector<std::shared_ptr<const PadBuffer>> buildPadBuffers(const std::vector<PadSource>& sources,
                                                              const std::stop_token& stop = {},
                                                              std::vector<QString>* refusals = nullptr);

} // namespace q27
