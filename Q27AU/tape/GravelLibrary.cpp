/*
 * Works out paths in the family's shared folder tree and copies single files onto its shelves.
 * file() finds the root, makes the shelf's folder, checks the name and then copies through a
 * staging folder while the coordinator holds the source open for reading. Both of its ways out go
 * through answer(), so the caller hears one line, posted to the main thread. The work stays on the
 * calling thread: nothing here moves it to queue().
 */
#include "Q27AU/tape/GravelLibrary.h"

#include "Q27AU/tape/TapeFolders.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace q27::GravelLibrary {

namespace {

// The completion and the message move into the posted task, which may run after file() has
// returned and its locals are gone.
void answer(std::function<void(const QString&)> completion, const QString& message) {
    postToMain([completion = std::move(completion), message] { completion(message); });
}

// Copies into a hidden folder on the shelf first and moves the copy into place under a free name,
// so the shelf never shows a half-copied file and nothing there is replaced.
bool copyOnto(const QString& source, const QString& shelf, const QString& name) {
    const StagingFolder staging(shelf, QStringLiteral(".filing-"));
    if (staging.error()) return false;
    const QString copy = staging.filePath(name);
    std::error_code error;
    if (!std::filesystem::copy_file(fsPath(source), fsPath(copy), error)) return false;
    // A copy that cannot be moved out of staging counts as not filed.
    return !moveToFreeName(copy, shelf, name).error;
}

} // namespace

// These strings are folder names on disk as well as labels: with one changed, files already on
// that shelf would no longer be found under it.
QString label(Shelf shelf) {
    switch (shelf) {
    case Shelf::sounds:
        return QStringLiteral("SOUNDS");
    case Shelf::packs:
        return QStringLiteral("PACKS");
    case Shelf::patches:
        return QStringLiteral("PATCHES");
    case Shelf::forms:
        return QStringLiteral("FORMS");
    case Shelf::ideas:
        return QStringLiteral("IDEAS");
    case Shelf::patterns:
        return QStringLiteral("PATTERNS");
    case Shelf::lyrics:
        return QStringLiteral("LYRICS");
    case Shelf::chains:
        return QStringLiteral("CHAINS");
    }
    return {};
}

QString appShelfName() {
    return QStringLiteral(Q27_APP_SHELF_NAME);
}

QString familyICloudContainerID() {
    // The compiler joins the two literals, so Q27_FAMILY_ID has to be a string literal itself.
    return QStringLiteral("iCloud." Q27_FAMILY_ID);
}

QString familyAppGroupID() {
    return QStringLiteral("group." Q27_FAMILY_ID);
}

SerialQueue& queue() {
    // Lives as long as the process: a static would be destroyed after the application, when its
    // thread can no longer be woken to end.
    static SerialQueue* const library = new SerialQueue("gravel.library");
    return *library;
}

std::optional<QString> root() {
    const std::optional<QString> container = paths::iCloudContainer(familyICloudContainerID());
    if (!container) return std::nullopt;
    const QString documents = *container + QStringLiteral("/Documents");
    QDir().mkpath(documents);
    return documents;
}

QString shelfFolder(const QString& root, Shelf shelf) {
    return root + QStringLiteral("/GRAVEL/SOUNDS/") + label(shelf);
}

std::optional<QString> appFolder(const QString& appShelfName) {
    // Checked before root(), so a refused name creates no folder.
    if (!isPlainName(appShelfName)) return std::nullopt;
    const std::optional<QString> documents = root();
    if (!documents) return std::nullopt;
    const QString folder = *documents + QStringLiteral("/GRAVEL/SOUNDS/") + appShelfName;
    QDir().mkpath(folder);
    return folder;
}

QString uniqueURL(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // The path is free only at the moment of the check; nothing reserves it.
    return dir.filePath(
        firstFreeName(name, [&](const QString& candidate) { return isTaken(dir.filePath(candidate)); }));
}

void file(const QString& source, Shelf shelf, const std::optional<QString>& as,
          std::function<void(const QString&)> completion,
          const std::shared_ptr<FileCoordinator>& coordinator) {
    const std::optional<QString> documents = root();
    if (!documents) return answer(std::move(completion), QStringLiteral("ICLOUD IS OUT OF REACH"));
    const QString folder = shelfFolder(*documents, shelf);
    QDir().mkpath(folder);
    // Without `as`, "/a/b/kick.wav" is filed as "kick.wav". An empty `as` still counts as given
    // and does not fall back to the source's name.
    const QString name = as.value_or(QFileInfo(source).fileName());
    bool copied = false;
    // The accessor writes to locals by reference, so a coordinator must run it before returning.
    // `copied` starts false: a coordinator that neither refuses nor runs it ends in the failure
    // message.
    const std::optional<QString> refused =
        isPlainName(name)
            ? coordinator->coordinateReading(
                  source, [&](const QString& readable) { copied = copyOnto(readable, folder, name); })
            : std::optional<QString>(QStringLiteral("the name leads out of the shelf"));
    answer(std::move(completion),
           (!refused && copied ? QStringLiteral("FILED ON ") : QStringLiteral("COULD NOT FILE IT ON ")) +
               label(shelf));
}

} // namespace q27::GravelLibrary
