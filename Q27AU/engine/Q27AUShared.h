#pragma once
#include "Q27AU/engine/PadSettings.h"
#include "platform/Log.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kit the companion app publishes in the product's app-group container: AUKit/kit.json beside a
// folder of sample files, AUKit/samples/. Another program writes it, so decoding is strict and all or
// nothing, and sample paths are checked before use.
namespace q27::Q27AUShared {

struct Pad {
    std::int64_t pad = 0; // 0-15 from the top-left; entries outside that range play nowhere
    std::string file;     // relative to AUKit/samples/, may hold sub-folders
    std::string name;
    float volume = 1;
    float pitch = 0; // semitones
    float speed = 1;
    float attack = 0;
    float release = 0;
    bool loop = false;
    bool gate = false;
    bool reverse = false;
    float start = 0;
    float end = 1;
    // Absent counts as 0 for every reader.
    std::optional<float> tone;
    std::optional<float> drive;
    std::optional<float> crush;
    std::optional<float> pan;

    // The settings as every reader takes them: an absent optional counts as 0.
    PadSettings settings() const;

    bool operator==(const Pad&) const = default;
};

struct Kit {
    std::string name;
    double revision = 0;
    std::vector<Pad> pads;

    // A kit nests three deep; a document nested deeper than this is none, and is refused unparsed.
    static constexpr int kDeepestNesting = 32;

    // Absent when the bytes are not a kit: empty, nested deeper than kDeepestNesting, malformed JSON,
    // a required key missing or null, a value of the wrong JSON kind, a "pad" that is not an integral
    // number within 64 bits, or a number out of range for its field; `failure`, when given, then says
    // why in a few words ("pads[2]: \"loop\" is not true or false"). Unknown keys are ignored; an
    // optional key holding null is absent.
    static std::optional<Kit> decode(std::string_view json, std::string* failure = nullptr);
    // Keys in field order; absent optionals are left out.
    std::string encode() const;

    bool operator==(const Kit&) const = default;
};

// The app group's container ("group." + product id), looked up on every call; absent when the
// group's folder does not exist.
std::optional<QString> containerURL();
std::optional<QString> kitJSONURL(); // <container>/AUKit/kit.json
std::optional<QString> samplesURL(); // <container>/AUKit/samples/

// The kit as every reader sees it: absent when there is no container, no readable kit.json or the
// document does not decode. kit.json is opened as another program's file: a regular file of at most
// 1 MiB, never waited on. One that is there but refused (not a regular file, too large, unreadable,
// not a kit) is logged with why, once for each revision of the file however often it is read.
std::optional<Kit> readKit();

// The sample file a pad names, inside `samples`. Absent when `file` leads outside that folder (an
// absolute path, ".." steps that climb out, or a symbolic link that resolves outside it), or when its
// path cannot be followed to tell (a folder on the way that may not be searched, a loop of links);
// `failure`, when given, then says which in a few words: "\"../x.wav\" leads outside the samples
// folder", or the path that could not be followed and the system's reason. Such a pad is treated like
// one whose file cannot be loaded.
std::optional<QString> sampleURL(const QString& samples, const std::string& file, QString* failure = nullptr);

// The "kit" logger of the unit, the stock-kit loader and the kit mirror.
const Logger& log();

} // namespace q27::Q27AUShared
