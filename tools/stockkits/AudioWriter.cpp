/*
 * Writes a buffer of interleaved samples to disk through libsndfile: maps the format to its flags,
 * opens, writes, closes, and hands back the first failure as text.
 */
#include "AudioWriter.h"

#include <sndfile.h>

namespace q27::stockkits {
namespace {

int sndfileFormat(const FileFormat& f) {
    int major = 0;
    switch (f.container) {
    case FileFormat::Container::Wav:
        major = SF_FORMAT_WAV;
        break;
    case FileFormat::Container::Aiff:
        major = SF_FORMAT_AIFF;
        break;
    case FileFormat::Container::Caf:
        major = SF_FORMAT_CAF;
        break;
    }
    switch (f.encoding) {
    case FileFormat::Encoding::Pcm16:
        return major | SF_FORMAT_PCM_16;
    case FileFormat::Encoding::Pcm24:
        return major | SF_FORMAT_PCM_24;
    case FileFormat::Encoding::Float:
        return major | SF_FORMAT_FLOAT;
    }
    return major;
}

} // namespace

std::string writeAudio(const std::filesystem::path& path, const FileFormat& format,
                       const std::vector<float>& frames) {
    SF_INFO info{};
    info.samplerate = format.rate;
    info.channels = format.channels;
    info.format = sndfileFormat(format);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists when opening fails, so the message comes from libsndfile's global error
    // state.
    if (!file) return sf_strerror(nullptr);
    // The peak chunk carries a time stamp; without it every build writes the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Counts frames, not samples, and needs a nonzero channel count. 96000 samples in stereo make
    // 48000 frames; a trailing partial frame is left out, so 9 samples write 4.
    const auto count = static_cast<sf_count_t>(frames.size() / format.channels);
    std::string error;
    if (sf_writef_float(file, frames.data(), count) != count) error = sf_strerror(file);
    if (sf_close(file) != 0 && error.empty()) error = "could not finish the file";
    return error;
}

} // namespace q27::stockkits
