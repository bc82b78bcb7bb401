/*
 * Turns the bytes of kit.json into a Kit and back, and works out where the kit and its samples lie
 * on disk. A read runs from the container's path through a size-limited file read into the
 * decoder, whose strict readers throw at the first bad member; that exception is caught inside the
 * decoder, so callers get an absent kit and a reason. Each read that found a container then
 * reports its outcome, good or bad, to a mutex-guarded record of the last refusal, which keeps
 * repeated reads from repeating the log line. Sample paths are checked separately, one call for
 * each pad's file.
 */
#include "Q27AU/engine/Q27AUShared.h"

#include "platform/JsonValues.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/StoredFile.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>

namespace q27::Q27AUShared {

namespace {

using nlohmann::json;

// Thrown by the strict readers below with what is wrong; caught once at the top of decode().
struct NotAKit {
    std::string why;
};

// The reference points into `object`, so it must not outlive the parsed document. Null gets its
// own message here, before a reader could call it a value of the wrong kind.
const json& required(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw NotAKit{std::string("\"") + key + "\" is missing"};
    if (it->is_null()) throw NotAKit{std::string("\"") + key + "\" is null"};
    return *it;
}

// Every member read must be of its kind; one that is not fails the whole kit.
template <typename T> T orFail(std::optional<T> value, const char* key, const char* kind) {
    // Turns a converter's empty result into the exception, so a reader either returns a usable
    // value or ends the decode.
    if (!value) throw NotAKit{std::string("\"") + key + "\" is not " + kind};
    return std::move(*value);
}

std::string readString(const json& object, const char* key) {
    return orFail(jsonvalue::asString(required(object, key)), key, "a string");
}
bool readBool(const json& object, const char* key) {
    return orFail(jsonvalue::asBool(required(object, key)), key, "true or false");
}
double readDouble(const json& object, const char* key) {
    return orFail(jsonvalue::asNumber(required(object, key)), key, "a finite number");
}
constexpr const char* kFloatKind = "a number within float range";
float readFloat(const json& object, const char* key) {
    return orFail(jsonvalue::asFloat(required(object, key)), key, kFloatKind);
}
// An integer literal, or a number with an integral value (3.0), that fits 64 bits.
std::int64_t readInt64(const json& object, const char* key) {
    return orFail(jsonvalue::asInteger(required(object, key)), key, "a whole number within 64 bits");
}

// Only absence is forgiven: a "tone" holding text still fails the whole kit, just as a bad
// required key does.
std::optional<float> readOptionalFloat(const json& object, const char* key) {
    const json* value = jsonvalue::member(object, key);
    if (!value) return std::nullopt;
    return orFail(jsonvalue::asFloat(*value), key, kFloatKind);
}

// The order of the reads decides which fault is named when a pad has several. Values are checked
// for kind, not for sense: a volume of 50 passes here and is limited when the pad is baked.
Pad readPad(const json& object) {
    if (!object.is_object()) throw NotAKit{"not an object"};
    Pad pad;
    pad.pad = readInt64(object, "pad");
    pad.file = readString(object, "file");
    pad.name = readString(object, "name");
    pad.volume = readFloat(object, "volume");
    pad.pitch = readFloat(object, "pitch");
    pad.speed = readFloat(object, "speed");
    pad.attack = readFloat(object, "attack");
    pad.release = readFloat(object, "release");
    pad.loop = readBool(object, "loop");
    pad.gate = readBool(object, "gate");
    pad.reverse = readBool(object, "reverse");
    pad.start = readFloat(object, "start");
    pad.end = readFloat(object, "end");
    pad.tone = readOptionalFloat(object, "tone");
    pad.drive = readOptionalFloat(object, "drive");
    pad.crush = readOptionalFloat(object, "crush");
    pad.pan = readOptionalFloat(object, "pan");
    return pad;
}

// The parser's own words, without the library's "[json.exception.parse_error.101] " in front.
std::string parserWords(const json::exception& error) {
    const std::string_view what = error.what();
    // Skips the two characters of "] " as well; a message without that mark is passed on whole.
    const std::size_t after = what.find("] ");
    return std::string(after == std::string_view::npos ? what : what.substr(after + 2));
}

} // namespace

PadSettings Pad::settings() const {
    // Designated initialisers must follow the order in which PadSettings declares its fields, so a
    // field moved there has to move here too.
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

std::optional<Kit> Kit::decode(std::string_view bytes, std::string* failure) {
    // Gives every refusal the same way out. `failure` is written only here, so a successful decode
    // leaves the caller's string as it was.
    const auto fail = [&](std::string why) -> std::optional<Kit> {
        if (failure) *failure = std::move(why);
        return std::nullopt;
    };
    if (bytes.empty()) return fail("empty");
    if (jsonvalue::nestsDeeperThan(bytes, kDeepestNesting))
        return fail("nested deeper than " + std::to_string(kDeepestNesting) + " levels");
    json document;
    try {
        document = json::parse(bytes);
    } catch (const json::exception& error) { // malformed, or a number beyond a double (out_of_range)
        return fail(parserWords(error));
    }
    if (!document.is_object()) return fail("not a JSON object");
    try {
        // Filled locally and returned only when complete: a bad last pad discards the good ones
        // read before it.
        Kit kit;
        kit.name = readString(document, "name");
        kit.revision = readDouble(document, "revision");
        const json& pads = required(document, "pads");
        // An empty array passes and gives a kit without pads.
        if (!pads.is_array()) return fail("\"pads\" is not an array");
        kit.pads.reserve(pads.size());
        for (std::size_t i = 0; i < pads.size(); ++i) {
            // Caught inside the loop because only here is the index known; the outer catch serves
            // the top-level keys, whose messages need none.
            try {
                kit.pads.push_back(readPad(pads[i]));
            } catch (const NotAKit& bad) {
                return fail("pads[" + std::to_string(i) + "]: " + bad.why);
            }
        }
        return kit;
    } catch (const NotAKit& bad) {
        return fail(bad.why);
    }
}

std::string Kit::encode() const {
    using ordered = nlohmann::ordered_json;
    // The ordered type keeps keys as inserted; the library's plain json would sort them by name.
    ordered padsArray = ordered::array();
    for (const Pad& p : pads) {
        ordered o;
        o["pad"] = p.pad;
        o["file"] = p.file;
        o["name"] = p.name;
        // A float simply widened to double would be written with its rounding error, 0.1 as
        // 0.10000000149011612.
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
        // Writing 0 for an absent value would make the decoded kit compare unequal to the one
        // encoded, since an empty optional differs from one holding 0.
        if (p.tone) o["tone"] = jsonvalue::shortestFloat(*p.tone);
        if (p.drive) o["drive"] = jsonvalue::shortestFloat(*p.drive);
        if (p.crush) o["crush"] = jsonvalue::shortestFloat(*p.crush);
        if (p.pan) o["pan"] = jsonvalue::shortestFloat(*p.pan);
        padsArray.push_back(std::move(o));
    }
    ordered document;
    document["name"] = name;
    // The library writes a number that is not finite as null, which decode() refuses as a required
    // key.
    document["revision"] = revision;
    document["pads"] = std::move(padsArray);
    // Throws if a string in the kit is not valid UTF-8.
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

// Says why kit.json is not used once for each revision of the file, however often it is read again
// (the mirror reads it every second); a read that finds a kit, or no file, ends the run.
void reportRefusal(const QString& path, const QString& reason) {
    static std::mutex mutex;
    static QString reportedReason;
    static std::optional<FileRevision> reportedRevision;
    // An empty reason needs no look at the file, and clears the record below. The file is examined
    // before the lock is taken, so other callers do not wait on the disk.
    const std::optional<FileRevision> revision = reason.isEmpty() ? std::nullopt : FileRevision::of(path);
    const std::lock_guard lock(mutex);
    // Both must match to stay silent: a rewritten file with the same fault is logged again, and so
    // is a new reason for an unchanged file.
    if (reason == reportedReason && revision == reportedRevision) return;
    reportedReason = reason;
    reportedRevision = revision;
    if (!reason.isEmpty()) log().error("kit.json refused: %s", qUtf8Printable(reason));
}

} // namespace

std::optional<Kit> readKit() {
    const auto url = kitJSONURL();
    if (!url) return std::nullopt;
    const OutsideFileRead read = readOutsideFile(*url, outside_file_limit::kKitJson);
    // A missing file is the ordinary state before a kit is published, so it leaves the refusal
    // empty and nothing is logged.
    QString refusal = read.status == OutsideFileStatus::Missing ? QString() : read.reason;
    std::optional<Kit> kit;
    if (read.ok()) {
        std::string failure;
        // The view borrows from `read`, which outlives the call.
        kit = Kit::decode(
            std::string_view(read.bytes.constData(), static_cast<std::size_t>(read.bytes.size())), &failure);
        if (!kit) refusal = *url + ": " + QString::fromStdString(failure);
    }
    // Called after a good read too: the empty refusal resets the record, so the next fault is
    // logged even if it repeats the last one.
    reportRefusal(*url, refusal);
    return kit;
}

std::optional<QString> sampleURL(const QString& samples, const std::string& file) {
    namespace fs = std::filesystem;
    // A NUL would cut the path short when it is opened, so what is checked would not be what is read.
    if (file.find('\0') != std::string::npos) return std::nullopt;
    // Normalising folds inner steps and moves those that climb out to the front: "a/../b.wav"
    // becomes "b.wav", "a/../../x.wav" becomes "../x.wav". Looking at the first element is then
    // enough.
    const fs::path relative = fs::path(file).lexically_normal();
    if (relative.is_absolute()) return std::nullopt;
    if (!relative.empty() && *relative.begin() == "..") return std::nullopt;

    const fs::path folder(samples.toStdString());
    const fs::path joined = folder / relative;
    // Links are resolved as far as the path exists; a missing file simply fails to load later.
    std::error_code error;
    // The folder is resolved like the target; otherwise a link above the samples folder would make
    // its own files seem to lie outside.
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path target = fs::weakly_canonical(joined, error);
    if (error) return std::nullopt;
    // Compares whole path elements, not leading characters: from "/k/samples", the target
    // "/k/samples2/x.wav" gives "../samples2/x.wav" and is refused.
    const fs::path inside = target.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return QString::fromStdString(joined.string());
}

const Logger& log() {
    return kitLog();
}

} // namespace q27::Q27AUShared
