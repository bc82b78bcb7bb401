#pragma once
#include <cstddef>
#include <vector>

namespace q27 {

// Decoded audio: one float array per channel, all of the same length.
struct PcmBuffer {
    double sampleRate = 48000;
    std::vector<std::vector<float>> channels;

    std::size_t frameLength() const { return channels.empty() ? 0 : channels.front().size(); }
    std::size_t channelCount() const { return channels.size(); }
};

// What every loaded buffer is brought to (a mono file keeps its one channel), and what the kernel plays.
struct PcmFormat {
    double sampleRate;
    std::size_t channels;
};
inline constexpr PcmFormat standardFormat{48000, 2};

} // namespace q27
