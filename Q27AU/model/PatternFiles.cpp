/*
 * Supplies the formats and edits with which the two pattern files are read, changed and written.
 * Bytes pass through PatternStore's decoders and then migrateKeys, so that edits meet slot keys;
 * encoding rebuilds a JSON object from the map. An edit is a closure that owns its arguments,
 * touches one key of the map it is handed and returns whether that changed anything, so it can be
 * replayed on a map with other content.
 */
#include "Q27AU/model/PatternFiles.h"

#include "platform/JsonValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace q27::patternfiles {

namespace {

// When a file holds both an early key and its slot key, the slot key wins.
template <typename Map> Map migrateKeys(Map entries) {
    Map migrated;
    // The order of the two passes sets the precedence, since emplace leaves an existing entry
    // alone: with "3" and "3_0" both present, this pass stores "3_0" and the next one finds it
    // taken.
    for (auto& [key, value] : entries)
        if (key.find('_') != std::string::npos) migrated.emplace(key, std::move(value));
    for (auto& [key, value] : entries)
        if (key.find('_') == std::string::npos) migrated.emplace(key + "_0", std::move(value));
    return migrated;
}

// Encoding fails only for keys that are not UTF-8.
std::optional<QByteArray> encode(const nlohmann::ordered_json& document) {
    const auto text = jsonvalue::encode(document);
    if (!text) return std::nullopt;
    return QByteArray::fromStdString(*text);
}

bool sameHit(const PatternEvent& hit, std::int64_t step, std::int64_t pad) {
    return hit.step == step && hit.key == pad;
}

// Answers whether the map changed.
template <typename Map, typename Value>
bool assignEntry(Map& entries, const std::string& key, const Value& value) {
    const auto found = entries.find(key);
    // Only an existing key with an equal value is no change; a new key counts even with an empty
    // list.
    if (found != entries.end() && found->second == value) return false;
    entries.insert_or_assign(key, value);
    return true;
}

} // namespace

PatternsDocument::Format patternsFormat() {
    return {[](const QByteArray& bytes) -> std::optional<PatternStore::Patterns> {
                auto decoded = PatternStore::decodePatterns(bytes);
                if (!decoded) return std::nullopt;
                return migrateKeys(std::move(*decoded));
            },
            [](const PatternStore::Patterns& patterns) {
                // Starts as an explicit object, because a default JSON value is null and an empty
                // map would be written as that.
                nlohmann::ordered_json document = nlohmann::ordered_json::object();
                for (const auto& [key, events] : patterns) {
                    // The array is assigned before the loop, so a slot without hits is written as
                    // [] and keeps its key.
                    auto& hits = document[key] = nlohmann::ordered_json::array();
                    for (const auto& event : events)
                        hits.push_back(event.toJson());
                }
                return encode(document);
            }};
}

BarsDocument::Format barsFormat() {
    return {[](const QByteArray& bytes) -> std::optional<PatternStore::Bars> {
                auto decoded = PatternStore::decodeBars(bytes);
                if (!decoded) return std::nullopt;
                return migrateKeys(std::move(*decoded));
            },
            [](const PatternStore::Bars& bars) {
                nlohmann::ordered_json document = nlohmann::ordered_json::object();
                for (const auto& [key, count] : bars)
                    document[key] = count;
                return encode(document);
            }};
}

PatternsDocument::Edit setHits(std::string key, std::vector<PatternEvent> hits) {
    return [key = std::move(key), hits = std::move(hits)](PatternStore::Patterns& patterns) {
        // The hits are copied into the map, not moved, so the edit still holds them if it runs
        // again.
        return assignEntry(patterns, key, hits);
    };
}

PatternsDocument::Edit removeHits(std::string key) {
    return [key = std::move(key)](PatternStore::Patterns& patterns) { return patterns.erase(key) > 0; };
}

// A slot edited hit by hit keeps its key once emptied, and gets one on its first edit.
PatternsDocument::Edit hit(bool present, std::string key, std::int64_t step, std::int64_t pad) {
    return [present, key = std::move(key), step, pad](PatternStore::Patterns& patterns) {
        auto [slot, created] = patterns.try_emplace(key);
        auto& list = slot->second;
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const auto& hit) { return sameHit(hit, step, pad); });
        // When the hit is already as wanted, a new key is the only possible change: removing a hit
        // from an unknown slot returns true, and a second time false.
        if ((found != list.end()) == present) return created;
        if (present)
            list.push_back(PatternEvent{step, pad, std::nullopt, std::nullopt});
        else
            list.erase(found);
        return true;
    };
}

BarsDocument::Edit setBars(std::string key, std::int64_t bars) {
    return
        [key = std::move(key), bars](PatternStore::Bars& counts) { return assignEntry(counts, key, bars); };
}

BarsDocument::Edit removeBars(std::string key) {
    return [key = std::move(key)](PatternStore::Bars& counts) { return counts.erase(key) > 0; };
}

} // namespace q27::patternfiles
