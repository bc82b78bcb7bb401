#include "Q27AU/engine/Q27AUShared.h"

#include "platform/JsonValues.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>

namespace q27::Q27AUShared {

namespace {

using nlohmann::json;

// Thrown by the strict readers below; caught once at the top of decode().
struct NotAKit {};

const json& required(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw NotAKit{};
    return *it;
}

// Every required member must be there with its kind; one that is not fails the whole kit.
template <typename T> T orFail(std::optional<T> value) {
    if (!value) throw NotAKit{};
    return std::move(*value);
}

std::string readString(const json& value) {
    return orFail(jsonvalue::asString(value));
}
bool readBool(const json& value) {
    return orFail(jsonvalue::asBool(value));
}
double readDouble(const json& value) {
    return orFail(jsonvalue::asNumber(value));
}
float readFloat(const json& value) {
    return orFail(jsonvalue::asFloat(value));
}
// An integer literal, or a number with an integral value (3.0), that fits 64 bits.
std::int64_t readInt64(const json& value) {
    return orFail(jsonvalue::asInteger(value));
}

std::optional<float> readOptionalFloat(const json& object, const char* key) {
    const json* value = jsonvalue::member(object, key);
    if (!value) return std::nullopt;
    return readFloat(*value);
}

Pad readPad(const json& object) {
    if (!object.is_object()) throw NotAKit{};
    Pad pad;
    pad.pad = readInt64(required(object, "pad"));
    pad.file = readString(required(object, "file"));
    pad.name = readString(required(object, "name"));
    pad.volume = readFloat(required(object, "volume"));
    pad.pitch = readFloat(required(object, "pitch"));
    pad.speed = readFloat(required(object, "speed"));
    pad.attack = readFloat(required(object, "attack"));
    pad.release = readFloat(required(object, "release"));
    pad.loop = readBool(required(object, "loop"));
    pad.gate = readBool(required(object, "gate"));
    pad.reverse = readBool(required(object, "reverse"));
    pad.start = readFloat(required(object, "start"));
    pad.end = readFloat(required(object, "end"));
    pad.tone = readOptionalFloat(object, "tone");
    pad.drive = readOptionalFloat(object, "drive");
    pad.crush = readOptionalFloat(object, "crush");
    pad.pan = readOptionalFloat(object, "pan");
    return pad;
}

} // namespace

PadSettings Pad::settings() const {
    return {.volume = volume,
            .pitch = pitch,
            .speed = speed,
            .attack = attack,
            .release = release,
            .isLooping = loop,
            .gate = gate,
            .reverse = reverse,
            .startPoint = start,
            .endPoint = end,
            .tone = tone.value_or(0),
            .drive = drive.value_or(0),
            .crush = crush.value_or(0),
            .pan = pan.value_or(0)};
}

std::optional<Kit> Kit::decode(std::string_view bytes) {
    const json document = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    try {
        Kit kit;
        kit.name = readString(required(document, "name"));
        kit.revision = readDouble(required(document, "revision"));
        const json& pads = required(document, "pads");
        if (!pads.is_array()) return std::nullopt;
        kit.pads.reserve(pads.size());
        for (const json& pad : pads)
            kit.pads.push_back(readPad(pad));
        return kit;
    } catch (const NotAKit&) {
        return std::nullopt;
    }
}

std::string Kit::encode() const {
    using ordered = nlohmann::ordered_json;
    ordered padsArray = ordered::array();
    for (const Pad& p : pads) {
        ordered o;
        o["pad"] = p.pad;
        o["file"] = p.file;
        o["name"] = p.name;
        o["volume"] = jsonvalue::shortestFloat(p.volume);
        o["pitch"] = jsonvalue::shortestFloat(p.pitch);
        o["speed"] = jsonvalue::shortestFloat(p.speed);
        o["attack"] = jsonvalue::shortestFloat(p.attack);
        o["release"] = jsonvalue::shortestFloat(p.release);
        o["loop"] = p.loop;
        o["gate"] = p.gate;
        o["reverse"] = p.reverse;
        o["start"] = jsonvalue::shortestFloat(p.start);
        o["end"] = jsonvalue::shortestFloat(p.end);
        if (p.tone) o["tone"] = jsonvalue::shortestFloat(*p.tone);
        if (p.drive) o["drive"] = jsonvalue::shortestFloat(*p.drive);
        if (p.crush) o["crush"] = jsonvalue::shortestFloat(*p.crush);
        if (p.pan) o["pan"] = jsonvalue::shortestFloat(*p.pan);
        padsArray.push_back(std::move(o));
    }
    ordered document;
    document["name"] = name;
    document["revision"] = revision;
    document["pads"] = std::move(padsArray);
    return document.dump();
}

std::optional<QString> containerURL() {
    return paths::appGroupContainer(paths::appGroupId());
}

std::optional<QString> kitJSONURL() {
    const auto container = containerURL();
    if (!container) return std::nullopt;
    return *container + "/AUKit/kit.json";
}

std::optional<QString> samplesURL() {
    const auto container = containerURL();
    if (!container) return std::nullopt;
    return *container + "/AUKit/samples/";
}

namespace {

// Says once why kit.json was refused, however often the mirror reads it again, until a read ends
// differently.
void reportRefusal(const QString& reason) {
    static std::mutex mutex;
    static QString reported;
    const std::lock_guard lock(mutex);
    if (reason == reported) return;
    reported = reason;
    if (!reason.isEmpty()) log().error("kit.json refused: %s", qUtf8Printable(reason));
}

} // namespace

std::optional<Kit> readKit() {
    const auto url = kitJSONURL();
    if (!url) return std::nullopt;
    const OutsideFileRead read = readOutsideFile(*url, outside_file_limit::kKitJson);
    reportRefusal(read.status == OutsideFileStatus::Missing ? QString() : read.reason);
    if (!read.ok()) return std::nullopt;
    return Kit::decode(std::string_view(read.bytes.constData(), static_cast<std::size_t>(read.bytes.size())));
}

std::optional<QString> sampleURL(const QString& samples, const std::string& file) {
    namespace fs = std::filesystem;
    // A NUL would cut the path short when it is opened, so what is checked would not be what is read.
    if (file.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative = fs::path(file).lexically_normal();
    if (relative.is_absolute()) return std::nullopt;
    if (!relative.empty() && *relative.begin() == "..") return std::nullopt;

    const fs::path folder(samples.toStdString());
    const fs::path joined = folder / relative;
    // Links are resolved as far as the path exists; a missing file simply fails to load later.
    std::error_code error;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path target = fs::weakly_canonical(joined, error);
    if (error) return std::nullopt;
    const fs::path inside = target.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return QString::fromStdString(joined.string());
}

const Logger& log() {
    return kitLog();
}

} // namespace q27::Q27AUShared
