/*
 * Writers and clean-up meet on one flock: a writer keeps the lock on its descriptor while it
 * works, and clean-up deletes just what it can lock itself. Both compare device and inode after
 * locking, because a path can be unlinked or reused between open and lock. The random letters and
 * their check share one alphabet.
 */
#include "platform/HeldFiles.h"

#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace q27 {

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool holdAsWriter(int fd, const QByteArray& path) {
    // EWOULDBLOCK means another open of the file has the lock, so the hold fails; other errors
    // count as success.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    // The lock is ours; the name must still lead to the file locked, not to one made there since.
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(named, opened);
}

void removeUnheldFiles(const QByteArray& folder, const std::function<bool(std::string_view name)>& named,
                       const std::function<bool(int fd, const struct stat& file)>& abandoned) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!named(entry->d_name)) continue;
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        // O_NONBLOCK keeps a FIFO with an accepted name from stalling the open; S_ISREG rejects it
        // afterwards.
        int fd = ::openat(at, entry->d_name, O_RDONLY | kFlags);
        if (fd < 0 && errno == EACCES) fd = ::openat(at, entry->d_name, O_WRONLY | kFlags); // mode 0200
        if (fd < 0) continue;
        struct stat opened {};
        struct stat now {};
        // The lock is tried just on regular files of this user, and stays held through unlinkat
        // until close.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && (!abandoned || abandoned(fd, opened)) &&
            // The name still leads to the file locked, not to one made there since.
            ::fstatat(at, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened))
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray randomNameLetters(std::size_t count) {
    QByteArray letters;
    for (std::size_t i = 0; i < count; ++i)
        letters += kLetters[QRandomGenerator::global()->bounded(int(kLetters.size()))];
    return letters;
}

// An empty text passes when count is 0.
bool areRandomNameLetters(std::string_view text, std::size_t count) {
    return text.size() == count && text.find_first_not_of(kLetters) == std::string_view::npos;
}

} // namespace q27
