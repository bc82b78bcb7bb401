#pragma once
#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace q27 {

// Tells one state of a file from the next: another file renamed into place, or the same one
// written again or given other permissions. The status change time moves with any of those, even when
// a tool puts the modification time back after rewriting the file in place. Absent when nothing is at
// the path.
struct FileRevision {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t statusChangedSeconds = 0;
    std::int64_t statusChangedNanoseconds = 0;
    bool operator==(const FileRevision&) const = default;

    static std::optional<FileRevision> of(const QString& path);
};

// The most that owners going away (the program ending, a host closing its plug-ins) wait for other
// instances' locks, all their files together, before they write without them.
inline constexpr std::chrono::milliseconds kEndingLockWait{300};

// Until when a file whose owner goes away now waits for another instance's lock. Owners that go away
// one after another, less than a second apart, are one ending and share one moment, kEndingLockWait
// after the first began; each file still gets a few milliseconds of its own, the time another
// instance's ordinary save holds the lock. Any thread.
std::chrono::steady_clock::time_point endingLockDeadline();

// A file this program writes whole and reads back (state.json, the pattern files, the user
// defaults). What is there need not be what this program wrote: another version, another program
// or a damaged disk may have left something that cannot be read or decoded. That still holds the
// user's data, so it is set aside (renamed with a date stamp) before the first write that would
// replace it, and when it cannot be set aside nothing is written. A missing file is simply written.
//
// Several instances of the program (two plug-ins in one session, the plug-in beside q27) may keep
// the same file. Each remembers the revision it last read or wrote; update() writes under a lock
// that every instance takes, and hands the owner what another instance left there since, so that
// the owner merges its own change onto it instead of writing over it.
//
// Each failure is logged as one "kit" line with its reason. Not thread-safe: its owner serialises
// the calls (it may hand the object to a thread of its own after construction).
class StoredFile {
public:
    StoredFile(QString path, std::int64_t maxBytes);

    const QString& path() const { return path_; }

    // JSON nested deeper than this is no file of this program's (its files nest three deep).
    static constexpr int kDeepestNesting = 16;

    // The whole file, read as another program's file would be: never blocking on a FIFO, and only a
    // regular file within maxBytes. A file of this user's that another program left without its
    // owner's permission to read or write it is given that permission back first, saying so: it is
    // this program's file, and what it holds is merged rather than set aside. Anything there that
    // cannot be read (not a regular file, too large, not permitted, a link that leads nowhere in a
    // loop) or that nests deeper than kDeepestNesting is set aside before the next write; the bytes
    // of such a file are not given. The revision read becomes the one this object has seen.
    OutsideFileRead read();
    // What read() (or update()'s merge) was given does not decode: it is set aside before the next
    // write.
    void markUndecodable();

    // Whether the file is now another revision than the one this object last read or wrote: another
    // instance (or program) saved it, replaced it or removed it since. One stat(2).
    bool changedSinceSeen() const;

    // Writes the encoded content whole and atomically, after setting aside what read() or
    // markUndecodable() found unusable. Nothing is written when the content could not be encoded
    // (nullopt) or the unusable file cannot be set aside. Returns whether the file was written.
    // Takes no lock and merges nothing: for a file no other instance writes.
    bool replace(const std::optional<QByteArray>& encoded);

    // Whether the owner saves its edit again should update() fail, which decides what happens when
    // the lock cannot be taken (a lock file that cannot be opened, a file system without locks) and
    // what a failure's line says. That the lock cannot be taken is said once while it fails, and again
    // after it worked.
    enum class Attempt {
        notLast, // without the lock nothing is merged or written: false, and the edit is saved later
        last,    // the owner goes away: merged and written unlocked rather than lost
    };

    // Until when update() waits while another instance holds the lock: for as long as it takes
    // (nullopt, as it starts), or until `deadline`, which a wait already under way follows at once. The
    // one member any thread may call, also while the owner's thread is in update().
    void waitForTheLockUntil(std::optional<std::chrono::steady_clock::time_point> deadline);

    // Read, merge, write, under an exclusive lock that every instance takes for this file: an flock on
    // a hidden ".NAME.lock" beside the file written (writtenFile(): a link's target, by whichever path
    // it is reached), never a link at that name, and opened for reading alone where it may not be
    // written. Where the lock file cannot be made because the folder takes no new file (read-only,
    // full), nothing can be written either: that fails as a write does. When the file changed since
    // this object last saw it, `merge` is given what read() gives now (the new revision becomes the
    // seen one; the owner calls markUndecodable() from inside merge when the bytes do not decode);
    // when it did not change, merge is given nullopt: the owner's own view is what is there. merge
    // answers the encoded content to write; nullopt writes nothing and counts as a failure to
    // encode. Returns whether the file was written (the written revision becomes the seen one).
    // While another instance holds the lock, it waits as waitForTheLockUntil() says; past that moment
    // a notLast attempt writes nothing and says nothing (its owner is going away, and its last save
    // follows and says what became of the edit), a last one writes without the lock.
    using Merge = std::function<std::optional<QByteArray>(const std::optional<OutsideFileRead>& changed)>;
    bool update(const Merge& merge, Attempt attempt = Attempt::notLast);

    // How long update() waits for another instance's lock (see waitForTheLockUntil()).
    class LockWait {
    public:
        void until(std::optional<std::chrono::steady_clock::time_point> deadline);
        // Sleeps for `pause` at most, less when the deadline comes first or changes; answers whether the
        // deadline, if any, is still ahead.
        bool pause(std::chrono::milliseconds pause) const;

    private:
        mutable std::mutex mutex_;
        mutable std::condition_variable changed_;
        std::optional<std::chrono::steady_clock::time_point> deadline_;
    };

private:
    bool write(const std::optional<QByteArray>& encoded, Attempt attempt);
    void sayNotWritten(const QString& why, Attempt attempt) const;
    void sayNotLocked(const QString& why, Attempt attempt);

    QString path_;
    std::int64_t maxBytes_;
    bool setAsideFirst_ = false;
    std::optional<FileRevision> seen_;
    // What the lock's failure was said to mean, since it last worked: said once each.
    std::optional<Attempt> saidNotLocked_;
    LockWait lockWait_;
};

} // namespace q27
