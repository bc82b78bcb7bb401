/*
 * Moves pads between PadSlot and the JSON text of a stored list. Saving goes from() to toJson() to
 * encodeList(); loading goes decodeList() to decodeRecord() to applyTo(). Decoding checks only the
 * kind of each member, and the numeric ranges are enforced later, when a record is applied to a
 * pad. The sample file travels as a bookmark, which is made and resolved against the file system
 * as it is at that moment. Since applyTo() works through the pad's setters, it belongs on the main
 * thread.
 */
#include "Q27AU/model/PadData.h"

#include "Q27AU/model/PadSlot.h"
#include "platform/JsonValues.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace q27 {

namespace {

using jsonvalue::shortestFloat;

// Reads one member with `read`. A missing member (or a null one, when optional) leaves `out`
// untouched; a member of the wrong kind fails the record.
template <typename T, typename Read>
bool readMember(const nlohmann::json& record, const char* name, bool required, T& out, Read read) {
    const auto* found = jsonvalue::member(record, name);
    if (!found) return !required;
    // The target is assigned only after a successful read, so a failed one leaves its earlier
    // value in place.
    auto value = read(*found);
    if (!value) return false;
    out = std::move(*value);
    return true;
}

std::optional<QString> asText(const nlohmann::json& value) {
    const auto text = jsonvalue::asString(value);
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

std::optional<QByteArray> asBase64(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // Strict decoding: one character outside the alphabet fails the whole record, where the
    // default mode would skip it and yield a different path.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<PadData> decodeRecord(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    using jsonvalue::asBool;
    using jsonvalue::asFloat;
    const auto asInteger = [](const nlohmann::json& value) { return jsonvalue::asInteger(value); };
    PadData data;
    PadSettings& settings = data.settings;
    // The chain stops at the first member that fails, and the half-filled record is then dropped.
    // The flag after each name says whether the member is required. An optional member that is
    // absent keeps the value PadData was constructed with, which lets records without the later
    // settings still load.
    const bool ok = readMember(record, "bankIndex", true, data.bankIndex, asInteger) &&
                    readMember(record, "padIndex", true, data.padIndex, asInteger) &&
                    readMember(record, "sampleURLBookmark", false, data.sampleURLBookmark, asBase64) &&
                    readMember(record, "sampleName", true, data.sampleName, asText) &&
                    readMember(record, "volume", true, settings.volume, asFloat) &&
                    readMember(record, "pitch", true, settings.pitch, asFloat) &&
                    readMember(record, "isLooping", true, settings.isLooping, asBool) &&
                    readMember(record, "startPoint", false, settings.startPoint, asFloat) &&
                    readMember(record, "endPoint", false, settings.endPoint, asFloat) &&
                    readMember(record, "speed", false, settings.speed, asFloat) &&
                    readMember(record, "attack", false, settings.attack, asFloat) &&
                    readMember(record, "release", false, settings.release, asFloat) &&
                    readMember(record, "gate", false, settings.gate, asBool) &&
                    readMember(record, "reverse", false, settings.reverse, asBool) &&
                    readMember(record, "tone", false, settings.tone, asFloat) &&
                    readMember(record, "drive", false, settings.drive, asFloat) &&
                    readMember(record, "crush", false, settings.crush, asFloat) &&
                    readMember(record, "pan", false, settings.pan, asFloat);
    if (!ok) return std::nullopt;
    return data;
}

// The ranges the sample editor edits within; volume, the envelope and the trim stay as stored.
PadSettings withinEditableRanges(PadSettings settings) {
    // Out-of-range values move to the nearest limit instead of failing the record: a stored pitch
    // of 15 becomes 12 and a speed of 0.2 becomes 0.5. The next save of that pad writes the
    // limited value.
    settings.pitch = std::clamp(settings.pitch, -12.0f, 12.0f);
    settings.speed = std::clamp(settings.speed, 0.5f, 1.5f);
    settings.tone = std::clamp(settings.tone, -1.0f, 1.0f);
    settings.drive = std::clamp(settings.drive, 0.0f, 1.0f);
    settings.crush = std::clamp(settings.crush, 0.0f, 1.0f);
    settings.pan = std::clamp(settings.pan, -1.0f, 1.0f);
    return settings;
}

} // namespace

PadData PadData::from(const PadSlot& pad) {
    PadData data;
    data.bankIndex = pad.bankIndex();
    data.padIndex = pad.padIndex();
    // A pad that has a path never falls back to a missing-sample bookmark. An empty missing
    // bookmark stands for a record that had none, so it is left out of the new record too.
    if (pad.sampleURL())
        data.sampleURLBookmark = bookmark(*pad.sampleURL());
    else if (pad.missingSampleBookmark() && !pad.missingSampleBookmark()->isEmpty())
        data.sampleURLBookmark = pad.missingSampleBookmark();
    data.sampleName = pad.sampleName();
    data.settings = pad.settings();
    return data;
}

void PadData::applyTo(PadSlot& pad) const {
    pad.setSampleName(sampleName);
    pad.setSettings(withinEditableRanges(settings));
    // Setting a resolved file also clears the pad's missing bookmark. When nothing resolves, a pad
    // that already holds a sample keeps that file, although it has just taken this record's name
    // and settings. With no bookmark in the record or on the pad, an empty one is stored, which
    // from() skips.
    if (auto url = sampleURLBookmark ? resolveBookmark(*sampleURLBookmark) : std::nullopt)
        pad.setSampleURL(std::move(url));
    else if (!pad.hasSample())
        // A later record without a bookmark leaves the one an earlier record had.
        pad.setMissingSampleBookmark(
            sampleURLBookmark.value_or(pad.missingSampleBookmark().value_or(QByteArray())));
}

nlohmann::ordered_json PadData::toJson() const {
    // An ordered object keeps its members in the order they are added here, where a plain
    // nlohmann::json would sort them by name.
    nlohmann::ordered_json record = {{"bankIndex", bankIndex}, {"padIndex", padIndex}};
    // Base64 carries the bookmark's bytes as plain text for asBase64() to read back. Without a
    // bookmark the member is absent rather than null.
    if (sampleURLBookmark) record["sampleURLBookmark"] = sampleURLBookmark->toBase64().toStdString();
    record["sampleName"] = sampleName.toStdString();
    record["volume"] = shortestFloat(settings.volume);
    record["pitch"] = shortestFloat(settings.pitch);
    record["isLooping"] = settings.isLooping;
    record["startPoint"] = shortestFloat(settings.startPoint);
    record["endPoint"] = shortestFloat(settings.endPoint);
    record["speed"] = shortestFloat(settings.speed);
    record["attack"] = shortestFloat(settings.attack);
    record["release"] = shortestFloat(settings.release);
    record["gate"] = settings.gate;
    record["reverse"] = settings.reverse;
    record["tone"] = shortestFloat(settings.tone);
    record["drive"] = shortestFloat(settings.drive);
    record["crush"] = shortestFloat(settings.crush);
    record["pan"] = shortestFloat(settings.pan);
    return record;
}

std::optional<QByteArray> PadData::encodeList(const std::vector<PadData>& records) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& record : records)
        list.push_back(record.toJson());
    const auto text = jsonvalue::encode(list);
    if (!text) return std::nullopt;
    return QByteArray::fromStdString(*text);
}

std::optional<std::vector<PadData>> PadData::decodeList(const QByteArray& bytes) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    // An empty array is valid and gives an empty list, not nullopt.
    const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) return std::nullopt;
    std::vector<PadData> records;
    records.reserve(document.size());
    for (const auto& element : document) {
        auto record = decodeRecord(element);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<QByteArray> PadData::bookmark(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists()) return std::nullopt;
    // A relative path is completed from the current directory at this moment, so the bookmark does
    // not depend on the directory of a later run. Symbolic links stay in the path as they are.
    return file.absoluteFilePath().toUtf8();
}

std::optional<QString> PadData::resolveBookmark(const QByteArray& bookmark) {
    const QString path = QString::fromUtf8(bookmark);
    // Decoding replaces invalid UTF-8 with U+FFFD, so encoding again and comparing exposes it: a
    // lone byte FF would come back as EF BF BD. This keeps damaged bytes from naming some other
    // file.
    if (path.toUtf8() != bookmark || path.contains(QChar(u'\0')) || !QFileInfo(path).isAbsolute())
        return std::nullopt;
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

} // namespace q27
