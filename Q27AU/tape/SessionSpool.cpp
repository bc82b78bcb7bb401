/*
 * Copies the tape's audio to a WAV file in takes driven by a repeating main-thread timer. Each
 * take starts at the frame where the last one ended, and start() sets that mark to live, so
 * nothing from before the recording gets in. Starts and stops change a counter that each pending
 * tick compares with its own.
 */
#include "Q27AU/tape/SessionSpool.h"

#include "Q27AU/tape/TapeCore.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QFile>

namespace q27 {

namespace {

const Logger& tapeLog() {
    static const Logger logger("tape");
    return logger;
}

} // namespace

SessionSpool::SessionSpool(TapeCore& tape) : tape_(tape) {}

SessionSpool::~SessionSpool() {
    finish();
}

bool SessionSpool::start(const QString& url) {
    stop();
    if (WriteError error = stream_.open(url, tape_.sampleRate())) {
        tapeLog().error("session: cannot start %s: %s", qPrintable(url), qPrintable(*error));
        return false;
    }
    // Set only once the file has opened, so finish() cannot remove a file that start() failed to
    // make.
    url_ = url;
    lastFrame_ = tape_.total();
    framesWritten_ = 0;
    scheduleDrain(++recording_);
    return true;
}

bool SessionSpool::stop() {
    if (!isRecording()) return false;
    ++recording_;
    drain();
    finish(); // unless the hour's limit in that drain has finished it already
    return stream_.frames() > 0;
}

void SessionSpool::finish() {
    if (!isRecording()) return;
    // The file was made by start() (it never replaces one), so an empty one is ours to take away; it
    // goes while still held, so no clean-up ever sees it.
    if (stream_.frames() == 0 && url_ && !QFile::remove(*url_))
        tapeLog().error("session: the empty %s could not be removed", qPrintable(*url_));
    if (WriteError error = stream_.close())
        tapeLog().error("session: %s did not close: %s", qPrintable(url_.value_or(QString())),
                        qPrintable(*error));
}

void SessionSpool::drain() {
    if (!isRecording()) return;
    const std::optional<TapeCore::AudioSince> audio = tape_.audio(lastFrame_);
    // With nothing new the mark stays put, and the next take covers the same stretch.
    if (!audio || audio->left.empty()) return;
    if (WriteError error = stream_.append(audio->left, audio->right))
        tapeLog().error("session: %zu frames lost: %s", audio->left.size(), qPrintable(*error));
    stream_.updateHeader();
    lastFrame_ = audio->end;
    framesWritten_ += static_cast<std::int64_t>(audio->left.size());
    // stop() calls drain() again, but lastFrame_ has already moved on, so the inner call finds
    // nothing new and the recursion ends.
    if (static_cast<double>(framesWritten_) / tape_.sampleRate() >= limitSeconds) stop();
}

void SessionSpool::scheduleDrain(std::uint64_t recording) {
    // The weak pointer expires with the spool, so a late tick does not touch a destroyed object.
    afterOnMain(drainSeconds, [alive = std::weak_ptr<SessionSpool*>(alive_), recording] {
        const std::shared_ptr<SessionSpool*> spool = alive.lock();
        if (!spool || (*spool)->recording_ != recording) return;
        (*spool)->drain();
        // Checked again because the drain may have reached the limit and stopped the recording.
        if ((*spool)->recording_ == recording) (*spool)->scheduleDrain(recording);
    });
}

} // namespace q27
