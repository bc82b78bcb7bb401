#include "platform/StoredFile.h"

#include "platform/AtomicFile.h"
#include "platform/JsonValues.h"
#include "platform/Log.h"

#include <QFileInfo>

namespace q27 {

StoredFile::StoredFile(QString path, std::int64_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {
    removeDeadSaveTemporaries(path_);
}

namespace {

// Whether there is anything at the path: a file, or a link whatever it leads to (even a loop).
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

OutsideFileRead StoredFile::read() {
    OutsideFileRead contents = readOutsideFile(path_, maxBytes_);
    if (contents.ok() && jsonvalue::nestsDeeperThan(
                             std::string_view(contents.bytes.constData(), std::size_t(contents.bytes.size())),
                             kDeepestNesting)) {
        contents.status = OutsideFileStatus::Unreadable;
        contents.reason = path_ + QStringLiteral(": nested deeper than %1 levels").arg(kDeepestNesting);
        contents.bytes.clear();
    }
    setAsideFirst_ = !contents.ok() && contents.status != OutsideFileStatus::Missing;
    if (setAsideFirst_) {
        kitLog().error("stored file: %s; it is set aside before it is next written",
                       qUtf8Printable(contents.reason));
    }
    return contents;
}

void StoredFile::markUndecodable() {
    setAsideFirst_ = true;
    kitLog().error("stored file: %s does not decode; it is set aside before it is next written",
                   qUtf8Printable(path_));
}

bool StoredFile::replace(const std::optional<QByteArray>& encoded) {
    if (!encoded) {
        kitLog().error("stored file: the content of %s could not be encoded; nothing written",
                       qUtf8Printable(path_));
        return false;
    }
    // A file that has gone since it was read needs no setting aside.
    if (setAsideFirst_ && occupied(path_)) {
        const QString keptAs = setUnreadableFileAside(path_);
        if (keptAs.isEmpty()) {
            kitLog().error("stored file: could not set %s aside, so it is not replaced",
                           qUtf8Printable(path_));
            return false;
        }
        kitLog().info("stored file: kept %s as %s", qUtf8Printable(path_), qUtf8Printable(keptAs));
    }
    setAsideFirst_ = false;
    QString whyNot;
    if (writeFileAtomically(path_, *encoded, &whyNot)) return true;
    kitLog().error(
        "stored file: could not write %s: %s; the edit stays in memory and is saved again at the next change",
        qUtf8Printable(path_), qUtf8Printable(whyNot));
    return false;
}

} // namespace q27
