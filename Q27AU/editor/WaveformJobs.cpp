/*
 * Runs file reads on an executor and brings the results back to the main thread, where the
 * callbacks are called. Each job copies its reader and holds `alive_` weakly; the posted step
 * checks that before it touches `this`. Window jobs also pass through `extracting_` and
 * `needsReload_`, which allow one at a time and remember that another was asked for.
 */
#include "Q27AU/editor/WaveformJobs.h"

#include "Q27AU/engine/OutsideSoundFile.h"

#include <cmath>
#include <exception>
#include <utility>

namespace q27 {

namespace {

// A reader that fails (one that cannot allocate, say) leaves an empty list: no bars, no crash.
std::vector<float> readPeaks(const WaveformJobs::PeakReader& reader, const QString& url, std::int64_t count,
                             double from, double to) {
    try {
        return reader(url, count, from, to);
    } catch (const std::exception&) {
        return {};
    }
}

double readDuration(const WaveformJobs::DurationReader& reader, const QString& url) {
    try {
        const double seconds = reader(url);
        // A NaN fails the comparison and an infinite length fails isfinite(), so both count as
        // unknown, 0.
        return seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

WaveformJobs::WaveformJobs(Readers readers, Callbacks callbacks, Executor executor)
    : readers_(std::move(readers)), callbacks_(std::move(callbacks)), executor_(std::move(executor)) {}

WaveformJobs::~WaveformJobs() = default;

void WaveformJobs::loadWholeFile(const QString& url) {
    if (!alive_) return;
    // The readers are captured by copy because the task may still run after this object is gone;
    // `this` is used only in the posted step.
    executor_(
        [peaks = readers_.peaks, duration = readers_.duration, url, alive = std::weak_ptr(alive_), this] {
            auto list = readPeaks(peaks, url, kWholeFilePeaks, 0, 1);
            const double seconds = readDuration(duration, url);
            postToMain([alive, this, url, list = std::move(list), seconds]() mutable {
                if (alive.expired()) return;
                if (callbacks_.wholeFileLanded) callbacks_.wholeFileLanded(url, std::move(list), seconds);
            });
        });
}

void WaveformJobs::requestWindow(const QString& url, double from, double to) {
    if (!alive_) return;
    if (extracting_) {
        // The refused request's range is not kept: the follow-up callback has to call
        // requestWindow() with the range it wants by then.
        needsReload_ = true;
        return;
    }
    extracting_ = true;
    executor_([peaks = readers_.peaks, url, from, to, alive = std::weak_ptr(alive_), this] {
        auto list = readPeaks(peaks, url, kWindowPeaks, from, to);
        postToMain([alive, this, url, list = std::move(list)]() mutable {
            if (!alive.expired()) landWindow(url, std::move(list));
        });
    });
}

void WaveformJobs::landWindow(const QString& url, std::vector<float> peaks) {
    // Both flags are cleared before the callbacks, so a requestWindow() made from windowFollowUp
    // starts a job instead of being put off again.
    extracting_ = false;
    const bool followUp = std::exchange(needsReload_, false);
    // Whoever takes the peaks may close the sheet and with it these jobs.
    const std::weak_ptr<const bool> alive = alive_;
    if (callbacks_.windowLanded) callbacks_.windowLanded(url, std::move(peaks));
    if (followUp && !alive.expired() && callbacks_.windowFollowUp) callbacks_.windowFollowUp();
}

void WaveformJobs::stop() {
    // This is final: nothing sets the pointer again, so later requests return at once and pending
    // results find it expired.
    alive_.reset();
}

double WaveformJobs::fileDuration(const QString& url) {
    const OutsideSoundFile sound = OutsideSoundFile::open(url);
    if (!sound.isOpen()) return 0;
    const SF_INFO& info = sound.info();
    // Rejecting a rate of 0 here keeps the division below defined.
    if (info.samplerate <= 0 || info.frames <= 0) return 0;
    const double seconds = double(info.frames) / double(info.samplerate);
    return std::isfinite(seconds) ? seconds : 0;
}

} // namespace q27
