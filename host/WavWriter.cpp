#include "host/WavWriter.h"

#include "host/HostFailure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace q27::host {

namespace {

QByteArray local(const QString& s) {
    return QFile::encodeName(s);
}

HostFailure cannotWrite(const QString& path, const QString& reason) {
    return HostFailure(QStringLiteral("cannot write %1: %2").arg(path, reason));
}

// A new file beside `path`, created with the usual permissions (0666 less the umask).
int createBeside(const QString& path, QString& created) {
    for (int attempt = 0;; ++attempt) {
        created = path + QStringLiteral(".partial-%1-%2").arg(::getpid()).arg(attempt);
        const int fd = ::open(local(created).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

} // namespace

WavWriter::WavWriter(const QString& path, int sampleRate, SampleFormat format, std::int64_t frames)
    : path_(path) {
    if (QFileInfo(path).isDir()) throw cannotWrite(path, "it is a folder");
    const int fd = createBeside(path, temporaryPath_);
    if (fd < 0) throw cannotWrite(path, std::strerror(errno));

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    const int bytesPerFrame = format == SampleFormat::pcm16 ? 4 : 8;
    // WAV counts its data in 32 bits; leave room for the header.
    const bool fitsWav = frames < (std::int64_t{1} << 32) / bytesPerFrame - 1024;
    info.format = (fitsWav ? SF_FORMAT_WAV : SF_FORMAT_RF64) |
                  (format == SampleFormat::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        const QString reason = sf_strerror(nullptr);
        ::close(fd);
        QFile::remove(temporaryPath_);
        throw cannotWrite(path, reason);
    }
    // Levels past full scale clip in 16 bits instead of wrapping round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
    if (file_) sf_close(file_);
    if (!committed_) QFile::remove(temporaryPath_);
}

void WavWriter::write(const float* left, const float* right, std::uint32_t frames) {
    interleaved_.resize(std::size_t{frames} * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        interleaved_[2 * i] = left[i];
        interleaved_[2 * i + 1] = right[i];
    }
    if (sf_writef_float(file_, interleaved_.data(), frames) != frames)
        throw cannotWrite(path_, sf_strerror(file_));
}

void WavWriter::commit() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) throw cannotWrite(path_, sf_error_number(closed));
    if (std::rename(local(temporaryPath_).constData(), local(path_).constData()) != 0)
        throw cannotWrite(path_, std::strerror(errno));
    committed_ = true;
}

} // namespace q27::host
