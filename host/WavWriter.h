#pragma once
#include "host/CommandLine.h"
#include "host/ReplacingFile.h"
#include "platform/HugePages.h"

#include <sndfile.h>

#include <cstdint>

namespace q27::host {

// Writes a stereo WAV file block by block into a ReplacingFile: the target appears, or is replaced,
// only on commit(). Blocks gather in a large buffer that goes to the file in one write, and the file
// carries no PEAK chunk (its time stamp would make the same render differ from run to run). A file
// too long for WAV is written as RF64.
class WavWriter {
public:
    // `frames`: how many will be written. Throws HostFailure when the file cannot be made.
    WavWriter(const NativePath& path, int sampleRate, SampleFormat format, std::int64_t frames);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Throws HostFailure on a write error.
    void write(const float* left, const float* right, std::uint32_t frames);
    // Writes what is buffered, closes the file and puts it in place. Throws HostFailure on failure.
    void commit();

private:
    void flush();

    NativePath path_;
    ReplacingFile file_;
    SNDFILE* sound_ = nullptr;
    huge_pages::Buffer<float> interleaved_; // the buffered frames, left and right alternating
    std::size_t buffered_ = 0;       // frames in interleaved_
};

} // namespace q27::host
