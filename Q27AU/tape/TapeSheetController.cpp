/*
 * Turns a window of the tape into a take folder and keeps the state behind the takes list: what is
 * on disk, what is previewing, what waits to be erased and the latest send text. Exports and
 * erasures end by reading the takes folder again, so the list follows the disk and is not edited
 * in place. State changes are announced through changed(), which carries no detail; listeners read
 * the accessors again. Folder, clock, writers, player and coordinator all come in through Setup.
 */
#include "Q27AU/tape/TapeSheetController.h"

#include "Q27AU/model/Q27Model.h"
#include "Q27AU/tape/GravelLibrary.h"
#include "Q27AU/tape/NotesMidi.h"
#include "Q27AU/tape/Q27KitCard.h"
#include "Q27AU/tape/TapeFolders.h"
#include "Q27AU/tape/TapeNames.h"
#include "Q27AU/tape/TapeWav.h"
#include "platform/HeldFiles.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace q27 {

namespace {

// Built on first use, so installing a factory does not depend on the order in which static objects
// start. The default gives a null player, which togglePreview() treats as no preview.
PreviewPlayer::Factory& installedPreviewPlayers() {
    static PreviewPlayer::Factory factory = [](const QString&) { return std::unique_ptr<PreviewPlayer>(); };
    return factory;
}

// With the system's "No space left on device" the line reads "EXPORT FAILED — NO SPACE LEFT ON
// DEVICE".
ExportResult exportFailure(const QString& reason) {
    return {QStringLiteral("EXPORT FAILED — ") + text::uppercased(reason), false};
}

constexpr char kSessionPrefix[] = "Q-27 SESSION ";

// A name sessionFileURL() gives: the prefix, a stamp, maybe a number that keeps it apart, ".wav".
bool isSessionName(std::string_view name) {
    // Anchored at both ends with the prefix escaped, because a match makes a file a candidate for
    // removal: a stamp followed by " 2.wav" matches, one followed by " copy.wav" does not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QLatin1String(kSessionPrefix)) + R"([0-9]{6}-[0-9]{6}( [0-9]+)?\.wav)"));
    return pattern.match(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())))).hasMatch();
}

} // namespace

// An empty function is ignored, so the installed factory can be called without a check.
// Setup::standard() copies what is installed at that moment; a controller made earlier keeps the
// factory it got.
void setPreviewPlayerFactory(PreviewPlayer::Factory factory) {
    if (factory) installedPreviewPlayers() = std::move(factory);
}

const PreviewPlayer::Factory& previewPlayerFactory() {
    return installedPreviewPlayers();
}

TakeWriters TakeWriters::standard() {
    return {&writeTapeWAV, &writeNotesMIDI, &writeWholeFile};
}

TapeSheetController::Setup TapeSheetController::Setup::standard() {
    return {paths::documentsDir() + QStringLiteral("/Takes"),
            UserDefaults::standard(),
            &QDateTime::currentDateTime,
            previewPlayerFactory(),
            TakeWriters::standard(),
            GravelLibrary::appShelfName(),
            FileCoordinator::passThrough()};
}

// Model and tape are held by reference and must outlive the controller. The takes list stays empty
// until appeared() or an export reads the folder.
TapeSheetController::TapeSheetController(Q27Model& model, TapeCore& tape, Setup setup, QObject* parent)
    : QObject(parent), model_(model), tape_(tape), setup_(std::move(setup)) {}

TapeSheetController::~TapeSheetController() = default;

// The callbacks capture this, so the host must not be used after the controller is gone. They read
// bank, tempo and clock when called, not when the host is made.
TapeDeckHost TapeSheetController::deckHost(std::function<void()> dismiss) {
    TapeDeckHost host;
    host.subtitle = QStringLiteral("· ALWAYS ROLLING");
    host.onExport = [this](double in, double out) { return exportTake(in, out); };
    host.sessionURL = [this] { return sessionFileURL(); };
    host.crateName = [this] { return crateName(); };
    host.shelfSend = [this](std::function<void(const QString&)> completion) {
        sendNewestTake(std::move(completion));
    };
    host.dismiss = std::move(dismiss);
    return host;
}

