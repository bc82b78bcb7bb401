#pragma once
#include <QByteArray>
#include <QString>

namespace q27 {

// Writes the whole file or nothing: the data goes to a temporary file beside the target, held by its
// writer (platform/HeldFiles.h) and named "." + the target's name + ".q27-save-" + six letters and
// digits (".patterns.json.q27-save-a1B2c3"), which is synced and then renamed over the target. Any
// failure on the way (no space, a file-size limit, an I/O error, a folder that cannot be written)
// removes the temporary and leaves the target byte for byte as it was; `whyNot` then gets the reason
// in the system's words ("No space left on device"). Missing parent folders are created. A link is
// followed: the file it leads to is replaced. A replaced file keeps its permission bits; a new one gets
// 0644 less the umask. Any thread; two writers of one target leave the content of one of them.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* whyNot = nullptr);

// Removes the save temporaries of `path` that a writer killed before its rename left behind, and never
// one that a live writer (of this process or another) still holds.
void removeDeadSaveTemporaries(const QString& path);

// Moves a file that could not be decoded out of the way ("state.json.unreadable-261216-101500"),
// so that the next write does not erase what the user had. Returns the new path, or an empty
// string when there was nothing to move or the rename failed.
QString setUnreadableFileAside(const QString& path);

} // namespace q27
