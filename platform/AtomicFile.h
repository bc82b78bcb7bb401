#pragma once
#include <QByteArray>
#include <QString>

namespace q27 {

// Writes the whole file or nothing: the data goes to a temporary file beside the target, which is
// then renamed over it. Missing parent folders are created. Returns false on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& data);

// Moves a file that could not be decoded out of the way ("state.json.unreadable-261216-101500"),
// so that the next write does not erase what the user had. Returns the new path, or an empty
// string when there was nothing to move or the rename failed.
QString setUnreadableFileAside(const QString& path);

} // namespace q27
