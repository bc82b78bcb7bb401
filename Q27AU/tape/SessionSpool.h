#pragma once
#include "Q27AU/tape/TapeWav.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace q27 {

class TapeCore;

// Records the whole session from the tape into one WAV file: every 15 seconds it takes what has
// passed on the tape since its last take, and it stops by itself after an hour of audio. The file's
// header is brought up to date after every take, so a crash leaves a file that reads up to there.
// The tape owns its spool (TapeCore::session()); main thread only. The 15-second ticks come from the
// main scheduler, so tests move them with a manual one. A recording that ends without a frame in its
// file leaves no file.
class SessionSpool {
public:
    static constexpr double drainSeconds = 15;
    static constexpr double limitSeconds = 3600;

    explicit SessionSpool(TapeCore& tape);
    // Closes a running file without a last take (removing it when empty); a tick still due does
    // nothing.
    ~SessionSpool();
    SessionSpool(const SessionSpool&) = delete;
    SessionSpool& operator=(const SessionSpool&) = delete;

    // Ends a running recording (taking what is new first), then starts a new one into a new file at
    // `url`. False when that file cannot be made (its folder is missing, something is already
    // there, ...): the spool then stays stopped and no tick runs.
    bool start(const QString& url);
    // Takes what is new, finishes the file and stops. Nothing more when stopped. True when the recording
    // it ended kept its file: false when nothing was running or no frame reached the file (it is gone).
    bool stop();
    // Takes what has passed on the tape since the last take into the file. A write that fails is
    // logged and skipped: those frames are not tried again.
    void drain();

    bool isRecording() const { return stream_.isOpen(); }
    // The file of the current or last recording.
    const std::optional<QString>& url() const { return url_; }
    std::int64_t lastFrame() const { return lastFrame_; }
    std::int64_t framesWritten() const { return framesWritten_; }

private:
    void scheduleDrain(std::uint64_t recording);
    // Closes the running file, if any, and removes it when it holds no frame.
    void finish();

    TapeCore& tape_;
    TapeWavStream stream_;
    std::optional<QString> url_;
    std::int64_t lastFrame_ = 0;
    std::int64_t framesWritten_ = 0;
    std::uint64_t recording_ = 0; // counts starts and stops, so a tick of an earlier recording does nothing
    std::shared_ptr<SessionSpool*> alive_ = std::make_shared<SessionSpool*>(this);
};

} // namespace q27
