#pragma once
#include <QByteArray>
#include <QString>

namespace q27 {

// The file a write to `path` replaces: a link is followed to the file it leads to, so that a linked
// file is replaced where it lives and the link stays; a link that leads nowhere in a loop is replaced
// itself. Absolute. Whatever locks a file for its writes locks this one, by whichever path it came.
QString writtenFile(const QString& path);

// Makes `folder` and every folder missing above it, each one synced in its parent as soon as it is
// made, so that a folder made for a file lasts through a power cut as the file does: 0, or the errno
// of the failure ("Not a directory" where a file stands in the way). A folder whose sync failed is
// removed again, so that the next attempt makes and syncs it. Any thread.
int makeLastingFolder(const QString& folder);

// Writes the whole file or nothing: the data goes to a temporary file beside the target, held by
// its writer (platform/HeldFiles.h) and named "." + the target's name + ".q27-save-" + six letters
// and digits (".patterns.json.q27-save-a1B2c3"), which is synced and then renamed over the target;
// the folder is synced after the rename (and each folder made for the file, in its parent, when it
// is made: makeLastingFolder()), so that a write reported survives a power cut. Any failure before
// the rename (no space, a file-size limit, an I/O error, a folder that cannot be written) removes
// the temporary and leaves the target byte for byte as it was; `whyNot` then gets the reason in the
// system's words ("No space left on device"). A folder sync that fails after the rename fails the
// write too, with the new content in place but perhaps not lasting: the caller writes it again. A
// file system that cannot sync folders is no failure. Data larger than the file-size limit (ulimit
// -f) fails with "File too large" before anything is written, so SIGXFSZ is never raised, whatever
// the process does with it. Missing parent folders are created. The file written is
// writtenFile(path). A replaced file keeps its permission bits, with its owner's read and write
// added where another program took them away; a new one gets 0644 less the umask. Any thread; two
// writers of one target leave the content of one of them.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* whyNot = nullptr);

// Removes the save temporaries of `path` that a writer killed before its rename left behind, and never
// one that a live writer (of this process or another) still holds.
void removeDeadSaveTemporaries(const QString& path);

// Moves a file that could not be decoded out of the way ("state.json.unreadable-261216-101500"),
// so that the next write does not erase what the user had. Returns the new path, or an empty
// string when there was nothing to move or the rename failed.
QString setUnreadableFileAside(const QString& path);

} // namespace q27
