/*
 * Writes stereo 16-bit WAV files through libsndfile, on a descriptor opened here so that creation
 * is exclusive and the writer's hold is in place before the library gets the file. The order is
 * open(), any number of append() calls, then close(); updateHeader() may come in between, and
 * frames_ follows what the library accepted. writeTapeWAV() runs that sequence once, and
 * holdsNoTapeFrame() recognises a file whose writer never got to a frame.
 */
#include "Q27AU/tape/TapeWav.h"

#include "platform/HeldFiles.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace q27 {

namespace {

constexpr std::size_t chunkFrames = 4096;

std::int16_t toSample(float x) {
    // Tested first, because clamp lets a NaN through and lrint has no defined result for it.
    // Elsewhere 0.5 becomes 16383.5 and then 16384, and -1 becomes -32767, so -32768 is not
    // produced.
    if (std::isnan(x)) return 0;
    return static_cast<std::int16_t>(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

// libsndfile wraps system errors in its own sentence; the system's own words read better on screen.
QString libraryError(SNDFILE* file, int systemError) {
    if (sf_error(file) == SF_ERR_SYSTEM && systemError != 0) return systemErrorText(systemError);
    return QString::fromLocal8Bit(sf_strerror(file));
}

} // namespace

TapeWavStream::~TapeWavStream() {
    close();
}

WriteError TapeWavStream::open(const QString& path, double sampleRate) {
    if (file_) return QStringLiteral("the file is already open");
    // Written as a negated range so that a NaN rate is refused too.
    if (!(sampleRate >= 1 && sampleRate <= 1'000'000))
        return QStringLiteral("the sample rate is out of range");
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return systemErrorText(errno);
    if (!holdAsWriter(fd, name)) {
        // Another instance's clean-up took the file, still empty, for a dead writer's: it is not ours.
        ::close(fd);
        // Reported as if the name were taken, which is how a lost race for it looks to the caller.
        return systemErrorText(EEXIST);
    }

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Cleared so that an older errno is not reported as the reason.
    errno = 0;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        const int error = errno;
        const QString reason =
            error != 0 ? systemErrorText(error) : QString::fromLocal8Bit(sf_strerror(nullptr));
        ::close(fd);
        return reason;
    }
    frames_ = 0;
    return std::nullopt;
}

WriteError TapeWavStream::append(std::span<const float> left, std::span<const float> right) {
    if (!file_) return QStringLiteral("the file is not open");
    if (left.size() != right.size()) return QStringLiteral("the channels differ in length");
    // Subtracting from the limit cannot overflow as adding to frames_ could. The test comes before
    // any write, so a block that is too long leaves the file as it was.
    if (static_cast<std::int64_t>(left.size()) > maxFrames - frames_)
        return QStringLiteral("the recording is too long for a WAV file");
    // Long blocks go through one small buffer: 10000 frames are written as 4096, 4096 and 1808.
    interleaved_.resize(2 * std::min(chunkFrames, left.size()));
    for (std::size_t from = 0; from < left.size(); from += chunkFrames) {
        const std::size_t count = std::min(chunkFrames, left.size() - from);
        for (std::size_t i = 0; i < count; ++i) {
            interleaved_[2 * i] = toSample(left[from + i]);
            interleaved_[2 * i + 1] = toSample(right[from + i]);
        }
        errno = 0;
        const sf_count_t written =
            sf_writef_short(file_, interleaved_.data(), static_cast<sf_count_t>(count));
        const int error = errno;
        // A short write still counts the frames that went in; a negative result counts as none.
        frames_ += std::max<sf_count_t>(written, 0);
        if (written != static_cast<sf_count_t>(count)) return libraryError(file_, error);
    }
    return std::nullopt;
}

void TapeWavStream::updateHeader() {
    if (file_) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

WriteError TapeWavStream::close() {
    if (!file_) return std::nullopt;
    sf_write_sync(file_);
    const int closed = sf_close(file_);
    // Cleared even when closing failed, so the destructor does not close the handle twice.
    file_ = nullptr;
    if (closed != 0) return QString::fromLocal8Bit(sf_error_number(closed));
    return std::nullopt;
}

bool holdsNoTapeFrame(int fd, std::int64_t size) {
    if (size == 0) return true;
    // Anything longer than the bare header is kept without being parsed.
    if (size > TapeWavStream::headerBytes) return false;
    SF_INFO info{};
    // SF_FALSE leaves the descriptor open for its owner. A file the library cannot read is not
    // called empty.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) return false;
    const bool none = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.frames == 0;
    sf_close(file);
    return none;
}

WriteError writeTapeWAV(std::span<const float> left, std::span<const float> right, const QString& path,
                        double sampleRate) {
    if (left.size() != right.size()) return QStringLiteral("the channels differ in length");
    TapeWavStream stream;
    if (WriteError error = stream.open(path, sampleRate)) return error;
    if (WriteError error = stream.append(left, right)) return error;
    // Closed by hand because the destructor would drop the error; on the early returns above it
    // still closes the file.
    return stream.close();
}

} // namespace q27
