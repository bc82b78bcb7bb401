#pragma once
#include "host/NativePath.h"

namespace q27::host {

// A new file that takes the place of `target` only on commit(): it is written under a short hidden
// name beside the target (".q27-render-" and six characters, so any valid target name works), which
// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove before the program ends by the signal, as does the
// destructor. A failed or interrupted render never leaves a half file, nor harms the file that was
// there; a write past the file-size limit fails ("File too large") in a program that ignores SIGXFSZ,
// as q27 does. What no handler sees (SIGKILL, a crash) leaves the temporary, locked
// by its writer until the process ends: the next ReplacingFile in that folder removes every such
// temporary of ours that nothing holds, and never a live one.
//
// The target must be absent or a regular file (links followed): a FIFO, a device or a folder is
// never replaced. A replaced file's permission bits carry over, its set-ID bits do not. One at a
// time per process.
class ReplacingFile {
public:
    // Throws HostFailure when the target is not a regular file or the temporary file cannot be made.
    explicit ReplacingFile(const NativePath& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Open for writing and seeking; owned here (closed by commit() or the destructor).
    int descriptor() const { return fd_; }
    // Closes the file and renames it over the target. Throws HostFailure on failure.
    void commit();

private:
    void discard(); // removes the temporary file unless committed, and restores the signal handlers

    NativePath target_;
    QByteArray temporary_;
    int fd_ = -1;
    int lock_ = -1; // holds the writer's lock on the temporary until it has the target's name
};

} // namespace q27::host
