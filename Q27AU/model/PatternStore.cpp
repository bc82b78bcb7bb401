/*
 * Holds patterns, bar counts, current slots and link switches, asked for by bank and slot.
 * Patterns and bars live in two stored documents: a change is made as an edit from patternfiles,
 * changed() is emitted if it altered something, and save() starts the writing. Slots and links
 * live in two maps that their setters also put into UserDefaults, with no save() needed. What
 * other instances did comes in through takeNews for the documents and followDefaults for the maps.
 */
#include "Q27AU/model/PatternStore.h"

#include "Q27AU/model/PatternFiles.h"
#include "platform/JsonValues.h"
#include "platform/UserDefaults.h"
#include "platform/rt/RenderThread.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace q27 {

namespace {

// Slots run from 0 to slotCount - 1, so -1 becomes 0 and slotCount becomes the last slot.
std::int64_t clampSlot(std::int64_t slot) {
    return std::clamp<std::int64_t>(slot, 0, PatternStore::slotCount - 1);
}
std::int64_t clampBars(std::int64_t bars) {
    return std::clamp<std::int64_t>(bars, 1, PatternStore::maxBars);
}

std::optional<nlohmann::json> parse(const QByteArray& bytes) {
    // The last argument turns exceptions off: malformed JSON gives a discarded value, which
    // becomes nullopt below.
    auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

// Replaces the whole map; answers whether it changed.
template <typename Map> bool replaceWhole(Map& entries, Map with) {
    Q27_ASSERT_MAIN_THREAD();
    // Equal maps stop here, so that followDefaults emits nothing when the defaults hold what is
    // already known.
    if (entries == with) return false;
    entries = std::move(with);
    return true;
}

// A defaults dictionary is taken only when it is one and every value is of the expected kind.
template <typename Map, typename Read>
std::optional<Map> readDictionary(const nlohmann::json& stored, Read read) {
    if (!stored.is_object()) return std::nullopt;
    Map entries;
    for (const auto& [entryKey, value] : stored.items()) {
        const auto entry = read(value);
        if (!entry) return std::nullopt;
        entries.emplace(entryKey, *entry);
    }
    return entries;
}

template <typename Map, typename Read>
Map readDictionary(const UserDefaults& defaults, const std::string& key, Read read) {
    const auto stored = defaults.object(key);
    // A missing dictionary and one with a bad value both come out as an empty map, and the getters
    // then use their fallbacks for each bank.
    return stored ? readDictionary<Map>(*stored, read).value_or(Map{}) : Map{};
}

// Stores the entry; answers whether the map changed (a new key counts, whatever its value).
template <typename Map, typename Value> bool storeEntry(Map& entries, const std::string& key, Value&& value) {
    Q27_ASSERT_MAIN_THREAD();
    const auto found = entries.find(key);
    if (found != entries.end() && found->second == value) return false;
    entries.insert_or_assign(key, std::forward<Value>(value));
    return true;
}

template <typename Map> nlohmann::json dictionary(const Map& entries) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : entries)
        object[key] = value;
    return object;
}

// Writes one bank's entry of a defaults dictionary, leaving the entries other instances wrote. A
// stored value that does not read as such a dictionary is replaced by the whole map.
template <typename Map, typename Read>
void storeDefaultsEntry(UserDefaults& defaults, const std::string& key, const Map& entries,
                        const std::string& entryKey, Read read) {
    // The map is captured as a JSON copy, so the function does not depend on entries staying alive
    // or unchanged.
    defaults.update(key, [whole = dictionary(entries), entryKey, read](nlohmann::json& stored) {
        if (readDictionary<Map>(stored, read))
            stored[entryKey] = whole.at(entryKey);
        else
            stored = whole;
    });
}

// The same readers serve loading and the check before storing, so both agree on which dictionaries
// are valid.
const auto readSlot = [](const nlohmann::json& value) { return jsonvalue::asInteger(value); };
const auto readLink = [](const nlohmann::json& value) { return jsonvalue::asBool(value); };

} // namespace

// One bad hit fails the whole file instead of being dropped, as a shortened map could later be
// saved over the full one. Keys come out as stored; renaming early ones is left to the caller.
std::optional<PatternStore::Patterns> PatternStore::decodePatterns(const QByteArray& bytes) {
    const auto document = parse(bytes);
    if (!document || !document->is_object()) return std::nullopt;
    PatternStore::Patterns patterns;
    for (const auto& [key, hits] : document->items()) {
        if (!hits.is_array()) return std::nullopt;
        std::vector<PatternEvent> events;
        events.reserve(hits.size());
        for (const auto& hit : hits) {
            auto event = PatternEvent::fromJson(hit);
            if (!event) return std::nullopt;
            events.push_back(*event);
        }
        patterns.emplace(key, std::move(events));
    }
    return patterns;
}

std::optional<PatternStore::Bars> PatternStore::decodeBars(const QByteArray& bytes) {
    const auto document = parse(bytes);
    if (!document || !document->is_object()) return std::nullopt;
    PatternStore::Bars bars;
    for (const auto& [key, count] : document->items()) {
        // Counts are not limited here. A stored 0 loads as 0, and bars() turns it into 1 when
        // asked.
        const auto value = jsonvalue::asInteger(count);
        if (!value) return std::nullopt;
        bars.emplace(key, *value);
    }
    return bars;
}

