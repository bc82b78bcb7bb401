#pragma once
#include <vector>

namespace q27::stockkits {

// What a sound is in the kit, which sets how loud it sits beside the kick.
enum class Role { Kick, Snare, Tom, Crash, Ride, Hat, Percussion, Effect };

// Levels one kit's sounds (interleaved frames, `channels` each, at `rate`), the same way for every
// kit: each sound by its own loudness to its role's place in the mix, then the kit as a whole so its
// loudest sound, the kick or the crash, peaks at -6 dBFS; no other sound peaks closer to that than
// half its role's distance. Level.cpp holds the figures.
void levelKit(std::vector<std::vector<float>>& sounds, const std::vector<Role>& roles, int channels,
              double rate);

} // namespace q27::stockkits
