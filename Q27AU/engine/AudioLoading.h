#pragma once
#include "Q27AU/engine/PcmBuffer.h"

#include <QString>

#include <optional>

namespace q27 {

// What the loader accepts, checked before anything is allocated: a file at 1 Hz would otherwise ask
// for 48,000 times its length, and a long one for gigabytes.
namespace loadable {
inline constexpr int kLowestRate = 1000;
inline constexpr int kHighestRate = 768000;
inline constexpr double kLongestSeconds = 20 * 60;
} // namespace loadable

// Reads a WAV, AIFF or CAF file whole and brings it to standardFormat (48 kHz, 2 channels): a mono
// file plays on both channels, a file of more channels keeps its first two, and samples that are not
// finite numbers become silence. The file is opened as another program's file (a regular file of at
// most 2 GiB, never waiting on a FIFO). Absent, with one "kit" line saying why, when the file cannot
// be opened or read, is empty, has a rate outside the loadable ones, is longer than the loadable
// length or cannot be converted.
std::optional<PcmBuffer> loadPCM(const QString& path);

} // namespace q27
