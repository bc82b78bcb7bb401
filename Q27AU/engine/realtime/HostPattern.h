#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace q27 {

// A flattened pattern as the step clock plays it: the chain of pattern slots laid end to end.
// Immutable once built; shared by reference between the face and the render thread.
class HostPattern {
public:
    struct Hit {
        int step = 0;
        int pad = 0;
        float level = 0;
    };

    // Keeps, in order, the hits with 0 <= step < steps and 0 <= pad < 16, each level clamped to 0...1.
    // A step count below 1 makes a one-step pattern.
    HostPattern(int steps, std::span<const Hit> events);

    int steps = 1;
    std::vector<int> at;      // step of each hit
    std::vector<int> pad;     // pad index of each hit
    std::vector<float> level; // level of each hit

    int count() const noexcept { return static_cast<int>(at.size()); }

    // The indexes of the hits on pattern step `step`, in pattern order. Realtime-safe.
    std::span<const int> hitsAt(int step) const noexcept;

private:
    std::vector<int> byStep_; // hit indexes sorted by step, pattern order kept within a step
};

} // namespace q27
