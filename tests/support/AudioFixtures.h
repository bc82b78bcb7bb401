#pragma once
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// Small audio files for tests, written with libsndfile as 32-bit float so what is read back is exact;
// files and recordings read back whole, and the measures tests take of them.
namespace q27::test {

enum class AudioFileType { wav, aiff, caf };

// One vector per channel, all of the same length. Returns false when the file cannot be written.
bool writeAudioFile(const QString& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                    AudioFileType type = AudioFileType::wav);

std::vector<float> sineWave(double frequency, int sampleRate, std::size_t frames, float amplitude = 0.5f);
// Evenly spaced values from `from` towards `to`: frame i holds from + (to - from) * i / frames.
std::vector<float> ramp(std::size_t frames, float from = 0, float to = 1);

struct StereoAudio {
    int sampleRate = 0;
    int format = 0; // libsndfile's SF_FORMAT_* bits
    std::vector<float> left, right;
};
// None when the file cannot be read.
std::optional<StereoAudio> readAudioFile(const QString& path);

// Index of the first sample whose magnitude is above `threshold`, searching from `from`; none if no sample
// is.
std::optional<std::size_t> firstSound(const std::vector<float>& samples, std::size_t from = 0,
                                      float threshold = 1e-6f);
// Index of the last such sample, none if there is none.
std::optional<std::size_t> lastSound(const std::vector<float>& samples, float threshold = 1e-6f);
float peak(const std::vector<float>& samples, std::size_t from, std::size_t to);
// Frequency from rising zero crossings over [from, to).
double frequency(const std::vector<float>& samples, int sampleRate, std::size_t from, std::size_t to);

// How alike two stretches of sound are in shape, whatever their levels: 1 when one is the other scaled.
double likeness(const std::vector<float>& a, std::size_t from, const std::vector<float>& b,
                std::size_t length);

} // namespace q27::test
