#pragma once
#include "host/CommandLine.h"
#include "host/ReplacingFile.h"
#include "platform/HugePages.h"

#include <cstdint>
#include <vector>

namespace q27::host {

// Writes a stereo WAV file block by block into a ReplacingFile: the target appears, or is replaced,
// only on commit(). Blocks gather in a large buffer that goes to the file in one write. The header is
// our own, written again with the real sizes on commit(): float files get the 18-byte `fmt ` chunk
// that a format other than PCM carries (with cbSize) and a `fact` chunk, 16-bit files the 16-byte
// one; there is no PEAK chunk (its time stamp would make the same render differ from run to run). A
// file too long for WAV is written as RF64.
class WavWriter {
public:
    // `frames`: how many will be written. Throws HostFailure when the file cannot be made.
    WavWriter(const NativePath& path, int sampleRate, SampleFormat format, std::int64_t frames);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Throws HostFailure on a write error.
    void write(const float* left, const float* right, std::uint32_t frames);
    // Writes what is buffered and the final header, closes the file and puts it in place. Throws
    // HostFailure on failure.
    void commit();

private:
    void flush();
    // Writes `bytes` at `offset` in the file. Throws HostFailure.
    void writeAt(const void* bytes, std::size_t size, std::int64_t offset);

    NativePath path_;
    ReplacingFile file_;
    int sampleRate_;
    SampleFormat format_;
    bool rf64_;
    std::int64_t dataOffset_ = 0; // where the samples start: the header's length
    huge_pages::Buffer<float> interleaved_; // the buffered frames, left and right alternating
    std::size_t buffered_ = 0;              // frames in interleaved_
    std::vector<std::int16_t> pcm16_;       // interleaved_ as 16-bit samples, for a pcm16 file
    std::int64_t framesWritten_ = 0;
};

} // namespace q27::host
