#pragma once
#include <QByteArray>

#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/stat.h>

namespace q27 {

// A file that is written in steps and must not stay behind when its writer dies (a save's temporary, a
// render's temporary, a session recording) is held by its writer under an exclusive flock(2) for as
// long as it writes. The kernel drops the lock with the process however it ends (SIGKILL, a crash), so
// such a file that nobody holds was left by a writer that died, and removing it never harms a live
// one, in this process or another. Any thread.

// Takes the writer's hold on the file it has just created (O_EXCL) at `path`. A clean-up may have
// locked it first, in the moment between its creation and this call, taking it for a dead writer's:
// false then, and the caller closes it and makes another. A file system without locks leaves the file
// unheld; no clean-up can lock it either, so that is true.
bool holdAsWriter(int fd, const QByteArray& path);

// Removes each entry of `folder` whose name `named` accepts and that is a regular file of this user
// (links are not followed) that nobody holds, and that `abandoned` also accepts when given: it sees the
// file, open for reading, and its status.
void removeUnheldFiles(const QByteArray& folder, const std::function<bool(std::string_view name)>& named,
                       const std::function<bool(int fd, const struct stat& file)>& abandoned = {});

// `count` random letters and digits, the part of a temporary's name that keeps it apart from others;
// and whether `text` is exactly such a part.
QByteArray randomNameLetters(std::size_t count);
bool areRandomNameLetters(std::string_view text, std::size_t count);

} // namespace q27
