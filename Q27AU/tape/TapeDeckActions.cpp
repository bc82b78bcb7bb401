/*
 * Saves a stretch of tape as a WAV file, either into the shared crate folder or onto the library's
 * sounds shelf, and reports the outcome as a line of display text. The crate print runs start to
 * finish in the call and returns its text. The shelf filing writes a temporary file, hands it to
 * the library's queue and delivers its text through a callback, after finishShelfFiling() has
 * cleaned up.
 */
#include "Q27AU/tape/TapeDeckActions.h"

#include "Q27AU/tape/GravelLibrary.h"
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/TapeFolders.h"
#include "Q27AU/tape/TapeNames.h"
#include "Q27AU/tape/TapeWav.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace q27 {

namespace {

QString crateFailure(const QString& reason) {
    return QStringLiteral("CRATE PRINT FAILED — ") + text::uppercased(reason);
}

} // namespace

// Only builds the path; printToCrate() creates the folder when it is missing.
std::optional<QString> familyCrateFolder() {
    const std::optional<QString> container = paths::appGroupContainer(GravelLibrary::familyAppGroupID());
    if (!container) return std::nullopt;
    return *container + QStringLiteral("/Crate");
}

QString printToCrate(const TapeCore& tape, const QString& app, const QString& name,
                     std::optional<std::int64_t> bpm, double fromBehind, double toBehind,
                     const QDateTime& date) {
    const std::optional<TapeCore::Audio> audio = tape.audio(fromBehind, toBehind);
    if (!audio) return QStringLiteral("NOTHING ON TAPE THERE");
    const std::optional<QString> crate = familyCrateFolder();
    if (!crate) return QStringLiteral("NO FAMILY CRATE ON THIS BUILD");
    std::error_code made;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(fsPath(*crate), made);
    if (made) return crateFailure(QString::fromLocal8Bit(made.message()));

    // The WAV is written in a staging folder inside the crate and moved to its final name only
    // when complete, so a failed write leaves no partial print under that name.
    const StagingFolder staging(*crate, QStringLiteral(".printing-"));
    if (staging.error()) return crateFailure(*staging.error());
    const QString fileName = tapePrintName(app, name, bpm, date) + QStringLiteral(".wav");
    const QString written = staging.filePath(fileName);
    if (WriteError error = writeTapeWAV(audio->left, audio->right, written, tape.sampleRate()))
        return crateFailure(*error);
    if (WriteError error = moveToFreeName(written, *crate, fileName).error) return crateFailure(*error);
    return QStringLiteral("IN THE FAMILY CRATE — OPEN IT IN D-8");
}

void fileSelectionOnShelf(const QString& name, const std::vector<float>& left,
                          const std::vector<float>& right, double sampleRate,
                          std::function<void(const QString&)> completion) {
    // A folder of its own for each filing, so two filings of one name in one second stay apart.
    QTemporaryDir temporary(paths::temporaryDir() + QStringLiteral("/q27-filing-XXXXXX"));
    const QString fileName = name + QStringLiteral(".wav");
    // The tests run left to right, so an invalid folder or a refused name stops before anything is
    // written.
    if (!temporary.isValid() || !isPlainName(fileName) ||
        writeTapeWAV(left, right, temporary.filePath(fileName), sampleRate).has_value()) {
        // Posted, not called directly, so the caller's callback does not run inside this function.
        postToMain(
            [completion = std::move(completion)] { completion(QStringLiteral("COULD NOT CUT THAT")); });
        return;
    }
    // The queued job outlives this function, whose end would otherwise delete the folder and the
    // file. On the failure path above, automatic removal stays on and does the clean-up.
    temporary.setAutoRemove(false);
    GravelLibrary::queue().async([file = temporary.filePath(fileName), completion = std::move(completion)] {
        GravelLibrary::file(
            file, GravelLibrary::Shelf::sounds, std::nullopt,
            [file, completion](const QString& message) { finishShelfFiling(message, file, completion); });
    });
}

void finishShelfFiling(const QString& message, const QString& tempURL,
                       const std::function<void(const QString&)>& completion) {
    // The file must go first, as rmdir removes only an empty folder.
    QFile::remove(tempURL);
    QDir().rmdir(QFileInfo(tempURL).absolutePath()); // the filing's own folder, now empty
    // Matches the library's success text exactly, so a change to that wording must be made here
    // too; other messages pass through unchanged.
    completion(message == QLatin1String("FILED ON SOUNDS") ? QStringLiteral("ON THE LIBRARY — FIND IT IN U-5")
                                                           : message);
}

} // namespace q27
