#pragma once
#include "Kits.h"

#include <filesystem>
#include <string>
#include <vector>

namespace q27::stockkits {

// Writes interleaved frames in the given format. Returns an empty string or libsndfile's error.
std::string writeAudio(const std::filesystem::path& path, const FileFormat& format,
                       const std::vector<float>& frames);

} // namespace q27::stockkits
