#pragma once
#include "Q27AU/tape/FileCoordinator.h"
#include "Q27AU/tape/GravelTake.h"
#include "Q27AU/tape/PreviewPlayer.h"
#include "Q27AU/tape/TapeCore.h"
#include "Q27AU/tape/TapeDeckState.h"
#include "Q27AU/tape/WriteError.h"
#include "platform/UserDefaults.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace q27 {

class Q27Model;

// How a take's three files are written; tests put in one that fails.
struct TakeWriters {
    std::function<WriteError(std::span<const float> left, std::span<const float> right, const QString& path,
                             double sampleRate)>
        audio;
    std::function<WriteError(std::span<const TapeCore::WindowNote> notes, const QString& path,
                             double duration)>
        notes;
    std::function<WriteError(const QString& path, QByteArrayView bytes)> card;

    static TakeWriters standard();
};

// The tape sheet without pixels: the deck's host (take export, session file, crate name, sending
// the newest take) and the takes panel's state (the takes of Documents/Takes, the one preview, the
// send line, the take waiting for the erase question). The widgets show it and forward presses.
// Main thread only.
class TapeSheetController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* app = "Q-27";

    struct Setup {
        QString takesFolder; // Documents/Takes
        std::shared_ptr<UserDefaults> defaults;
        std::function<QDateTime()> now;
        PreviewPlayer::Factory makePlayer;
        TakeWriters writers;
        QString appShelfName;
        std::shared_ptr<FileCoordinator> coordinator;

        // The program's own: the documents folder, the standard settings, the clock, its previews,
        // the library's build setting.
        static Setup standard();
    };

    TapeSheetController(Q27Model& model, TapeCore& tape, Setup setup, QObject* parent = nullptr);
    ~TapeSheetController() override;

    // The deck's host fields, wired to this sheet; no bar grid.
    TapeDeckHost deckHost(std::function<void()> dismiss);

    // Writes the window as a take folder (audio.wav, notes.mid when the window holds a note-on,
    // kit.q27kit) and answers "TAKE SAVED · WAV + KIT" and the like. The folder is built under a
    // hidden name and appears whole under a free name ("… 2" when the second is taken) or not at all.
    ExportResult exportTake(double inBehind, double outBehind);
    // Documents/Takes/"Q-27 SESSION <stamp>.wav", made free with " 2" …; nothing when the takes
    // folder cannot be made.
    std::optional<QString> sessionFileURL() const;
    CrateName crateName() const;
    QString takeName(const QString& kitName, std::optional<std::int64_t> bpm) const;
    // Sends the newest take; "NOTHING TO SEND" at once when there is none.
    void sendNewestTake(std::function<void(const QString&)> completion) const;
    std::vector<GravelTake> loadTakes() const;

    const std::vector<GravelTake>& takes() const { return takes_; }
    const std::optional<QString>& sendToast() const { return sendToast_; }
    const std::optional<GravelTake>& pendingDelete() const { return pendingDelete_; }
    // The erase question's message: "<display name> — the files go with it."; empty with none pending.
    QString eraseMessage() const;
    bool isPlaying(const GravelTake& take) const;

    // The sheet is shown: dead empty sessions go, the takes are read and the shelf print defaults to on.
    void appeared();
    // The sheet goes: the preview stops.
    void disappeared();
    void togglePreview(const GravelTake& take);
    void send(const GravelTake& take);
    void askToErase(const GravelTake& take);
    void confirmErase();
    void cancelErase();
    // Stops its preview, removes the take's folder with everything in it (a link is removed, never
    // followed) and reads the takes again. Only folders of the takes folder are erased.
    void erase(const GravelTake& take);

signals:
    void changed();

private:
    void stopPreview();
    // A session's file is held while it records. An empty one that nobody holds was left by a program
    // killed before its first frames (a clean end removes it): such files are removed, never one with
    // a frame or one that is not a session's.
    void removeDeadEmptySessions() const;

    Q27Model& model_;
    TapeCore& tape_;
    Setup setup_;
    std::vector<GravelTake> takes_;
    std::unique_ptr<PreviewPlayer> preview_;
    std::optional<GravelTake> pendingDelete_;
    std::optional<QString> sendToast_;
};

} // namespace q27
