/*
 * Reads a model file whole and replaces it whole, linked by a flag the caller owns. A caller whose
 * decoding fails keeps the answer of noteUndecodable and hands it to replace, which then moves the
 * old file aside before it writes.
 */
#include "Q27AU/model/StoredFile.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

namespace q27::stored_file {

namespace {
const Logger& log() {
    static const Logger logger("model");
    return logger;
}
} // namespace

std::optional<QByteArray> read(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so without this check a partly read file
    // would pass for the whole one.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

bool noteUndecodable(const QString& path) {
    log().error("%s could not be decoded; it will be kept aside before it is next saved",
                qUtf8Printable(path));
    return true;
}

bool replace(const QString& path, const QByteArray& data, bool& setAsideFirst) {
    if (setAsideFirst && QFileInfo::exists(path)) {
        const QString keptAs = setUnreadableFileAside(path);
        if (keptAs.isEmpty()) {
            log().error("could not move %s aside; not replacing it", qUtf8Printable(path));
            return false;
        }
        log().info("kept the undecodable %s as %s", qUtf8Printable(path), qUtf8Printable(keptAs));
    }
    setAsideFirst = false;
    return writeFileAtomically(path, data);
}

} // namespace q27::stored_file
