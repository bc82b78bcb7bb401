#pragma once
#include "platform/Dispatch.h"
#include "platform/StoredFile.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace q27 {

// How often the owners of stored documents look for what other instances saved (follow()): a change
// another instance saves shows within a second.
inline constexpr std::chrono::milliseconds storedDocumentFollowInterval{500};

// The content of one stored file (see StoredFile), kept in memory by its owner and saved on a thread
// of its own, so that an edit never waits for the disk or for another instance holding the file's
// lock. Each change is an edit of its own part of the document (one key, one entry, one record):
// edits are saved in the order they were made, and each save writes every edit handed over so far
// onto what is on disk now, so that when another instance saved the file meanwhile, this instance's
// edits replace only what they change in it. A file that does not decode is never merged into: it is
// set aside and this instance's last view of it is written instead. Edits whose write failed stay
// with the writer and are written again with the next save and when the document goes away.
//
// A save waits for as long as another instance holds the file's lock, on the writer's thread. Only as
// the owner ends (the document going away, writeEverything()) does that wait have a limit, shared by
// every file of the ending: endingLockDeadline(), so that a stopped or hung instance never keeps a
// program or a host from ending.
//
// What other instances saved reaches document() when the owner takes the news: after a save that
// found the file changed, and after follow() found it changed. The owner's own edits made since stay
// on top. Owner side (everything but the writer's thread): not thread-safe, its owner serialises the
// calls, as the main thread does.
template <typename Document> class StoredDocument {
public:
    // Changes the document and answers whether it did. It is replayed onto what other instances
    // saved, and may run on the writer's thread and the owner's at once, so it changes only its own
    // part of the document and nothing else, not even what it captured.
    using Edit = std::function<bool(Document&)>;
    struct Format {
        // nullopt for anything that is not this file's shape (it is then set aside before a write).
        std::function<std::optional<Document>(const QByteArray& bytes)> decode;
        // nullopt when the document cannot be encoded (nothing is written then).
        std::function<std::optional<QByteArray>(const Document& document)> encode;
        // What a missing file, or one that cannot be used, reads as.
        Document empty{};
    };

    // Reads the file on the calling thread: document() is what it holds, or the format's empty
    // document when it is missing or cannot be used. When news arrive, `newsArrived` is called on the main
    // thread (a task posted there, which does nothing once the document has gone), once for any number of
    // news until the owner takes them. An owner with no main thread to rely on passes none and takes the news
    // itself before it uses the document.
    StoredDocument(QString path, std::int64_t maxBytes, Format format, std::string writerLabel,
                   std::function<void()> newsArrived = {})
        : format_(std::move(format)), disk_(std::move(path), maxBytes),
          newsArrived_(newsArrived ? std::make_shared<const std::function<void()>>(std::move(newsArrived))
                                   : nullptr),
          writer_(std::move(writerLabel)) {
        disk_.onDisk = format_.empty;
        const OutsideFileRead contents = disk_.file.read();
        loadedStatus_ = contents.status;
        takeIn(contents);
        disk_.changedByOthers = false;
        document_ = disk_.onDisk;
    }
    // Hands over the edits not saved yet, writes every edit that is not written (the failed ones
    // once more) and waits for it; this last time without the lock when it cannot be taken, or when
    // another instance still holds it at endingLockDeadline(), as losing the edits would be worse (one
    // line says so). News are no longer delivered.
    ~StoredDocument() {
        ending_ = true;
        disk_.file.waitForTheLockUntil(endingLockDeadline()); // a save waiting now gives up then too
        save();
        writer_.sync([this] { writeQueued(true, StoredFile::Attempt::last); });
    }
    StoredDocument(const StoredDocument&) = delete;
    StoredDocument& operator=(const StoredDocument&) = delete;

    const QString& path() const { return disk_.file.path(); }
    // What was at the path when the document was made: Missing tells an absent file from one that was
    // there but could not be used.
    OutsideFileStatus loadedStatus() const { return loadedStatus_; }
    const Document& document() const { return document_; }

    // Applies the edit to document() and keeps it for the next save(); answers whether it changed it.
    bool edit(Edit change) {
        auto shared = std::make_shared<const Edit>(std::move(change));
        const bool changed = (*shared)(document_);
        unsettled_.push_back(Sequenced{++lastSequence_, std::move(shared)});
        return changed;
    }
    // Starts writing every edit made so far; returns at once.
    void save() {
        std::vector<Sequenced> edits;
        for (const Sequenced& unsaved : unsettled_)
            if (unsaved.sequence > lastSaved_) edits.push_back(unsaved);
        lastSaved_ = lastSequence_;
        if (edits.empty()) return;
        {
            const std::lock_guard lock(mutex_);
            queued_.insert(queued_.end(), std::make_move_iterator(edits.begin()),
                           std::make_move_iterator(edits.end()));
        }
        writer_.async([this] { writeQueued(false, StoredFile::Attempt::notLast); });
    }
    // Starts looking for what other instances saved since; returns at once. Cheap: one stat(2) on the
    // writer's thread while nothing changed.
    void follow() {
        if (followQueued_.exchange(true)) return;
        writer_.async([this] {
            followQueued_ = false;
            if (disk_.file.changedSinceSeen()) takeIn(disk_.file.read());
            if (disk_.changedByOthers) announce();
        });
    }
    // Takes what the writer brought: the edits it has written (or keeps for the next write) are
    // forgotten here, and what other instances saved, this owner's later edits replayed onto it,
    // becomes the document. Answers whether document() changed.
    bool takeNews() {
        std::optional<News> news;
        {
            const std::lock_guard lock(mutex_);
            news.swap(news_);
        }
        if (!news) return false;
        std::erase_if(unsettled_, [&](const Sequenced& edit) { return edit.sequence <= news->through; });
        if (!news->document) return false;
        for (const Sequenced& later : unsettled_)
            (*later.edit)(*news->document);
        if (*news->document == document_) return false;
        document_ = std::move(*news->document);
        return true;
    }
    // Waits until every save and follow started so far has finished (tests, benchmarks); the news they
    // brought are still to be taken. Any thread but the writer's.
    void waitUntilIdle() {
        writer_.sync([] {});
    }
    // Writes every edit handed over by save(), and those whose write failed once more, and waits for
    // it, as an owner that goes away does: another instance's lock is waited for until
    // endingLockDeadline(), and what could not be written by then stays for the next save and the
    // document's end. Any thread but the writer's.
    void writeEverything() {
        disk_.file.waitForTheLockUntil(endingLockDeadline());
        writer_.sync([this] { writeQueued(true, StoredFile::Attempt::notLast); });
        disk_.file.waitForTheLockUntil(std::nullopt);
    }

private:
    // An edit with its place in the order of this document's edits (from 1).
    struct Sequenced {
        std::uint64_t sequence = 0;
        std::shared_ptr<const Edit> edit;
    };
    // What the writer tells the owner: every edit up to `through` is written, or kept for the next
    // write; and, once another instance changed the file, what it holds now with the pending edits in.
    struct News {
        std::uint64_t through = 0;
        std::optional<Document> document;
    };
    // The writer's thread alone touches this once the document is made.
    struct Disk {
        Disk(QString path, std::int64_t maxBytes) : file(std::move(path), maxBytes) {}
        StoredFile file;
        Document onDisk{};              // as last read or written
        std::vector<Sequenced> pending; // handed over, not yet written
        std::uint64_t through = 0;      // the last edit handed over
        bool changedByOthers = false;   // since the last news
    };

    // A file that is missing or cannot be read leaves the last view of it in place (an unreadable one
    // is set aside before the next write); so does one that does not decode.
    void takeIn(const OutsideFileRead& contents) {
        if (!contents.ok()) return;
        std::optional<Document> decoded = format_.decode(contents.bytes);
        if (!decoded) {
            disk_.file.markUndecodable();
            return;
        }
        if (*decoded == disk_.onDisk) return;
        disk_.onDisk = std::move(*decoded);
        disk_.changedByOthers = true;
    }

    Document withPending() const {
        Document content = disk_.onDisk;
        for (const Sequenced& edit : disk_.pending)
            (*edit.edit)(content);
        return content;
    }

    // Writer's thread. Failed edits are written again with the next save, and at the end.
    void writeQueued(bool everyPending, StoredFile::Attempt attempt) {
        std::vector<Sequenced> taken;
        {
            const std::lock_guard lock(mutex_);
            taken.swap(queued_);
        }
        if (taken.empty() && !(everyPending && !disk_.pending.empty())) return;
        for (Sequenced& edit : taken) {
            disk_.through = edit.sequence;
            disk_.pending.push_back(std::move(edit));
        }
        std::optional<Document> written;
        const bool saved = disk_.file.update(
            [&](const std::optional<OutsideFileRead>& changed) {
                if (changed) takeIn(*changed);
                written = withPending();
                return format_.encode(*written);
            },
            attempt);
        if (saved) {
            disk_.onDisk = std::move(*written);
            disk_.pending.clear();
        }
        announce();
    }

    // Every finished save is news (the owner forgets the edits it includes); the document goes with
    // it once another instance changed the file, and stays with it, kept current, until taken.
    void announce() {
        bool hadDocument = false;
        {
            const std::lock_guard lock(mutex_);
            hadDocument = news_ && news_->document;
        }
        // Copied outside the lock: the owner queues edits meanwhile.
        std::optional<Document> document;
        if (disk_.changedByOthers || hadDocument) document = withPending();
        disk_.changedByOthers = false;
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            first = !news_;
            if (first) news_.emplace();
            news_->through = disk_.through;
            if (document) news_->document = std::move(document);
        }
        if (!first || ending_ || !newsArrived_) return;
        postToMain([arrived = std::weak_ptr(newsArrived_)] {
            if (const auto call = arrived.lock()) (*call)();
        });
    }

    const Format format_;
    Disk disk_;
    OutsideFileStatus loadedStatus_ = OutsideFileStatus::Missing;
    const std::shared_ptr<const std::function<void()>> newsArrived_; // called while it lives
    std::atomic<bool> ending_{false};

    // Owner side.
    Document document_{};
    std::vector<Sequenced> unsettled_; // edits the writer has not yet reported written, or not had
    std::uint64_t lastSequence_ = 0;
    std::uint64_t lastSaved_ = 0; // the last edit handed to the writer

    std::mutex mutex_; // guards queued_ and news_
    std::vector<Sequenced> queued_;
    std::optional<News> news_;
    std::atomic<bool> followQueued_{false};
    SerialQueue writer_; // last: its thread ends before the members it uses
};

} // namespace q27
