/*
 * Opens a file once and makes each check on the resulting descriptor, so what was checked is what
 * gets read even if the path is replaced meanwhile. Opening either yields a descriptor with its
 * size and limit or records a status and a reason. Reading then enforces the same limit again,
 * because the file may still change, and can turn an opened object into a refused one. The
 * descriptor has one owner at a time.
 */
#include "platform/OutsideFile.h"

#include "platform/HugePages.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace q27 {

// The member initializers have already set fd_ to -1, so the assignment finds nothing of its own
// to close.
OutsideFile::OutsideFile(OutsideFile&& other) noexcept {
    *this = std::move(other);
}

OutsideFile& OutsideFile::operator=(OutsideFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The source is left with -1, so its destructor cannot close the descriptor that now
        // belongs here.
        fd_ = std::exchange(other.fd_, -1);
        status_ = other.status_;
        path_ = std::move(other.path_);
        reason_ = std::move(other.reason_);
        size_ = other.size_;
        maxBytes_ = other.maxBytes_;
    }
    return *this;
}

OutsideFile::~OutsideFile() {
    if (fd_ >= 0) ::close(fd_);
}

// From here the caller must close the descriptor; the destructor sees -1 and leaves it alone.
int OutsideFile::release() {
    return std::exchange(fd_, -1);
}

OutsideFile OutsideFile::open(const QString& path, std::int64_t maxBytes) {
    OutsideFile file;
    file.maxBytes_ = maxBytes;
    file.path_ = path;
    // Every refusal goes through here, so a refused file never keeps a descriptor.
    const auto refuse = [&](OutsideFileStatus status, const QString& why) {
        if (file.fd_ >= 0) ::close(std::exchange(file.fd_, -1));
        file.status_ = status;
        file.reason_ = path + ": " + why;
        return std::move(file);
    };
    if (path.isEmpty()) return refuse(OutsideFileStatus::Missing, "no file named");
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one for ever.
    file.fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd_ < 0) {
        // Saved at once, since later calls may overwrite errno. ENOTDIR counts as missing too: a
        // parent in the path is not a folder, so nothing can exist below it.
        const int error = errno;
        return refuse(error == ENOENT || error == ENOTDIR ? OutsideFileStatus::Missing
                                                          : OutsideFileStatus::Unreadable,
                      QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0)
        return refuse(OutsideFileStatus::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) return refuse(OutsideFileStatus::NotRegular, "not a regular file");
    // A file of exactly maxBytes is accepted.
    if (info.st_size > maxBytes)
        return refuse(OutsideFileStatus::TooLarge,
                      QString("larger than %1 bytes").arg(static_cast<qlonglong>(maxBytes)));
    // Reads from a regular file never block; clear the flag so libraries see an ordinary descriptor.
    const int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK);
    file.size_ = info.st_size;
    file.status_ = OutsideFileStatus::Opened;
    return file;
}

// Fills a buffer of the expected size, then reads one byte into `probe` to tell end of file from
// growth. With size 10 and limit 100, an eleventh byte enlarges the buffer to 100 and reading goes
// on; a byte beyond those 100 gives TooLarge. `out` stays empty on failure.
bool OutsideFile::readAll(QByteArray& out) {
    out.clear();
    if (!isOpen()) return false;
    // The size can change between fstat and read; never read past the limit whatever it does.
    QByteArray data;
    data.resize(static_cast<qsizetype>(std::min<std::int64_t>(size_, maxBytes_)));
    huge_pages::prefer(data.data(), static_cast<std::size_t>(data.size()));
    std::int64_t filled = 0;
    char probe = 0;
    for (;;) {
        char* target = filled < data.size() ? data.data() + filled : &probe;
        const std::int64_t room = filled < data.size() ? data.size() - filled : 1;
        const ssize_t got = ::read(fd_, target, static_cast<size_t>(room));
        if (got < 0) {
            if (errno == EINTR) continue;
            reason_ = path_ + ": " + QString::fromLocal8Bit(std::strerror(errno));
            status_ = OutsideFileStatus::Unreadable;
            return false;
        }
        if (got == 0) break;
        if (target == &probe) {
            if (data.size() >= maxBytes_) {
                reason_ = path_ + QString(": grew past %1 bytes").arg(static_cast<qlonglong>(maxBytes_));
                status_ = OutsideFileStatus::TooLarge;
                return false;
            }
            data.append(probe);
            data.resize(static_cast<qsizetype>(std::min<std::int64_t>(maxBytes_, data.size() + 65536)));
            filled += 1;
            continue;
        }
        filled += got;
    }
    // The buffer may be longer than what was read, after growing or when the file shrank, so the
    // unfilled tail is cut off.
    data.truncate(static_cast<qsizetype>(filled));
    out = std::move(data);
    return true;
}

OutsideFileRead readOutsideFile(const QString& path, std::int64_t maxBytes) {
    OutsideFile file = OutsideFile::open(path, maxBytes);
    OutsideFileRead result;
    if (file.isOpen()) file.readAll(result.bytes);
    // Taken after readAll, which may have changed the status and reason.
    result.status = file.status();
    result.reason = file.reason();
    return result;
}

} // namespace q27
