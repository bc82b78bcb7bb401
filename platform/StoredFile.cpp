#include "platform/StoredFile.h"

#include "platform/AtomicFile.h"
#include "platform/JsonValues.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace q27 {

std::optional<FileRevision> FileRevision::of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileRevision{.device = info.st_dev,
                        .inode = info.st_ino,
                        .size = info.st_size,
                        .modifiedSeconds = info.st_mtim.tv_sec,
                        .modifiedNanoseconds = info.st_mtim.tv_nsec,
                        .statusChangedSeconds = info.st_ctim.tv_sec,
                        .statusChangedNanoseconds = info.st_ctim.tv_nsec};
}

namespace {

// An ending that begins longer than this after the last one's moment has passed has a wait of its own.
constexpr std::chrono::seconds kEndingsApart{1};
// What each file of an ending may wait however late in it: another instance's save holds a lock that
// long.
constexpr std::chrono::milliseconds kLeastEndingLockWait{20};

} // namespace

std::chrono::steady_clock::time_point endingLockDeadline() {
    static std::mutex mutex;
    static std::chrono::steady_clock::time_point shared;
    const std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (now > shared + kEndingsApart) shared = now + kEndingLockWait;
    return std::max(shared, now + kLeastEndingLockWait);
}

void StoredFile::LockWait::until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    {
        const std::lock_guard lock(mutex_);
        deadline_ = deadline;
    }
    changed_.notify_all();
}

bool StoredFile::LockWait::pause(std::chrono::milliseconds pause) const {
    std::unique_lock lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const auto wake = deadline_ ? std::min(now + pause, *deadline_) : now + pause;
    const auto deadline = deadline_;
    changed_.wait_until(lock, wake, [&] { return deadline_ != deadline; });
    return !deadline_ || std::chrono::steady_clock::now() < *deadline_;
}

StoredFile::StoredFile(QString path, std::int64_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {
    removeDeadSaveTemporaries(path_);
}

namespace {

// Whether there is anything at the path: a file, or a link whatever it leads to (even a loop).
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Opens the lock file at `name`, made when missing; -1 with errno when it cannot be. Never through a
// link (a lock at its far end is not the one the others take), never waiting on a FIFO. One this user
// may not write (another user's, or one on a read-only mount) locks as well through a descriptor for
// reading.
int openLockFile(const QByteArray& name) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | kFlags, 0644);
    if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) return fd;
    const int refused = errno;
    const int forReading = ::open(name.constData(), O_RDONLY | kFlags);
    if (forReading < 0) errno = refused; // none there to read: it could not be made
    return forReading;
}

// How often a save looks again while another instance holds the lock: soon at first, as an ordinary
// save holds it for milliseconds, then seldom.
constexpr std::chrono::milliseconds kFirstLockLook{1};
constexpr std::chrono::milliseconds kLongestLockLook{50};

// The lock every instance takes to save one file: an flock on a hidden file beside the file written,
// which is never replaced (the file itself is, by each atomic write). Held for the object's lifetime.
// While another instance holds it, it is looked for again until `wait` gives up; never a blocking
// flock, which only a signal could end.
class SaveLock {
public:
    enum class Outcome {
        held,
        // The lock file is not there and cannot be made: the folder takes no new file (read-only,
        // full, not a folder), so no save can be written into it either.
        folderTakesNoFile,
        cannotBeTaken,      // a link or no regular file at its name, a file system without locks
        heldPastTheDeadline // by another instance, longer than `wait` allowed
    };

    SaveLock(const QString& written, const StoredFile::LockWait& wait) {
        const QFileInfo info(written);
        const QString folder = info.absolutePath();
        const QString name = folder + "/." + info.fileName() + ".lock";
        if (const int error = makeLastingFolder(folder)) {
            outcome_ = Outcome::folderTakesNoFile;
            whyNot_ = QString::fromLocal8Bit(std::strerror(error));
            return;
        }
        const QByteArray bytes = QFile::encodeName(name);
        fd_ = openLockFile(bytes);
        if (fd_ < 0) {
            const int error = errno;
            struct stat there {};
            const QString said = QString::fromLocal8Bit(std::strerror(error));
            if (::lstat(bytes.constData(), &there) != 0) {
                outcome_ = Outcome::folderTakesNoFile;
                whyNot_ = said;
            } else {
                whyNot_ =
                    error == ELOOP ? name + " is a link, and a lock never follows one" : name + ": " + said;
            }
            return;
        }
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            whyNot_ = name + " is not a regular file";
            release();
            return;
        }
        for (std::chrono::milliseconds look = kFirstLockLook;; look = std::min(look * 2, kLongestLockLook)) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                outcome_ = Outcome::held;
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) { // a file system without locks: ENOLCK, EOPNOTSUPP
                whyNot_ = name + ": " + QString::fromLocal8Bit(std::strerror(errno));
                release();
                return;
            }
            if (!wait.pause(look)) {
                outcome_ = Outcome::heldPastTheDeadline;
                whyNot_ = name + " stayed locked by another instance for longer than an ending waits";
                release();
                return;
            }
        }
    }
    ~SaveLock() { release(); }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    Outcome outcome() const { return outcome_; }
    // Why it is not held: the system's words alone when the folder takes no file, as for a failed write.
    const QString& whyNot() const { return whyNot_; }

