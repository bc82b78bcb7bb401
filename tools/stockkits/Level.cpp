#include "Level.h"

#include "Dsp.h"

#include <array>

namespace q27::stockkits {
namespace {

constexpr int kOversample = 4;
constexpr int kHalfTaps = 16;

using Phases = std::array<std::array<double, 2 * kHalfTaps>, kOversample>;

// A Hann-windowed sinc for each position between two samples: tap k weighs the sample k - kHalfTaps
// + 1 frames away.
Phases interpolators() {
    Phases phases{};
    for (int p = 0; p < kOversample; ++p)
        for (int k = 0; k < 2 * kHalfTaps; ++k) {
            const double t = k - kHalfTaps + 1 - static_cast<double>(p) / kOversample;
            const double window = 0.5 * (1.0 + std::cos(std::numbers::pi * t / kHalfTaps));
            phases[p][k] = t == 0.0 ? 1.0 : window * std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        }
    return phases;
}

// The peak of the band-limited signal the samples stand for, as a true-peak meter finds it: four
// points per sample. The loader resamples the kit, and a new sample can land on a peak the old ones
// straddled.
double truePeak(const std::vector<double>& interleaved, int channels) {
    static const Phases phases = interpolators();
    const auto frames = static_cast<long>(interleaved.size()) / channels;
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
        for (long n = 0; n < frames; ++n)
            for (int p = 0; p < kOversample; ++p) {
                double y = 0.0;
                for (int k = 0; k < 2 * kHalfTaps; ++k) {
                    const long at = n + k - kHalfTaps + 1;
                    if (at >= 0 && at < frames) y += phases[p][k] * interleaved[at * channels + c];
                }
                peak = std::max(peak, std::abs(y));
            }
    return peak;
}

} // namespace

void levelKit(std::vector<std::vector<float>>& sounds, int channels, double ceilingDb) {
    std::vector<double> sum;
    for (const std::vector<float>& sound : sounds) {
        sum.resize(std::max(sum.size(), sound.size()), 0.0);
        for (std::size_t i = 0; i < sound.size(); ++i)
            sum[i] += sound[i];
    }
    const double peak = truePeak(sum, channels);
    if (peak <= 0.0) return;
    const double gain = dbToGain(ceilingDb) / peak;
    for (std::vector<float>& sound : sounds)
        for (float& x : sound)
            x = static_cast<float>(x * gain);
}

} // namespace q27::stockkits
