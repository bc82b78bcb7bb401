/*
 * Makes test signals, moves them to and from sound files through libsndfile, and measures what
 * comes back. Samples are held as one float vector per channel and interleaved just for the file
 * calls. The measuring functions take a single channel and work in sample indices, so a result
 * from firstSound can serve as the start for peak, frequency or likeness. Failures and absent
 * sounds are reported in the return value: false, an empty optional or 0.
 */
#include "tests/support/AudioFixtures.h"

#include <QFile>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace q27::test {

bool writeAudioFile(const QString& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                    AudioFileType type) {
    if (channels.empty()) return false;
    // The first channel sets the length; the others must be at least as long, since the loop below
    // indexes them unchecked.
    const std::size_t frames = channels.front().size();
    int container = SF_FORMAT_WAV;
    if (type == AudioFileType::aiff) container = SF_FORMAT_AIFF;
    if (type == AudioFileType::caf) container = SF_FORMAT_CAF;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    // Float samples keep values beyond full scale and avoid the rounding of an integer format.
    info.format = container | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // Closing comes first in the test so that the file is closed even after a short write.
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
}

std::vector<float> sineWave(double frequency, int sampleRate, std::size_t frames, float amplitude) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = amplitude *
                 static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate));
    return out;
}

// The end value is approached but not reached: four frames from 0 to 1 give 0, 0.25, 0.5, 0.75.
std::vector<float> ramp(std::size_t frames, float from, float to) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(frames);
    return out;
}

std::optional<StereoAudio> readAudioFile(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return std::nullopt;
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Mono, multichannel and truncated files all give nullopt; the file is already closed by then.
    if (read != info.frames || info.channels != 2) return std::nullopt;
    StereoAudio audio;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        audio.left.push_back(interleaved[static_cast<std::size_t>(2 * i)]);
        audio.right.push_back(interleaved[static_cast<std::size_t>(2 * i + 1)]);
    }
    return audio;
}

std::optional<std::size_t> firstSound(const std::vector<float>& samples, std::size_t from, float threshold) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold) return i;
    return std::nullopt;
}

std::optional<std::size_t> lastSound(const std::vector<float>& samples, float threshold) {
    // The decrement sits in the condition so that the unsigned index visits 0 and then stops, and
    // an empty vector is never read.
    for (std::size_t i = samples.size(); i-- > 0;)
        if (std::abs(samples[i]) > threshold) return i;
    return std::nullopt;
}

// The range is [from, to), cut at the end of the samples; an empty range gives 0.
float peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        p = std::max(p, std::abs(samples[i]));
    return p;
}

// Counts upward zero crossings, so a signal that starts exactly at zero has its first one a period
// later.
double frequency(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to) {
    std::optional<double> first, last;
    int crossings = 0;
    for (std::size_t i = from + 1; i < std::min(to, samples.size()); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Where the line between the two samples crosses zero.
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (!first) first = at;
            last = at;
            ++crossings;
        }
    if (crossings < 2) return 0;
    // n crossings span n - 1 periods: crossings at 48, 96 and 144 at 48000 Hz give 2 * 48000 / 96
    // = 1000 Hz.
    return (crossings - 1) * sampleRate / (*last - *first);
}

// How alike two stretches of sound are in shape, whatever their levels: 1 when one is the other scaled.
double likeness(const std::vector<float>& a, std::size_t from, const std::vector<float>& b,
                std::size_t length) {
    // Checking from first keeps the unsigned subtraction from wrapping round to a huge length.
    if (from > a.size() || a.size() - from < length || b.size() < length) return 0; // not all there
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < length; ++i) {
        ab += double(a[from + i]) * b[i];
        aa += double(a[from + i]) * a[from + i];
        bb += double(b[i]) * b[i];
    }
    // Dividing by both energies removes level: {1, 2} against {2, 4} gives 10 / sqrt(5 * 20) = 1,
    // and an inverted copy gives -1. Silence on either side gives 0 instead of a division by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace q27::test
