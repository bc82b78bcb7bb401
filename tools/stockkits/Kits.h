#pragma once
#include "Level.h"
#include "Voice.h"

#include <string>
#include <vector>

namespace q27::stockkits {

struct FileFormat {
    enum class Container { Wav, Aiff, Caf };
    enum class Encoding { Pcm16, Pcm24, Float };
    Container container;
    Encoding encoding;
    std::string extension; // without the dot
    int rate;
    int channels;
};

struct Sound {
    std::string stem; // "01_Kick": the number orders the pads, the rest names the pad
    Role role;
    Voice voice;
};

struct Kit {
    std::string folder;
    FileFormat format;
    Character character;
    std::vector<Sound> sounds;
};

// The eight stock kits in preset order, sixteen sounds each, kick first.
std::vector<Kit> stockKits();

} // namespace q27::stockkits
