/*
 * Carries pattern edits from the main thread to the two files and brings back what other instances
 * wrote. save queues edits under the mutex; on the writer, saveQueued sorts them into each file's
 * pending list, writeFile replays those onto the newest disk content, and announce leaves a
 * PatternNews for takeNews. After construction the functions here touch the File members and
 * through_ only on the writer, without a lock, while queued_ and news_ are shared between threads
 * and need the mutex.
 */
#include "Q27AU/model/PatternSaver.h"

#include "platform/JsonValues.h"
#include "platform/OutsideFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>

namespace q27 {

namespace {

// Early files keyed a bank's one pattern by the bank alone: "3" is slot 0, "3_0". When a file holds
// both, the explicit slot key wins.
template <typename Map> Map migrateKeys(Map entries) {
    Map migrated;
    // emplace does not overwrite, so the slot keys have to go in first. A lone "3" becomes "3_0"
    // in the second pass.
    for (auto& [key, value] : entries)
        if (key.find('_') != std::string::npos) migrated.emplace(key, std::move(value));
    for (auto& [key, value] : entries)
        if (key.find('_') == std::string::npos) migrated.emplace(key + "_0", std::move(value));
    return migrated;
}

template <typename Map> std::optional<Map> decode(const QByteArray& bytes) {
    // Chosen at compile time, because the two decoders return different types and a plain if would
    // have to compile both returns for each Map.
    if constexpr (std::is_same_v<Map, PatternStore::Patterns>)
        return PatternStore::decodePatterns(bytes);
    else
        return PatternStore::decodeBars(bytes);
}

// Encoding fails only for keys that are not UTF-8.
std::optional<QByteArray> encode(const nlohmann::ordered_json& document) {
    const auto text = jsonvalue::encode(document);
    if (!text) return std::nullopt;
    return QByteArray::fromStdString(*text);
}

std::optional<QByteArray> encode(const PatternStore::Patterns& patterns) {
    // An explicit object, since an empty map would otherwise be written as null.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [key, events] : patterns) {
        auto& hits = document[key] = nlohmann::ordered_json::array();
        for (const auto& event : events)
            hits.push_back(event.toJson());
    }
    return encode(document);
}

std::optional<QByteArray> encode(const PatternStore::Bars& bars) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [key, count] : bars)
        document[key] = count;
    return encode(document);
}

bool sameHit(const PatternEvent& hit, std::int64_t step, std::int64_t pad) {
    return hit.step == step && hit.key == pad;
}

// Answers whether the map changed.
template <typename Map, typename Value>
bool assignEntry(Map& entries, const std::string& key, const Value& value) {
    const auto found = entries.find(key);
    if (found != entries.end() && found->second == value) return false;
    entries.insert_or_assign(key, value);
    return true;
}

} // namespace

PatternEdit PatternEdit::setHits(std::string key, std::vector<PatternEvent> hits) {
    // The kind stays at its default, SetHits.
    PatternEdit edit;
    edit.key = std::move(key);
    edit.hits = std::move(hits);
    return edit;
}

PatternEdit PatternEdit::removeHits(std::string key) {
    PatternEdit edit;
    edit.kind = Kind::RemoveHits;
    edit.key = std::move(key);
    return edit;
}

PatternEdit PatternEdit::hit(bool present, std::string key, std::int64_t step, std::int64_t pad) {
    PatternEdit edit;
    edit.kind = present ? Kind::HitPresent : Kind::HitAbsent;
    edit.key = std::move(key);
    edit.step = step;
    edit.pad = pad;
    return edit;
}

PatternEdit PatternEdit::setBars(std::string key, std::int64_t bars) {
    PatternEdit edit;
    edit.kind = Kind::SetBars;
    edit.key = std::move(key);
    edit.bars = bars;
    return edit;
}

PatternEdit PatternEdit::removeBars(std::string key) {
    PatternEdit edit;
    edit.kind = Kind::RemoveBars;
    edit.key = std::move(key);
    return edit;
}

