#pragma once
#include "Q27AU/engine/PcmBuffer.h"

#include <QString>
#include <sndfile.h>

#include <cstdint>
#include <optional>

namespace q27 {

// What the loader accepts, checked before anything is allocated: a file at 1 Hz would otherwise ask
// for 48,000 times its length, and a long one for gigabytes.
namespace loadable {
inline constexpr int kLowestRate = 1000;
inline constexpr int kHighestRate = 768000;
inline constexpr double kLongestSeconds = 20 * 60;
// The largest sample value kept, far above any recording (1 is full scale). Sixteen voices at the
// largest pad volume then sum to a finite number, however large the values a float file holds.
inline constexpr float kLoudestSample = 16;
} // namespace loadable

// Why a sound file of this form is not loaded (no audio, a rate outside the loadable ones, longer
// than the loadable length), or empty when it is. What a dropped file is checked against too.
QString unloadableReason(const SF_INFO& info);

// Reads a WAV, AIFF or CAF file whole and brings it to standardFormat's rate (48 kHz): a mono file
// stays one channel (held once, played on both), a file of more channels keeps its first two, samples that are not
// finite numbers become silence and the others are held within ±loadable::kLoudestSample. The file is opened
// as another program's file (a regular file of at most 2 GiB, never waiting on a FIFO). Absent, with one
// "kit" line saying why, when the file cannot be opened or read, is empty, has a rate outside the loadable
// ones, is longer than the loadable length or cannot be converted. When `refusal` is given, the reason
// (without the path) is also written there.
std::optional<PcmBuffer> loadPCM(const QString& path, QString* refusal = nullptr);

// A count that moves on while any sample load or bake in the process works (a piece read, a block
// stretched): a waiter tells a load that is slow from one that is stuck by it.
std::uint64_t loadProgress();
// Called by the loading and baking stages as they work; any thread, never blocks.
void noteLoadProgress();

} // namespace q27
