#include "platform/StoredFile.h"

#include "platform/AtomicFile.h"
#include "platform/JsonValues.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace q27 {

std::optional<FileRevision> FileRevision::of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileRevision{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size),
                        static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

StoredFile::StoredFile(QString path, std::int64_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

namespace {

// Whether there is anything at the path: a file, or a link whatever it leads to (even a loop).
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The lock every instance takes to save one file: an flock on a hidden file beside it, which is
// never replaced (the file itself is, by each atomic write). Held for the object's lifetime.
class SaveLock {
public:
    explicit SaveLock(const QString& path) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        QDir().mkpath(folder);
        const QByteArray lockPath = QFile::encodeName(folder + "/." + info.fileName() + ".lock");
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SaveLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

OutsideFileRead StoredFile::read() {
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
    if (!encoded) {
        kitLog().error("stored file: the content of %s could not be encoded; nothing written",
                       qUtf8Printable(path_));
        return false;
    }
    return write(*encoded);
}

bool StoredFile::update(const Merge& merge) {
    const SaveLock lock(path_);
    std::optional<OutsideFileRead> changed;
    if (changedSinceSeen()) changed = read();
    return replace(merge(changed));
}

bool StoredFile::write(const QByteArray& encoded) {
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
    if (writeFileAtomically(path_, encoded)) {
        seen_ = FileRevision::of(path_);
        return true;
    }
    kitLog().error("stored file: could not write %s", qUtf8Printable(path_));
    return false;
}

} // namespace q27
