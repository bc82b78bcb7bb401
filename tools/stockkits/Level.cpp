#include "Level.h"

#include "Dsp.h"

#include <cassert>
#include <limits>
#include <utility>

namespace q27::stockkits {
namespace {

// Where the kit's loudest sound peaks. Voices add up without a limiter, so the loudest single hit
// leaves 6 dB for the hits that land on it; a pattern that stacks more keeps under full scale by its
// velocities.
constexpr double kLoudestPeakDb = -6.0;

// Each role's loudness beside the kick, in dB, as a drummer mixes a kit: snare and toms close to the
// kick, the crash a little under them, the ride, hats and the small percussion well under.
double balanceDb(Role role) {
    switch (role) {
    case Role::Kick:
        return 0.0;
    case Role::Snare:
        return -1.0;
    case Role::Tom:
        return -2.0;
    case Role::Crash:
        return -3.0;
    case Role::Effect:
        return -5.0;
    case Role::Ride:
        return -6.0;
    case Role::Hat:
    case Role::Percussion:
        return -8.0;
    }
    return 0.0;
}

// How far a sound may peak under the kit's peak at least: half its role's distance in loudness. A
// short, sharp sound (a hat, a click, a snare) needs a tall peak to sound as loud as its place asks;
// this keeps it under the kick on a meter too. Only the kick and the crash reach the kit's peak.
double peakRoomDb(Role role) {
    return role == Role::Kick || role == Role::Crash ? 0.0 : -0.5 * balanceDb(role);
}

// How loud a hit sounds: the loudest 100 ms of the sound, weighted as the ear hears (the lows below
// 40 Hz count less, the presence range above 1.7 kHz 4 dB more), the channels' power averaged so a
// mono file and a centred stereo one compare alike. In dB of mean square.
double loudnessDb(const std::vector<float>& sound, int channels, double rate) {
    const std::size_t frames = sound.size() / channels;
    const std::size_t window = std::max<std::size_t>(1, std::lround(0.1 * rate));
    const double presence = dbToGain(4.0) - 1.0;
    std::vector<double> power(frames, 0.0);
    for (int c = 0; c < channels; ++c) {
        Svf lows, shelf;
        lows.setup(38.0, 0.5, rate);
        shelf.setup(1682.0, std::numbers::sqrt2 / 2.0, rate);
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = lows.process(sound[i * channels + c], Svf::Mode::Highpass);
            const double y = x + presence * shelf.process(x, Svf::Mode::Highpass);
            power[i] += y * y / channels;
        }
    }
    double sum = 0.0, loudest = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        sum += power[i];
        if (i >= window) sum -= power[i - window];
        loudest = std::max(loudest, sum);
    }
    return 10.0 *
           std::log10(std::max(loudest / static_cast<double>(window), std::numeric_limits<double>::min()));
}

double peakDb(const std::vector<float>& sound) {
    float peak = 0.0f;
    for (float x : sound)
        peak = std::max(peak, std::abs(x));
    return 20.0 * std::log10(std::max<double>(peak, std::numeric_limits<float>::min()));
}

} // namespace

void levelKit(std::vector<std::vector<float>>& sounds, const std::vector<Role>& roles, int channels,
              double rate) {
    assert(sounds.size() == roles.size());
    // Where each sound would peak with its loudness at its role's place beside the kick. The kit's
    // first kick and its crash set the kit's peak.
    std::vector<double> peaks(sounds.size()), balancedPeaks(sounds.size());
    double kitPeakDb = -std::numeric_limits<double>::infinity();
    bool kickSeen = false;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        peaks[i] = peakDb(sounds[i]);
        balancedPeaks[i] = peaks[i] + balanceDb(roles[i]) - loudnessDb(sounds[i], channels, rate);
        const bool firstKick = roles[i] == Role::Kick && !std::exchange(kickSeen, true);
        if (firstKick || roles[i] == Role::Crash) kitPeakDb = std::max(kitPeakDb, balancedPeaks[i]);
    }
    // The kit moves as a whole to put its peak at kLoudestPeakDb; a sound that would peak too close to
    // it stops short.
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const double ceilingDb = kitPeakDb - peakRoomDb(roles[i]);
        const double targetDb = kLoudestPeakDb + std::min(balancedPeaks[i], ceilingDb) - kitPeakDb;
        const double gain = dbToGain(targetDb - peaks[i]);
        for (float& x : sounds[i])
            x = static_cast<float>(x * gain);
    }
}

} // namespace q27::stockkits