// Both documents get the same callback, so news of either one leads to takeNews, which collects
// from the two together.
PatternStore::PatternStore(QString patternsURL, QString barsURL, std::string slotsDefaultsKey,
                           std::string linkDefaultsKey, bool linkDefault,
                           std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), slotsDefaultsKey_(std::move(slotsDefaultsKey)),
      linkDefaultsKey_(std::move(linkDefaultsKey)), linkDefault_(linkDefault), defaults_(std::move(defaults)),
      patternsFile_(std::move(patternsURL), outside_file_limit::kPatterns, patternfiles::patternsFormat(),
                    "q27.patterns.writer", [this] { takeNews(); }),
      barsFile_(std::move(barsURL), outside_file_limit::kPatternBars, patternfiles::barsFormat(),
                "q27.patternBars.writer", [this] { takeNews(); }) {
    // The maps are assigned directly, so construction emits no changed().
    currentSlots_ = readDictionary<Slots>(*defaults_, slotsDefaultsKey_, readSlot);
    linkOn_ = readDictionary<Links>(*defaults_, linkDefaultsKey_, readLink);
}

std::string PatternStore::slotKey(std::int64_t bank, std::int64_t slot) {
    return std::to_string(bank) + "_" + std::to_string(slot);
}

// The defaults are keyed by the bank alone, "2", where the files use bank and slot, "2_3".
std::string PatternStore::bankKey(std::int64_t bank) {
    return std::to_string(bank);
}

// Does not save, which lets copySlot make its edits and then save once.
void PatternStore::setPattern(const std::string& key, std::vector<PatternEvent> events) {
    Q27_ASSERT_MAIN_THREAD();
    if (patternsFile_.edit(patternfiles::setHits(key, std::move(events)))) emit changed();
}

void PatternStore::removePattern(const std::string& key) {
    Q27_ASSERT_MAIN_THREAD();
    if (patternsFile_.edit(patternfiles::removeHits(key))) emit changed();
}

void PatternStore::setPatternBars(const std::string& key, std::int64_t bars) {
    Q27_ASSERT_MAIN_THREAD();
    if (barsFile_.edit(patternfiles::setBars(key, bars))) emit changed();
}

std::int64_t PatternStore::currentSlot(std::int64_t bank) const {
    const auto found = currentSlots_.find(bankKey(bank));
    // Values read from the defaults are not checked for range, hence the clamp on the way out. A
    // bank without an entry is on slot 0.
    return found == currentSlots_.end() ? 0 : clampSlot(found->second);
}

void PatternStore::setCurrentSlot(std::int64_t slot, std::int64_t bank) {
    // Clamped before the comparison, so choosing a slot beyond the end twice in a row changes
    // nothing the second time.
    if (!storeEntry(currentSlots_, bankKey(bank), clampSlot(slot))) return;
    storeDefaultsEntry(*defaults_, slotsDefaultsKey_, currentSlots_, bankKey(bank), readSlot);
    emit changed();
}

bool PatternStore::hasPattern(std::int64_t bank, std::int64_t slot) const {
    const auto found = patterns().find(slotKey(bank, slot));
    // A slot emptied hit by hit keeps its key, so finding the key is not enough.
    return found != patterns().end() && !found->second.empty();
}

std::vector<PatternEvent> PatternStore::events(std::int64_t bank, std::int64_t slot) const {
    const auto found = patterns().find(slotKey(bank, slot));
    return found == patterns().end() ? std::vector<PatternEvent>{} : found->second;
}

std::int64_t PatternStore::bars(std::int64_t bank) const {
    return bars(bank, currentSlot(bank));
}

std::int64_t PatternStore::bars(std::int64_t bank, std::int64_t slot) const {
    const std::string key = slotKey(bank, slot);
    // A stored count wins over the hits, even when they reach further than it does.
    if (const auto stored = patternBars().find(key); stored != patternBars().end())
        return clampBars(stored->second);
    const auto found = patterns().find(key);
    if (found == patterns().end() || found->second.empty()) return 1;
    // Hits stand in the order they were added, not by step, so the last step has to be searched
    // for.
    const auto last = std::max_element(found->second.begin(), found->second.end(),
                                       [](const auto& a, const auto& b) { return a.step < b.step; });
    // A step at or past the start of the last allowed bar gives the maximum, which bounds the
    // result from above.
    if (last->step >= std::int64_t(maxBars - 1) * stepsPerBar) return maxBars;
    // The division counts the full bars before the step and the 1 adds its own bar: step
    // stepsPerBar - 1 gives 1, step stepsPerBar gives 2. The max covers negative steps, which
    // loading lets through.
    return std::max<std::int64_t>(1, last->step / stepsPerBar + 1);
}