bool PatternEdit::applyTo(PatternStore::Patterns& patterns) const {
    switch (kind) {
    case Kind::SetHits:
        return assignEntry(patterns, key, hits);
    case Kind::RemoveHits:
        return patterns.erase(key) > 0;
    // A slot edited hit by hit keeps its key once emptied, and gets one on its first edit.
    case Kind::HitPresent: {
        // A slot created here has an empty list, so the search cannot find the hit and the early
        // return gives false. Replaying the edit on a map that already has the hit thus reports no
        // change.
        auto [slot, created] = patterns.try_emplace(key);
        auto& list = slot->second;
        if (std::any_of(list.begin(), list.end(), [&](const auto& hit) { return sameHit(hit, step, pad); }))
            return created;
        list.push_back(PatternEvent{step, pad, std::nullopt, std::nullopt});
        return true;
    }
    case Kind::HitAbsent: {
        auto [slot, created] = patterns.try_emplace(key);
        auto& list = slot->second;
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const auto& hit) { return sameHit(hit, step, pad); });
        // There is nothing to remove, yet a key just created is itself a change: on an unknown
        // slot this returns true once and false on a replay.
        if (found == list.end()) return created;
        list.erase(found);
        return true;
    }
    case Kind::SetBars:
    case Kind::RemoveBars:
        return false;
    }
    return false;
}

bool PatternEdit::applyTo(PatternStore::Bars& counts) const {
    switch (kind) {
    case Kind::SetBars:
        return assignEntry(counts, key, bars);
    case Kind::RemoveBars:
        return counts.erase(key) > 0;
    default:
        return false;
    }
}

PatternSaver::PatternSaver(QString patternsPath, QString barsPath, std::function<void()> newsArrived)
    : patterns_(std::move(patternsPath), outside_file_limit::kPatterns),
      bars_(std::move(barsPath), outside_file_limit::kPatternBars),
      newsArrived_(std::make_shared<const std::function<void()>>(std::move(newsArrived))) {
    takeIn(patterns_, patterns_.stored.read());
    takeIn(bars_, bars_.stored.read());
    // takeIn sets a flag whenever the content differs from the map held, which is empty at first.
    // This first load is not news from another instance, so the flags are cleared before any
    // announce.
    patterns_.changedByOthers = bars_.changedByOthers = false;
}

PatternSaver::~PatternSaver() {
    // Waiting here keeps the members alive until the last pass is over. The true also brings in
    // files whose earlier writes failed, even when no new edit is queued.
    writer_.sync([this] { saveQueued(true); });
}

void PatternSaver::save(std::vector<SequencedEdit> edits) {
    {
        const std::lock_guard lock(mutex_);
        queued_.insert(queued_.end(), std::make_move_iterator(edits.begin()),
                       std::make_move_iterator(edits.end()));
    }
    writer_.async([this] { saveQueued(false); });
}

void PatternSaver::follow() {
    // Lets at most one look wait in the queue; calls that come before it starts are answered by
    // it.
    if (followQueued_.exchange(true)) return;
    writer_.async([this] {
        // Cleared before looking, so that a follow arriving during the look queues another one.
        // Cleared afterwards, that request would be lost.
        followQueued_ = false;
        lookForOthers();
    });
}

void PatternSaver::waitUntilIdle() {
    // An empty task on the serial queue has its turn only after everything queued earlier. Called
    // on the writer, it would wait for itself.
    writer_.sync([] {});
}

std::optional<PatternNews> PatternSaver::takeNews() {
    const std::lock_guard lock(mutex_);
    // Emptying news_ also makes the next announce the first again, and only a first one posts a
    // call to the main thread.
    return std::exchange(news_, std::nullopt);
}

void PatternSaver::saveQueued(bool everyFile) {
    std::vector<SequencedEdit> taken;
    {
        const std::lock_guard lock(mutex_);
        taken.swap(queued_);
    }
    // One run may take the edits of several save calls, and the later runs then find nothing to
    // do. The final pass goes on regardless, as failed edits may still be pending.
    if (taken.empty() && !everyFile) return;
    bool patternsEdited = false;
    bool barsEdited = false;
    for (SequencedEdit& edit : taken) {
        // Sequences ascend, so the last one taken stands for all before it. This holds even if a
        // write fails, because those edits stay in pending and withPending puts them into the maps
        // that are announced.
        through_ = edit.sequence;
        if (edit.edit->editsBars()) {
            barsEdited = true;
            bars_.pending.push_back(std::move(edit));
        } else {
            patternsEdited = true;
            patterns_.pending.push_back(std::move(edit));
        }
    }
    // A file whose write failed is written again with its next edit, and at the end.
    if (patternsEdited || (everyFile && !patterns_.pending.empty())) writeFile(patterns_);
    if (barsEdited || (everyFile && !bars_.pending.empty())) writeFile(bars_);
    announce();
}