ExportResult TapeSheetController::exportTake(double inBehind, double outBehind) {
    const std::optional<TapeCore::Audio> audio = tape_.audio(inBehind, outBehind);
    if (!audio) return {QStringLiteral("NOTHING ON TAPE THERE"), false};
    // The stamp is taken before the files are written, so it tells when the export began.
    const QString name = takeName(model_.currentBankName(), roundedTempo(model_.bpm()));
    // Built under a hidden name, which no listing shows, and moved into place only when whole; a
    // failure takes the hidden folder with it.
    ExportResult cannotMake{QStringLiteral("EXPORT FAILED — COULD NOT MAKE THE TAKE FOLDER"), false};
    if (!QDir().mkpath(setup_.takesFolder)) return cannotMake;
    StagingFolder staging(setup_.takesFolder, QStringLiteral(".exporting-"));
    if (staging.error()) return cannotMake;

    QStringList parts;
    if (WriteError error = setup_.writers.audio(audio->left, audio->right, staging.filePath("audio.wav"),
                                                tape_.sampleRate()))
        return exportFailure(*error);
    parts << QStringLiteral("WAV");
    const std::vector<TapeCore::WindowNote> notes = tape_.notes(inBehind, outBehind);
    // A window with nothing but note-offs, left by notes struck before it, has nothing to sound:
    // it gets no MIDI file and "MIDI" stays out of the answer.
    if (std::any_of(notes.begin(), notes.end(), [](const auto& note) { return note.on; })) {
        // Both ends count backwards, so the length is in minus out: from 8 behind to 2 behind is
        // 6.
        if (WriteError error =
                setup_.writers.notes(notes, staging.filePath("notes.mid"), inBehind - outBehind))
            return exportFailure(*error);
        parts << QStringLiteral("MIDI");
    }
    if (WriteError error =
            setup_.writers.card(staging.filePath("kit.q27kit"), Q27KitCard::fromModel(model_).json()))
        return exportFailure(*error);
    parts << QStringLiteral("KIT");

    if (WriteError error = moveToFreeName(staging.path(), setup_.takesFolder, name).error)
        return exportFailure(*error);
    // Only after the move has succeeded: until here every early return lets the staging folder
    // clean up after itself.
    staging.keep();
    takes_ = loadTakes();
    emit changed();
    return {QStringLiteral("TAKE SAVED · ") + parts.join(QStringLiteral(" + ")), true};
}

std::optional<QString> TapeSheetController::sessionFileURL() const {
    // The result of mkpath is not used; the directory test decides, and it also catches a plain
    // file standing at that path.
    QDir().mkpath(setup_.takesFolder);
    if (!QFileInfo(setup_.takesFolder).isDir()) return std::nullopt;
    // The stamp counts whole seconds, so a second session within one second depends on uniqueURL()
    // for its number.
    return GravelLibrary::uniqueURL(setup_.takesFolder, QLatin1String(kSessionPrefix) +
                                                            tapeDateStamp(setup_.now()) +
                                                            QStringLiteral(".wav"));
}

CrateName TapeSheetController::crateName() const {
    return {QString::fromLatin1(app), model_.currentBankName(), roundedTempo(model_.bpm())};
}

// A kit "Kick!" at 120 gives "Q-27 KICK 120BPM <stamp>". Only an empty name becomes GROOVE; one
// made of nothing but dropped characters passes this test and ends as TAKE in tapePrintName().
QString TapeSheetController::takeName(const QString& kitName, std::optional<std::int64_t> bpm) const {
    return tapePrintName(QString::fromLatin1(app), kitName.isEmpty() ? QStringLiteral("GROOVE") : kitName,
                         bpm, setup_.now());
}

// Reads the disk instead of takes_, so it also works before the panel was ever shown. Taking
// front() relies on the list coming newest first.
void TapeSheetController::sendNewestTake(std::function<void(const QString&)> completion) const {
    const std::vector<GravelTake> newest = loadTakes();
    if (newest.empty()) return completion(QStringLiteral("NOTHING TO SEND"));
    newest.front().sendToShelf(std::move(completion), setup_.appShelfName, setup_.coordinator);
}

