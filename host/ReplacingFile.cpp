#include "host/ReplacingFile.h"

#include "host/HostFailure.h"
#include "platform/HeldFiles.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace q27::host {

namespace {

// The temporary file the signal handlers remove; its name is written before the flag is raised and
// the flag lowered before the name changes, so a handler on any thread reads a whole name.
std::array<char, PATH_MAX> temporaryName{};
std::atomic<bool> haveTemporary{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// SIGQUIT ends the program as these do, with a core dump besides.
constexpr std::array kCleanupSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, kCleanupSignals.size()> previousActions{};
std::array<bool, kCleanupSignals.size()> installed{};

extern "C" void removeTemporaryAndEnd(int signal) {
    if (haveTemporary.load(std::memory_order_acquire)) ::unlink(temporaryName.data());
    // The handler was reset to the default on entry (SA_RESETHAND): the signal, pending until this
    // handler returns, then ends the program as it would have.
    ::raise(signal);
}

void installCleanup() {
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(kCleanupSignals[i], nullptr, &previousActions[i]);
        // A signal the caller ignores (nohup) stays ignored.
        installed[i] = previousActions[i].sa_handler != SIG_IGN;
        if (installed[i]) ::sigaction(kCleanupSignals[i], &action, nullptr);
    }
}

void restoreSignals() {
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i)
        if (std::exchange(installed[i], false)) ::sigaction(kCleanupSignals[i], &previousActions[i], nullptr);
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The temporary's name: this prefix and six random letters.
constexpr char kTemporaryPrefix[] = ".q27-render-";
constexpr std::size_t kTemporaryLetters = 6;

bool isTemporaryName(std::string_view name) {
    return name.starts_with(kTemporaryPrefix) &&
           areRandomNameLetters(name.substr(sizeof kTemporaryPrefix - 1), kTemporaryLetters);
}

// A hidden name of fixed length in `folder`, created with the usual permissions (0666 less the umask)
// and locked. The handlers know the name before the file exists, so a signal at any moment leaves
// nothing behind (a name they remove too early was not there yet).
int createTemporary(const QByteArray& folder, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + '/' + kTemporaryPrefix + randomNameLetters(kTemporaryLetters);
        if (name.size() >= qsizetype(temporaryName.size())) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(temporaryName.data(), name.constData(), std::size_t(name.size()) + 1);
        haveTemporary.store(true, std::memory_order_release);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 && holdAsWriter(fd, name)) return fd;
        const int error = fd >= 0 ? EEXIST : errno;
        if (fd >= 0) ::close(fd);                              // the clean-up that locked it removes it
        haveTemporary.store(false, std::memory_order_release); // someone else's file, or none
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

} // namespace

ReplacingFile::ReplacingFile(const NativePath& target) : target_(target) {
    struct stat existing {};
    const bool exists = ::stat(target.bytes.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw cannotWrite(target, "it is a folder");
    if (exists && !S_ISREG(existing.st_mode)) throw cannotWrite(target, "it is not a regular file");

    const QByteArray folder = folderOf(target.bytes);
    // A render holds its temporary for as long as it lives: one nobody holds is a dead render's.
    removeUnheldFiles(folder, isTemporaryName);
    installCleanup();
    fd_ = createTemporary(folder, temporary_);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        restoreSignals();
        throw cannotWrite(target, errorText(error));
    }
    // The lock stays with a second descriptor until the file has its name, so that closing the first
    // (which reports a failed write) never leaves it open to a clean-up before the rename.
    lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0) {
        const int error = errno;
        discard();
        throw cannotWrite(target, errorText(error));
    }

    // The permissions carry over, never the set-user-ID and set-group-ID bits: a WAV file is no program.
    if (exists && ::fchmod(fd_, existing.st_mode & 0777) != 0) {
        const int error = errno;
        discard();
        throw cannotWrite(target, errorText(error));
    }
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        haveTemporary.store(false, std::memory_order_release);
        temporary_.clear();
    }
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
    restoreSignals();
}

void ReplacingFile::commit() {
    // close() is where some file systems report a write that failed.
    if (::close(std::exchange(fd_, -1)) != 0) throw cannotWrite(target_, errorText(errno));
    if (::rename(temporary_.constData(), target_.bytes.constData()) != 0)
        throw cannotWrite(target_, errorText(errno));
    haveTemporary.store(false, std::memory_order_release);
    temporary_.clear();
    ::close(std::exchange(lock_, -1));
}

} // namespace q27::host