void PatternSaver::lookForOthers() {
    if (patterns_.stored.changedSinceSeen()) takeIn(patterns_, patterns_.stored.read());
    if (bars_.stored.changedSinceSeen()) takeIn(bars_, bars_.stored.read());
    // A look takes no edits from the queue, so through_ has not moved and there is nothing to tell
    // unless a map changed.
    if (patterns_.changedByOthers || bars_.changedByOthers) announce();
}

// A file that is missing or cannot be read leaves this instance's last view of it in place (the
// unreadable one is set aside before the next write); so does one that does not decode.
template <typename Map> void PatternSaver::takeIn(File<Map>& file, const OutsideFileRead& contents) {
    if (!contents.ok()) return;
    auto decoded = decode<Map>(contents.bytes);
    if (!decoded) {
        file.stored.markUndecodable();
        return;
    }
    Map migrated = migrateKeys(std::move(*decoded));
    // Compared after migration, so a file holding "3" equals a view holding "3_0" with the same
    // value and raises no news.
    if (migrated == file.onDisk) return;
    file.onDisk = std::move(migrated);
    file.changedByOthers = true;
}

template <typename Map> void PatternSaver::writeFile(File<Map>& file) {
    std::optional<Map> written;
    const bool saved = file.stored.update([&](const std::optional<OutsideFileRead>& changed) {
        // The other instance's content must be taken in before the pending edits are replayed;
        // otherwise the write would put this instance's old view over it.
        if (changed) takeIn(file, *changed);
        written = withPending(file);
        return encode(*written);
    });
    // After a failed write pending keeps its edits and onDisk stays without them, so the next
    // attempt replays them from the start.
    if (!saved) return;
    file.onDisk = std::move(*written);
    file.pending.clear();
}

template <typename Map> Map PatternSaver::withPending(const File<Map>& file) const {
    // Works on a copy, since onDisk must not gain edits that are not written yet. Replaying in
    // order lets the later edit of a key win: bars set to 2 and then to 4 end as 4.
    Map content = file.onDisk;
    for (const SequencedEdit& edit : file.pending)
        edit.edit->applyTo(content);
    return content;
}

// Every finished save is news (the store forgets the edits it includes); the maps go with it once
// another instance changed them, and stay with it, kept current, until the store takes it.
void PatternSaver::announce() {
    bool hadPatterns = false;
    bool hadBars = false;
    {
        const std::lock_guard lock(mutex_);
        // A map still waiting in news_ has to be rebuilt as well: through is about to move on, and
        // the older map would lack edits which the new number says are included.
        hadPatterns = news_ && news_->patterns;
        hadBars = news_ && news_->bars;
    }
    // Copied outside the lock: the main thread queues edits meanwhile.
    std::optional<PatternStore::Patterns> patterns;
    if (patterns_.changedByOthers || hadPatterns) patterns = withPending(patterns_);
    std::optional<PatternStore::Bars> bars;
    if (bars_.changedByOthers || hadBars) bars = withPending(bars_);
    patterns_.changedByOthers = bars_.changedByOthers = false;

    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        // The store may have taken the news since the first lock, so only this check decides
        // whether a new call is needed.
        first = !news_;
        if (first) news_.emplace();
        news_->through = through_;
        if (patterns) news_->patterns = std::move(patterns);
        if (bars) news_->bars = std::move(bars);
    }
    // One posted call serves everything gathered until takeNews; saves finished in between only
    // update the waiting news.
    if (first) {
        // Holding the function weakly lets a call that runs after the saver is gone do nothing,
        // and lock keeps the function alive while it runs.
        postToMain([arrived = std::weak_ptr(newsArrived_)] {
            if (const auto call = arrived.lock()) (*call)();
        });
    }
}

} // namespace q27
