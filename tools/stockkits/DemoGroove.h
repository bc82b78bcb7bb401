#pragma once
#include <cstdint>
#include <vector>

namespace q27::stockkits {

// Four bars at 120 BPM as a Standard MIDI File (format 0), playing every pad: notes 36-51.
std::vector<std::uint8_t> demoGrooveMidi();

} // namespace q27::stockkits
