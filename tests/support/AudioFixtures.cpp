#include "tests/support/AudioFixtures.h"

#include <QFile>
#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace q27::test {

bool writeAudioFile(const QString& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                    AudioFileType type) {
    if (channels.empty()) return false;
    const std::size_t frames = channels.front().size();
    int container = SF_FORMAT_WAV;
    if (type == AudioFileType::aiff) container = SF_FORMAT_AIFF;
    if (type == AudioFileType::caf) container = SF_FORMAT_CAF;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    info.format = container | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
}

std::vector<float> sineWave(double frequency, int sampleRate, std::size_t frames, float amplitude) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = amplitude *
                 static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate));
    return out;
}

std::vector<float> ramp(std::size_t frames, float from, float to) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(frames);
    return out;
}

} // namespace q27::test