std::vector<GravelTake> TapeSheetController::loadTakes() const {
    return GravelTake::all(setup_.takesFolder, QString::fromLatin1(app));
}

QString TapeSheetController::eraseMessage() const {
    if (!pendingDelete_) return {};
    return GravelTake::displayName(pendingDelete_->name) + QStringLiteral(" — the files go with it.");
}

// Compares audio paths, so a take read again from disk still matches the running preview. Once the
// player reports that it has stopped, the next press starts a new one.
bool TapeSheetController::isPlaying(const GravelTake& take) const {
    return preview_ && take.audio && preview_->isPlaying() && preview_->url() == *take.audio;
}

// The name pattern and the frame count must both agree before a file goes. The frame check reads
// through the descriptor it is handed, not through the name.
void TapeSheetController::removeDeadEmptySessions() const {
    removeUnheldFiles(QFile::encodeName(setup_.takesFolder), isSessionName,
                      [](int fd, const struct stat& file) { return holdsNoTapeFrame(fd, file.st_size); });
}

void TapeSheetController::appeared() {
    setup_.defaults->registerDefaults({{TapeDeckState::printsToShelfKey, true}});
    // Before the read, so the list is not filled from files about to go.
    removeDeadEmptySessions();
    takes_ = loadTakes();
    emit changed();
}

void TapeSheetController::disappeared() {
    // Only the preview ends here; a pending erase and the send line are still there when the sheet
    // is shown again.
    stopPreview();
    emit changed();
}

void TapeSheetController::togglePreview(const GravelTake& take) {
    if (!take.audio) return;
    if (isPlaying(take)) {
        stopPreview();
    } else {
        // One preview at a time: the new one replaces the old, which stops as it goes.
        stopPreview();
        // The factory may give null; then nothing plays, and the rows still refresh.
        preview_ = setup_.makePlayer(*take.audio);
        if (preview_) preview_->play();
    }
    emit changed();
}

void TapeSheetController::send(const GravelTake& take) {
    // Set before the send starts: a completion that answers at once would otherwise have its text
    // overwritten by "SENDING".
    sendToast_ = QStringLiteral("SENDING ") + GravelTake::displayName(take.name) + QStringLiteral("…");
    emit changed();
    take.sendToShelf(
        [self = QPointer<TapeSheetController>(this)](const QString& text) {
            // The send may outlast the controller; the QPointer is null by then and the answer is
            // dropped.
            if (!self) return;
            self->sendToast_ = text;
            emit self->changed();
        },
        setup_.appShelfName, setup_.coordinator);
}

void TapeSheetController::askToErase(const GravelTake& take) {
    // Kept as a copy, so the question survives a rebuild of the row it came from.
    pendingDelete_ = take;
    emit changed();
}

void TapeSheetController::confirmErase() {
    // Cleared before erase() emits changed(), so listeners find no question waiting. A second
    // confirm finds nothing and only emits.
    std::optional<GravelTake> take = std::exchange(pendingDelete_, std::nullopt);
    if (take) return erase(*take);
    emit changed();
}

void TapeSheetController::cancelErase() {
    pendingDelete_.reset();
    emit changed();
}

void TapeSheetController::erase(const GravelTake& take) {
    if (isPlaying(take)) stopPreview();
    // The take's parent must be the takes folder itself: Takes/A passes, Takes/A/B has the parent
    // Takes/A and is refused. Cleaning both paths keeps a trailing slash from mattering. A refused
    // take stays on disk and the list is still read again.
    const bool inTakesFolder = QDir::cleanPath(QFileInfo(take.url).absolutePath()) ==
                               QDir::cleanPath(QFileInfo(setup_.takesFolder).absoluteFilePath());
    if (inTakesFolder && isPlainName(take.name)) removeTree(take.url);
    takes_ = loadTakes();
    emit changed();
}

void TapeSheetController::stopPreview() {
    if (preview_) preview_->stop();
    preview_.reset();
}

} // namespace q27