// The value comes first and the bank second, the reverse of bars(bank, slot). Both are plain
// integers, so the compiler does not notice a swap.
void PatternStore::setBars(std::int64_t bars, std::int64_t bank) {
    setPatternBars(slotKey(bank, currentSlot(bank)), clampBars(bars));
    save();
}

std::vector<std::int64_t> PatternStore::filledSlots(std::int64_t bank) const {
    std::vector<std::int64_t> filled;
    for (std::int64_t slot = 0; slot < slotCount; ++slot)
        if (hasPattern(bank, slot)) filled.push_back(slot);
    return filled;
}

bool PatternStore::isLinked(std::int64_t bank) const {
    const auto found = linkOn_.find(bankKey(bank));
    // A bank without an entry follows linkDefault_. Setting it to that same value still stores an
    // entry, which from then on holds whatever the default is.
    return found == linkOn_.end() ? linkDefault_ : found->second;
}

void PatternStore::setLinked(bool linked, std::int64_t bank) {
    if (!storeEntry(linkOn_, bankKey(bank), linked)) return;
    storeDefaultsEntry(*defaults_, linkDefaultsKey_, linkOn_, bankKey(bank), readLink);
    emit changed();
}

bool PatternStore::holdsHit(const std::string& key, std::int64_t step, std::int64_t pad) const {
    const auto found = patterns().find(key);
    return found != patterns().end() &&
           std::any_of(found->second.begin(), found->second.end(),
                       [&](const auto& hit) { return hit.step == step && hit.key == pad; });
}

// A hit edit, not the slot's whole list: another instance's hits in the same slot stay.
bool PatternStore::toggle(std::int64_t bank, std::int64_t step, std::int64_t pad) {
    const std::string key = slotKey(bank, currentSlot(bank));
    // Decided before the edit is made: the edit says present or absent, not flip, so replaying it
    // on content where another instance already made the same change does not undo it.
    const bool added = !holdsHit(key, step, pad);
    Q27_ASSERT_MAIN_THREAD();
    if (patternsFile_.edit(patternfiles::hit(added, key, step, pad))) emit changed();
    save();
    return added;
}

bool PatternStore::addHit(const std::string& key, std::int64_t step, std::int64_t pad) {
    // A hit that is already there keeps its velocity and causes no save.
    if (holdsHit(key, step, pad)) return false;
    Q27_ASSERT_MAIN_THREAD();
    if (patternsFile_.edit(patternfiles::hit(true, key, step, pad))) emit changed();
    save();
    return true;
}

float PatternStore::velocity(std::int64_t bank, std::int64_t step, std::int64_t pad) const {
    const auto found = patterns().find(slotKey(bank, currentSlot(bank)));
    if (found == patterns().end()) return 1.0f;
    // Nothing in loading rejects two hits with the same step and pad. The first one counts here,
    // as it does when an edit removes a hit.
    for (const auto& hit : found->second)
        if (hit.step == step && hit.key == pad) return hit.velocity.value_or(1.0f);
    return 1.0f;
}

void PatternStore::copySlot(std::int64_t bank, std::int64_t from, std::int64_t to) {
    const auto inRange = [](std::int64_t slot) { return slot >= 0 && slot < slotCount; };
    // Bad slots are refused, not clamped, since clamping would overwrite a slot nobody named.
    if (!inRange(from) || !inRange(to) || from == to) return;
    const std::string source = slotKey(bank, from);
    const std::string target = slotKey(bank, to);
    setPattern(target, events(bank, from));
    // Without a stored count at the source, the target's own must go too, or it would override the
    // length worked out from the copied hits. With 4 stored at the target and hits only in the
    // first bar, removing the 4 makes bars() give 1.
    if (const auto bars = patternBars().find(source); bars != patternBars().end()) {
        setPatternBars(target, bars->second);
    } else if (barsFile_.edit(patternfiles::removeBars(target))) {
        emit changed();
    }
    save();
}

void PatternStore::followDefaults() {
    // Both maps are replaced before the test; with the calls inside the ||, a change of slots
    // would skip the links.
    const bool slotsChanged =
        replaceWhole(currentSlots_, readDictionary<Slots>(*defaults_, slotsDefaultsKey_, readSlot));
    const bool linksChanged =
        replaceWhole(linkOn_, readDictionary<Links>(*defaults_, linkDefaultsKey_, readLink));
    if (slotsChanged || linksChanged) emit changed();
}

void PatternStore::save() {
    patternsFile_.save();
    barsFile_.save();
}

void PatternStore::waitForSaves() {
    patternsFile_.waitUntilIdle();
    barsFile_.waitUntilIdle();
    // Taken directly, so the caller sees the news on return without waiting for the callback.
    takeNews();
}

void PatternStore::followOtherInstances() {
    patternsFile_.follow();
    barsFile_.follow();
}

void PatternStore::takeNews() {
    Q27_ASSERT_MAIN_THREAD();
    // Both are asked before the test, because a short-circuited || would leave the bar news
    // untaken whenever the patterns changed.
    const bool patternsChanged = patternsFile_.takeNews();
    const bool barsChanged = barsFile_.takeNews();
    if (patternsChanged || barsChanged) emit changed();
}

} // namespace q27
