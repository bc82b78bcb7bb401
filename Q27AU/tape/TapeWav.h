#pragma once
#include "Q27AU/tape/WriteError.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct sf_private_tag;

namespace q27 {

// A WAV file of the tape's format (linear PCM, 2 channels, 16-bit, little-endian) written as the
// frames come. Only ever makes a new file: whatever is already at the path stays untouched. The file is
// held by its writer while open (platform/HeldFiles.h), so a file that nobody holds is not being
// written by anyone. Floats
// become 16-bit as s × 32767, rounded, clipped to ±1 first, so the tape's own samples (s / 32767)
// come back exactly; a NaN is written as silence. One thread at a time.
class TapeWavStream {
public:
    // The most frames a WAV file of this format can count.
    static constexpr std::int64_t maxFrames = (std::int64_t{1} << 32) / 4 - 64;
    // The size of the file before its first frame: the header alone.
    static constexpr std::int64_t headerBytes = 44;

    TapeWavStream() = default;
    ~TapeWavStream(); // finishes the file, as close() does
    TapeWavStream(const TapeWavStream&) = delete;
    TapeWavStream& operator=(const TapeWavStream&) = delete;

    WriteError open(const QString& path, double sampleRate);
    // The two channels must be equally long. After a failed append the file holds what was written
    // before it, and later appends still try.
    WriteError append(std::span<const float> left, std::span<const float> right);
    // Rewrites the header for the frames so far, so a file cut off later still reads up to here.
    void updateHeader();
    // Flushes to disk, writes the final header and closes. Nothing when it was not open.
    WriteError close();

    bool isOpen() const { return file_ != nullptr; }
    // The frames in the file since open(), still after close().
    std::int64_t frames() const { return frames_; }

private:
    sf_private_tag* file_ = nullptr;
    std::int64_t frames_ = 0;
    std::vector<std::int16_t> interleaved_;
};

// Whether the file open at `fd` (at its start, `size` bytes long) holds no frame: it is empty, or a
// WAV header that counts none with nothing after it, as a stream leaves it before its first frame.
bool holdsNoTapeFrame(int fd, std::int64_t size);

// Writes a whole WAV file of the tape's format at `path`, which must not exist yet. On failure a
// partial file may remain; removing it is the caller's business. Any thread.
WriteError writeTapeWAV(std::span<const float> left, std::span<const float> right, const QString& path,
                        double sampleRate);

} // namespace q27
