#pragma once
#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace q27 {

// A file this program writes whole and reads back (state.json, the pattern files, the user
// defaults). What is there need not be what this program wrote: another version, another program
// or a damaged disk may have left something that cannot be read or decoded. That still holds the
// user's data, so it is set aside (renamed with a date stamp) before the first write that would
// replace it, and when it cannot be set aside nothing is written. A missing file is simply written.
// Each failure is logged as one "kit" line. Not thread-safe: its owner serialises the calls.
class StoredFile {
public:
    StoredFile(QString path, std::int64_t maxBytes);

    const QString& path() const { return path_; }

    // JSON nested deeper than this is no file of this program's (its files nest three deep).
    static constexpr int kDeepestNesting = 16;

    // The whole file, read as another program's file would be: never blocking on a FIFO, and only
    // a regular file within maxBytes. Anything there that cannot be read (not a regular file, too
    // large, not permitted, a link that leads nowhere in a loop) or that nests deeper than
    // kDeepestNesting is set aside before the next write; the bytes of such a file are not given.
    OutsideFileRead read();
    // What read() gave does not decode: it is set aside before the next write.
    void markUndecodable();

    // Writes the encoded content whole and atomically, after setting aside what read() or
    // markUndecodable() found unusable. Nothing is written when the content could not be encoded
    // (nullopt) or the unusable file cannot be set aside. Returns whether the file was written.
    bool replace(const std::optional<QByteArray>& encoded);

private:
    QString path_;
    std::int64_t maxBytes_;
    bool setAsideFirst_ = false;
};

} // namespace q27