private:
    void release() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
        fd_ = -1;
    }

    int fd_ = -1;
    Outcome outcome_ = Outcome::cannotBeTaken;
    QString whyNot_;
};

// A file of this user's that lacks its owner's read or write permission gets it back; false when
// there was nothing to give back (or it could not be given). `modes` gets the mode before and after.
bool giveOwnerPermissionBack(const QString& path, QString& modes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & kOwnerReadWrite) == kOwnerReadWrite)
        return false;
    const mode_t before = info.st_mode & 07777;
    if (::chmod(name.constData(), before | kOwnerReadWrite) != 0) return false;
    modes = QStringLiteral("mode %1, now %2")
                .arg(before, 4, 8, QChar('0'))
                .arg(before | kOwnerReadWrite, 4, 8, QChar('0'));
    return true;
}

} // namespace

OutsideFileRead StoredFile::read() {
    if (QString modes; giveOwnerPermissionBack(path_, modes)) {
        kitLog().error("stored file: %s had lost its owner's permission to read or write it; given back (%s)",
                       qUtf8Printable(path_), qUtf8Printable(modes));
    }
    // Taken before the bytes: a file replaced in between is then seen as changed once more, never
    // the other way round.
    seen_ = FileRevision::of(path_);
    OutsideFileRead contents = readOutsideFile(path_, maxBytes_);
    if (contents.ok() && jsonvalue::nestsDeeperThan(
                             std::string_view(contents.bytes.constData(), std::size_t(contents.bytes.size())),
                             kDeepestNesting)) {
        contents.status = OutsideFileStatus::Unreadable;
        contents.reason = path_ + QStringLiteral(": nested deeper than %1 levels").arg(kDeepestNesting);
        contents.bytes.clear();
    }
    setAsideFirst_ = !contents.ok() && contents.status != OutsideFileStatus::Missing;
    if (setAsideFirst_) {
        kitLog().error("stored file: %s; it is set aside before it is next written",
                       qUtf8Printable(contents.reason));
    }
    return contents;
}

void StoredFile::markUndecodable() {
    setAsideFirst_ = true;
    kitLog().error("stored file: %s does not decode; it is set aside before it is next written",
                   qUtf8Printable(path_));
}

bool StoredFile::changedSinceSeen() const {
    return FileRevision::of(path_) != seen_;
}

bool StoredFile::replace(const std::optional<QByteArray>& encoded) {
    return write(encoded, Attempt::notLast);
}

void StoredFile::waitForTheLockUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    lockWait_.until(deadline);
}

bool StoredFile::update(const Merge& merge, Attempt attempt) {
    const SaveLock lock(writtenFile(path_), lockWait_);
    switch (lock.outcome()) {
    case SaveLock::Outcome::held:
        saidNotLocked_.reset();
        break;
    case SaveLock::Outcome::folderTakesNoFile:
        sayNotWritten(lock.whyNot(), attempt);
        return false;
    case SaveLock::Outcome::heldPastTheDeadline:
        if (attempt == Attempt::notLast) return false;
        sayNotLocked(lock.whyNot(), attempt);
        break;
    case SaveLock::Outcome::cannotBeTaken:
        sayNotLocked(lock.whyNot(), attempt);
        if (attempt == Attempt::notLast) return false;
        break;
    }
    std::optional<OutsideFileRead> changed;
    if (changedSinceSeen()) changed = read();
    return write(merge(changed), attempt);
}

bool StoredFile::write(const std::optional<QByteArray>& encoded, Attempt attempt) {
    if (!encoded) {
        kitLog().error("stored file: the content of %s could not be encoded; nothing written",
                       qUtf8Printable(path_));
        return false;
    }
    // A file that has gone since it was read needs no setting aside.
    if (setAsideFirst_ && occupied(path_)) {
        const QString keptAs = setUnreadableFileAside(path_);
        if (keptAs.isEmpty()) {
            kitLog().error("stored file: could not set %s aside, so it is not replaced",
                           qUtf8Printable(path_));
            return false;
        }
        kitLog().info("stored file: kept %s as %s", qUtf8Printable(path_), qUtf8Printable(keptAs));
    }
    setAsideFirst_ = false;
    QString whyNot;
    if (writeFileAtomically(path_, *encoded, &whyNot)) {
        seen_ = FileRevision::of(path_);
        return true;
    }
    sayNotWritten(whyNot, attempt);
    return false;
}

void StoredFile::sayNotWritten(const QString& why, Attempt attempt) const {
    const char* const outcome = attempt == Attempt::notLast
                                    ? "the edit stays in memory and is saved again at the next change"
                                    : "this was its last save, so the edit is lost";
    kitLog().error("stored file: could not write %s: %s; %s", qUtf8Printable(path_), qUtf8Printable(why),
                   outcome);
}

void StoredFile::sayNotLocked(const QString& why, Attempt attempt) {
    if (std::exchange(saidNotLocked_, attempt) == attempt) return;
    const char* const outcome =
        attempt == Attempt::notLast
            ? "nothing is written unlocked: the edit stays in memory and is saved again at the next change"
            : "the edit is written unlocked, so a save another instance makes at the same moment may be lost";
    kitLog().error("stored file: could not lock %s: %s; %s", qUtf8Printable(path_), qUtf8Printable(why),
                   outcome);
}

} // namespace q27
