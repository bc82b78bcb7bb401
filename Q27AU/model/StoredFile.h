#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace q27::stored_file {

// The model's own files are read once and rewritten whole. One that is present but does not decode
// still holds the user's data, so it is moved aside (renamed with a date stamp) before the first
// write that would replace it.

// The whole file; nullopt when it is missing, not a regular file or cannot be read.
std::optional<QByteArray> read(const QString& path);

// Logs that the file did not decode and answers true: the flag the caller keeps for replace().
bool noteUndecodable(const QString& path);

// Writes the file atomically. While `setAsideFirst` is true the present file is first moved aside
// (and the flag cleared); when that move fails nothing is written, so the old file survives.
// Returns whether the data was written.
bool replace(const QString& path, const QByteArray& data, bool& setAsideFirst);

} // namespace q27::stored_file
