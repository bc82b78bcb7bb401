#pragma once
#include "host/CommandLine.h"

#include <QString>

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace q27::host {

// Writes a stereo WAV file block by block into a temporary file beside the target, which replaces
// the target only on commit(): a failed or interrupted render never leaves a half file under the
// target's name, nor destroys a file that was there. A file too long for WAV is written as RF64.
class WavWriter {
public:
    // `frames`: how many will be written. Throws HostFailure when the temporary file cannot be made.
    WavWriter(const QString& path, int sampleRate, SampleFormat format, std::int64_t frames);
    ~WavWriter(); // removes the temporary file unless committed
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Throws HostFailure on a write error.
    void write(const float* left, const float* right, std::uint32_t frames);
    // Closes the file and renames it over the target. Throws HostFailure on failure.
    void commit();

private:
    QString path_;
    QString temporaryPath_;
    SNDFILE* file_ = nullptr;
    std::vector<float> interleaved_;
    bool committed_ = false;
};

} // namespace q27::host
