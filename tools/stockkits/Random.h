#pragma once
#include <cstdint>

namespace q27::stockkits {

// SplitMix64: tiny, fast and fully determined by its seed, so every build writes the same bytes.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), from the top 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double bipolar() { return 2.0 * unit() - 1.0; }

    // An independent stream for another purpose, derived from this one's seed and a tag.
    Random fork(std::uint64_t tag) const {
        return Random(Random(state_ ^ (tag * 0xD1B54A32D192ED03ull)).next());
    }

private:
    std::uint64_t state_;
};

} // namespace q27::stockkits
