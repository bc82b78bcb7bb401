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
    const bool ok = readMember(record, "bankIndex", true, data.bankIndex, asInteger) &&
                    readMember(record, "padIndex", true, data.padIndex, asInteger) &&
                    readMember(record, "sampleURLBookmark", false, data.sampleURLBookmark, asBase64) &&
                    readMember(record, "sampleName", true, data.sampleName, asText) &&
                    readMember(record, "volume", true, data.volume, asFloat) &&
                    readMember(record, "pitch", true, data.pitch, asFloat) &&
                    readMember(record, "isLooping", true, data.isLooping, asBool) &&
                    readMember(record, "startPoint", false, data.startPoint, asFloat) &&
                    readMember(record, "endPoint", false, data.endPoint, asFloat) &&
                    readMember(record, "speed", false, data.speed, asFloat) &&
                    readMember(record, "attack", false, data.attack, asFloat) &&
                    readMember(record, "release", false, data.release, asFloat) &&
                    readMember(record, "gate", false, data.gate, asBool) &&
                    readMember(record, "reverse", false, data.reverse, asBool) &&
                    readMember(record, "tone", false, data.tone, asFloat) &&
                    readMember(record, "drive", false, data.drive, asFloat) &&
                    readMember(record, "crush", false, data.crush, asFloat) &&
                    readMember(record, "pan", false, data.pan, asFloat);
    if (!ok) return std::nullopt;
    return data;
}

} // namespace

PadData PadData::from(const PadSlot& pad) {
    PadData data;
    data.bankIndex = pad.bankIndex();
    data.padIndex = pad.padIndex();
    if (pad.sampleURL()) data.sampleURLBookmark = bookmark(*pad.sampleURL());
    data.sampleName = pad.sampleName();
    data.volume = pad.volume();
    data.pitch = pad.pitch();
    data.isLooping = pad.isLooping();
    data.startPoint = pad.startPoint();
    data.endPoint = pad.endPoint();
    data.speed = pad.speed();
    data.attack = pad.attack();
    data.release = pad.release();
    data.gate = pad.gate();
    data.reverse = pad.reverse();
    data.tone = pad.tone();
    data.drive = pad.drive();
    data.crush = pad.crush();
    data.pan = pad.pan();
    return data;
}

void PadData::applyTo(PadSlot& pad) const {
    pad.setSampleName(sampleName);
    pad.setVolume(volume);
    pad.setPitch(std::clamp(pitch, -12.0f, 12.0f));
    pad.setSpeed(std::clamp(speed.value_or(1.0f), 0.5f, 1.5f));
    pad.setAttack(attack.value_or(0));
    pad.setRelease(release.value_or(0));
    pad.setIsLooping(isLooping);
    pad.setGate(gate.value_or(false));
    pad.setReverse(reverse.value_or(false));
    pad.setStartPoint(startPoint.value_or(0));
    pad.setEndPoint(endPoint.value_or(1));
    pad.setTone(std::clamp(tone.value_or(0.0f), -1.0f, 1.0f));
    pad.setDrive(std::clamp(drive.value_or(0.0f), 0.0f, 1.0f));
    pad.setCrush(std::clamp(crush.value_or(0.0f), 0.0f, 1.0f));
    pad.setPan(std::clamp(pan.value_or(0.0f), -1.0f, 1.0f));
    if (sampleURLBookmark)
        if (auto url = resolveBookmark(*sampleURLBookmark)) pad.setSampleURL(std::move(url));
}

nlohmann::ordered_json PadData::toJson() const {
    nlohmann::ordered_json record = {{"bankIndex", bankIndex}, {"padIndex", padIndex}};
    if (sampleURLBookmark) record["sampleURLBookmark"] = sampleURLBookmark->toBase64().toStdString();
    record["sampleName"] = sampleName.toStdString();
    record["volume"] = shortestFloat(volume);
    record["pitch"] = shortestFloat(pitch);
    record["isLooping"] = isLooping;
    const auto optionalFlag = [&record](const char* name, const std::optional<bool>& value) {
        if (value) record[name] = *value;
    };
    const auto optionalFloat = [&record](const char* name, const std::optional<float>& value) {
        if (value) record[name] = shortestFloat(*value);
    };
    optionalFloat("startPoint", startPoint);
    optionalFloat("endPoint", endPoint);
    optionalFloat("speed", speed);
    optionalFloat("attack", attack);
    optionalFloat("release", release);
    optionalFlag("gate", gate);
    optionalFlag("reverse", reverse);
    optionalFloat("tone", tone);
    optionalFloat("drive", drive);
    optionalFloat("crush", crush);
    optionalFloat("pan", pan);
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
    return file.absoluteFilePath().toUtf8();
}

std::optional<QString> PadData::resolveBookmark(const QByteArray& bookmark) {
    const QString path = QString::fromUtf8(bookmark);
    if (path.toUtf8() != bookmark || path.contains(QChar(u'\0')) || !QFileInfo(path).isAbsolute())
        return std::nullopt;
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

} // namespace q27
