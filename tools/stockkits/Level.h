#pragma once
#include <vector>

namespace q27::stockkits {

// Scales a kit's sounds (interleaved frames, `channels` each) by one gain so that all of them
// started together peak at `ceilingDb`, measured between the samples too.
void levelKit(std::vector<std::vector<float>>& sounds, int channels, double ceilingDb);

} // namespace q27::stockkits
