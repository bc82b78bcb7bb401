// Writes the eight stock kits and the demo groove into a resources folder at build time:
//   q27_stockkits <resources dir>  ->  <dir>/StockKits/<kit>/<nn>_<Name>.<ext>, <dir>/demo/demo-groove.mid
// Every sound is synthesised here from a fixed seed, so each build writes the same bytes.
#include "AudioWriter.h"
#include "DemoGroove.h"
#include "Kits.h"
#include "Level.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <system_error>

namespace fs = std::filesystem;
using namespace q27::stockkits;

namespace {

constexpr std::uint64_t kSeed = 0x51270001C0FFEEull;

bool writeKit(const fs::path& stockKits, const Kit& kit, std::size_t kitIndex) {
    const fs::path folder = stockKits / kit.folder;
    std::error_code ec;
    // Start empty: a sound renamed since the last build must not linger as a seventeenth file.
    fs::remove_all(folder, ec);
    if (!fs::create_directories(folder, ec) && ec) {
        std::fprintf(stderr, "q27_stockkits: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    const Random kitRandom = Random(kSeed).fork(kitIndex);
    std::vector<std::vector<float>> sounds;
    std::vector<Role> roles;
    for (std::size_t i = 0; i < kit.sounds.size(); ++i) {
        sounds.push_back(render(kit.sounds[i].voice, kit.character, kit.format.rate, kit.format.channels,
                                kitRandom.fork(i)));
        roles.push_back(kit.sounds[i].role);
    }
    levelKit(sounds, roles, kit.format.channels, kit.format.rate);
    for (std::size_t i = 0; i < kit.sounds.size(); ++i) {
        const fs::path path = folder / (kit.sounds[i].stem + "." + kit.format.extension);
        if (const std::string error = writeAudio(path, kit.format, sounds[i]); !error.empty()) {
            std::fprintf(stderr, "q27_stockkits: cannot write %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

bool writeDemo(const fs::path& demoFolder) {
    std::error_code ec;
    fs::create_directories(demoFolder, ec);
    const fs::path path = demoFolder / "demo-groove.mid";
    const std::vector<std::uint8_t> bytes = demoGrooveMidi();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "q27_stockkits: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: q27_stockkits <resources dir>\n");
        return 2;
    }
    const fs::path resources = argv[1];
    const std::vector<Kit> kits = stockKits();
    // Kits share nothing, so each renders on its own thread: the build step stays short.
    std::vector<std::future<bool>> written;
    for (std::size_t k = 0; k < kits.size(); ++k)
        written.push_back(
            std::async(std::launch::async, writeKit, resources / "StockKits", std::cref(kits[k]), k));
    bool ok = writeDemo(resources / "demo");
    for (std::future<bool>& w : written)
        ok = w.get() && ok;
    return ok ? 0 : 1;
}
