/*
 * Writes whole files with plain POSIX calls and turns errno values into text that can be shown.
 */
#include "Q27AU/tape/WriteError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace q27 {

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

WriteError writeWholeFile(const QString& path, QByteArrayView bytes) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return systemErrorText(errno);
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<std::size_t>(left));
        // Interrupted before anything was written: the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // Saved before close() can overwrite it. A write of zero bytes sets no errno, so EIO
            // stands for it and the loop ends.
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            return systemErrorText(error);
        }
        at += written;
        left -= written;
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) return systemErrorText(errno);
    return std::nullopt;
}

} // namespace q27
