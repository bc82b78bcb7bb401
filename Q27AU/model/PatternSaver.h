#pragma once
#include "Q27AU/model/PatternStore.h"
#include "platform/Dispatch.h"
#include "platform/StoredFile.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace q27 {

// One edit of the pattern files, kept as what it changes so that it can be replayed onto what
// another instance saved meanwhile: a slot's hits set or removed, one hit made present or absent, a
// slot's bar count set or removed.
struct PatternEdit {
    enum class Kind { SetHits, RemoveHits, HitPresent, HitAbsent, SetBars, RemoveBars };
    Kind kind = Kind::SetHits;
    std::string key;                // the slot
    std::vector<PatternEvent> hits; // SetHits
    std::int64_t step = 0;          // HitPresent, HitAbsent
    std::int64_t pad = 0;           // HitPresent, HitAbsent
    std::int64_t bars = 0;          // SetBars

    static PatternEdit setHits(std::string key, std::vector<PatternEvent> hits);
    static PatternEdit removeHits(std::string key);
    static PatternEdit hit(bool present, std::string key, std::int64_t step, std::int64_t pad);
    static PatternEdit setBars(std::string key, std::int64_t bars);
    static PatternEdit removeBars(std::string key);

    bool editsBars() const { return kind == Kind::SetBars || kind == Kind::RemoveBars; }
    // Each answers whether the map changed; an edit of the other file changes nothing.
    bool applyTo(PatternStore::Patterns& patterns) const;
    bool applyTo(PatternStore::Bars& bars) const;
};

// An edit with its place in the order of one store's edits (from 1).
struct SequencedEdit {
    std::uint64_t sequence = 0;
    std::shared_ptr<const PatternEdit> edit;
};

// What a saver tells its store: every edit up to `through` is written (or kept for the next write of
// its file), and the whole map of each file that another instance changed, those edits in it.
struct PatternNews {
    std::uint64_t through = 0;
    std::optional<PatternStore::Patterns> patterns;
    std::optional<PatternStore::Bars> bars;
};

// Keeps patterns.json and patternBars.json for one store, writing them on a thread of its own so that
// an edit costs the main thread nothing of the files' size. Edits are queued in order and each save
// writes every edit queued so far onto what is on disk now: when another instance saved a file since
// this one last saw it, its content is read under the file's lock and this instance's edits replace
// only what they change in it. A file that does not decode is never merged into; it is set aside and
// this instance's last view of it is written instead. Edits whose write failed stay queued for the
// next save of that file and for the end.
//
// News for the store is announced on the main thread through `newsArrived` and taken there with
// takeNews().
class PatternSaver {
public:
    // Reads both files on the calling thread.
    PatternSaver(QString patternsPath, QString barsPath, std::function<void()> newsArrived);
    // Writes every edit still queued, the failed ones once more, and waits for it.
    ~PatternSaver();
    PatternSaver(const PatternSaver&) = delete;
    PatternSaver& operator=(const PatternSaver&) = delete;

    // What the files held at construction, with keys of early files moved to slot 0 (empty for a
    // file that was missing or unusable). Read it before the first save.
    const PatternStore::Patterns& loadedPatterns() const { return patterns_.onDisk; }
    const PatternStore::Bars& loadedBars() const { return bars_.onDisk; }

    // Queues the edits (their sequences ascend from one call to the next) and starts writing every
    // edit queued so far; returns at once.
    void save(std::vector<SequencedEdit> edits);
    // Starts looking for what other instances saved since; returns at once.
    void follow();
    // Waits until every save and follow started so far has finished (never from the writer).
    void waitUntilIdle();
    // What arrived since the last call (main thread).
    std::optional<PatternNews> takeNews();

private:
    template <typename Map> struct File {
        File(QString path, std::int64_t maxBytes) : stored(std::move(path), maxBytes) {}
        StoredFile stored;
        Map onDisk;                         // as last read or written
        std::vector<SequencedEdit> pending; // queued, not yet written
        bool changedByOthers = false;       // since the last news
    };

    void saveQueued(bool everyFile);
    void lookForOthers();
    template <typename Map> void takeIn(File<Map>& file, const OutsideFileRead& contents);
    template <typename Map> void writeFile(File<Map>& file);
    template <typename Map> Map withPending(const File<Map>& file) const;
    void announce();

    File<PatternStore::Patterns> patterns_;
    File<PatternStore::Bars> bars_;
    std::uint64_t through_ = 0; // the last edit taken from the queue (writer thread)
    const std::shared_ptr<const std::function<void()>> newsArrived_; // called while it lives

    std::mutex mutex_; // guards queued_ and news_
    std::vector<SequencedEdit> queued_;
    std::optional<PatternNews> news_;

    std::atomic<bool> followQueued_{false};
    SerialQueue writer_{"q27.patterns.writer"}; // last: its thread ends before the members it uses
};

} // namespace q27
