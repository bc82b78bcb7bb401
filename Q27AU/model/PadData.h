#pragma once
#include "Q27AU/engine/PadSettings.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace q27 {

class PadSlot;

// One pad of state.json: which file it plays (as a bookmark), its name and its settings. Six
// members are required when reading; the others fall back to a new pad's values.
struct PadData {
    std::int64_t bankIndex = 0;
    std::int64_t padIndex = 0;
    std::optional<QByteArray> sampleURLBookmark;
    QString sampleName;
    PadSettings settings;

    bool operator==(const PadData&) const = default;

    // Every member is written, except a bookmark of a file that has gone while the pad held it; a
    // pad whose sample was missing when it was restored writes the bookmark it had.
    static PadData from(const PadSlot& pad);
    // Restores the pad within the editable ranges (pitch, speed, tone, drive, crush, pan; the rest
    // as stored). The file is set only when the bookmark resolves; otherwise a pad without a sample
    // keeps the bookmark as its missing sample.
    void applyTo(PadSlot& pad) const;

    nlohmann::ordered_json toJson() const;
    // A JSON array of records, compact; nullopt when it cannot be encoded.
    static std::optional<QByteArray> encodeList(const std::vector<PadData>& records);
    // All or nothing: nullopt when the text is not an array or any element fails to decode.
    static std::optional<std::vector<PadData>> decodeList(const QByteArray& bytes);

    // A bookmark is the file's absolute path in UTF-8. It cannot be made for a file that does not
    // exist, and resolves only to a file that exists.
    static std::optional<QByteArray> bookmark(const QString& path);
    static std::optional<QString> resolveBookmark(const QByteArray& bookmark);
};

} // namespace q27
