#include "platform/AtomicFile.h"

#include "platform/HeldFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace q27 {

namespace {

constexpr char kSaveMark[] = ".q27-save-";
constexpr std::size_t kSaveLetters = 6;

// The name of the target's temporaries up to their letters: "<folder>/.<name>.q27-save-".
QByteArray temporaryPrefix(const QFileInfo& target) {
    return QFile::encodeName(target.absolutePath() + "/." + target.fileName() + kSaveMark);
}

bool fail(QString* whyNot, int error) {
    if (whyNot) *whyNot = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

// Whether data of that size would go past the file-size limit: a write past it raises SIGXFSZ, which ends
// a process that has not set it aside (a plug-in's host among them).
bool exceedsFileSizeLimit(qsizetype size) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           rlim_t(size) > limit.rlim_cur;
}

// Syncs a folder's entries: 0, or the errno of the failure. A file system that cannot sync a folder
// (EINVAL) and a folder this user may not open for reading are beyond any retry: no failure.
int syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Writes every byte, through partial writes and interruptions: 0, or the errno of the failure.
int writeAll(int fd, const QByteArray& data) {
    const char* at = data.constData();
    std::size_t left = std::size_t(data.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        at += written;
        left -= std::size_t(written);
    }
    return 0;
}

// A new temporary beside the target, created empty and held by this writer; -1 with errno on failure.
int createTemporary(const QByteArray& prefix, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + randomNameLetters(kSaveLetters);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 && holdAsWriter(fd, name)) return fd;
        if (fd < 0 && errno != EEXIST) return -1;
        if (fd >= 0) ::close(fd); // a clean-up took it for a dead writer's and removes it
    }
    errno = EEXIST;
    return -1;
}

// The temporary while it is written: removed unless it has taken the target's name.
class Temporary {
public:
    explicit Temporary(const QByteArray& prefix) : fd_(createTemporary(prefix, name_)) {
        // The lock stays with a second descriptor until the file has the target's name, so that
        // closing the first (which reports a failed write on some file systems) never leaves it open
        // to a clean-up before the rename.
        if (fd_ >= 0) hold_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0 || hold_ < 0) error_ = errno;
        if (fd_ < 0) name_.clear(); // none was made
    }
    ~Temporary() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_ && !name_.isEmpty()) ::unlink(name_.constData());
        if (hold_ >= 0) ::close(hold_);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // 0 when it was made and is held, else the errno of the failure.
    int error() const { return error_; }
    int descriptor() const { return fd_; }
    // 0, or the errno of the close that failed.
    int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }
    int renameTo(const QByteArray& target) {
        renamed_ = ::rename(name_.constData(), target.constData()) == 0;
        return renamed_ ? 0 : errno;
    }

private:
    QByteArray name_;
    int fd_ = -1;
    int hold_ = -1;
    int error_ = 0;
    bool renamed_ = false;
};

} // namespace

int makeLastingFolder(const QString& folder) {
    // What is missing of the path, deepest first, down from the first folder that is there.
    std::vector<QByteArray> missing;
    QFileInfo at(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    struct stat there {};
    while (::stat(QFile::encodeName(at.filePath()).constData(), &there) != 0) {
        if (errno != ENOENT) return errno;
        missing.push_back(QFile::encodeName(at.filePath()));
        if (at.isRoot()) return ENOENT;
        at.setFile(at.absolutePath());
    }
    if (!S_ISDIR(there.st_mode)) return ENOTDIR;
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (::mkdir(made->constData(), 0777) != 0) {
            if (errno != EEXIST) return errno;
            // Another instance made it at the same moment, and syncs it.
            if (::stat(made->constData(), &there) == 0 && S_ISDIR(there.st_mode)) continue;
            return ENOTDIR;
        }
        const QByteArray parent = QFile::encodeName(QFileInfo(QFile::decodeName(*made)).absolutePath());
        if (const int error = syncFolder(parent)) {
            ::rmdir(made->constData()); // so that the next attempt makes it again, and syncs it then
            return error;
        }
    }
    return 0;
}

QString writtenFile(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return (info.isSymLink() ? QFileInfo(path) : info).absoluteFilePath();
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* whyNot) {
    if (exceedsFileSizeLimit(data.size())) return fail(whyNot, EFBIG);
    const QFileInfo target(writtenFile(path));
    if (const int error = makeLastingFolder(target.absolutePath())) return fail(whyNot, error);

    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    Temporary temporary(temporaryPrefix(target));
    if (const int error = temporary.error()) return fail(whyNot, error);
    const int fd = temporary.descriptor();
    // Never a file its owner cannot read back, whatever another program made of the one replaced.
    if (exists && ::fchmod(fd, (existing.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0)
        return fail(whyNot, errno);
    if (const int error = writeAll(fd, data)) return fail(whyNot, error);
    if (::fsync(fd) != 0) return fail(whyNot, errno);
    if (const int error = temporary.close()) return fail(whyNot, error);
    if (const int error = temporary.renameTo(targetName)) return fail(whyNot, error);
    if (const int error = syncFolder(QFile::encodeName(target.absolutePath()))) {
        if (whyNot)
            *whyNot = "its folder could not be synced: " + QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    return true;
}

void removeDeadSaveTemporaries(const QString& path) {
    const QFileInfo target(writtenFile(path));
    const QByteArray prefix = QFile::encodeName("." + target.fileName() + kSaveMark);
    removeUnheldFiles(QFile::encodeName(target.absolutePath()), [&](std::string_view name) {
        return name.starts_with(prefix.constData()) &&
               areRandomNameLetters(name.substr(std::size_t(prefix.size())), kSaveLetters);
    });
}

QString setUnreadableFileAside(const QString& path) {
    // A link is moved as it is, even one that leads nowhere.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return {};
    const QString stamp = QDateTime::currentDateTime().toString("yyMMdd-HHmmss");
    QString aside = path + ".unreadable-" + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + ".unreadable-" + stamp + "-" + QString::number(n);
    // rename(2), not QFile::rename: that one refuses a link that leads nowhere.
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0
               ? aside
               : QString();
}

} // namespace q27
