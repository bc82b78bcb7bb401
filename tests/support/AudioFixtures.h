#pragma once
#include <QString>

#include <cstddef>
#include <vector>

// Small audio files for tests, written with libsndfile as 32-bit float so what is read back is exact.
namespace q27::test {

enum class AudioFileType { wav, aiff, caf };

// One vector per channel, all of the same length. Returns false when the file cannot be written.
bool writeAudioFile(const QString& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                    AudioFileType type = AudioFileType::wav);

std::vector<float> sineWave(double frequency, int sampleRate, std::size_t frames, float amplitude = 0.5f);
// Evenly spaced values from `from` towards `to`: frame i holds from + (to - from) * i / frames.
std::vector<float> ramp(std::size_t frames, float from = 0, float to = 1);

} // namespace q27::test
