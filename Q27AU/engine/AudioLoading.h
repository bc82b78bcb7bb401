#pragma once
#include "Q27AU/engine/PcmBuffer.h"

#include <QString>

#include <optional>

namespace q27 {

// Reads a WAV, AIFF or CAF file whole and brings it to standardFormat (48 kHz, 2 channels): a mono
// file plays on both channels, a file of more channels keeps its first two. The file is opened as
// another program's file (a regular file of at most 2 GiB, never waiting on a FIFO). Absent, with one
// "kit" line saying why, when the file cannot be opened or read, is empty, is longer than a 32-bit
// frame count or cannot be converted.
std::optional<PcmBuffer> loadPCM(const QString& path);

} // namespace q27
