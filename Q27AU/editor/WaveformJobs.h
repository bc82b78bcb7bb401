#pragma once
#include "Q27AU/editor/SampleEditView.h"
#include "platform/Dispatch.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace q27 {

// The sample editor's background reads of a sample file: the whole-file job (its peaks and its
// duration) and the window job (the peaks of the zoomed stretch). Both read off the main thread and
// hand their results to the main scheduler.
//
// Window jobs are coalesced: while one runs, any number of requests collapse into one follow-up,
// which is asked for (through `windowFollowUp`) when the running job lands, so it reads the window as
// it is then. Whole-file jobs are not: each request starts one.
//
// Results land only while the jobs stand and stop() has not been called; a job still reading then
// finishes on its own and its result is dropped. Main thread only.
class WaveformJobs {
public:
    // `count` peaks of the stretch from..to (fractions of the file). Any thread.
    using PeakReader =
        std::function<std::vector<float>(const QString& url, std::int64_t count, double from, double to)>;
    // The file's length in seconds; 0 when it cannot be told. Any thread.
    using DurationReader = std::function<double(const QString& url)>;
    // Runs a task off the main thread.
    using Executor = std::function<void(Task)>;

    // The sample file itself, read with libsndfile; tests hand in stand-ins.
    struct Readers {
        PeakReader peaks = SampleEditView::amplitudes;
        DurationReader duration = fileDuration;
    };

    struct Callbacks {
        std::function<void(const QString& url, std::vector<float> peaks, double duration)> wholeFileLanded;
        std::function<void(const QString& url, std::vector<float> peaks)> windowLanded;
        std::function<void()> windowFollowUp;
    };

    static constexpr std::int64_t kWholeFilePeaks = 80;
    static constexpr std::int64_t kWindowPeaks = 200;

    WaveformJobs(Readers readers, Callbacks callbacks, Executor executor = runInBackground);
    ~WaveformJobs();
    WaveformJobs(const WaveformJobs&) = delete;
    WaveformJobs& operator=(const WaveformJobs&) = delete;

    void loadWholeFile(const QString& url);
    // Starts a job for the stretch, or, while one runs, asks for a follow-up.
    void requestWindow(const QString& url, double from, double to);
    // No result lands from now on.
    void stop();

    bool isExtracting() const { return extracting_; }
    bool needsReload() const { return needsReload_; }

    // Frames ÷ rate of a sample file, opened as another program's file (OutsideSoundFile); 0 when it
    // cannot be opened or its rate or length makes no duration.
    static double fileDuration(const QString& url);

private:
    void landWindow(const QString& url, std::vector<float> peaks);

    Readers readers_;
    Callbacks callbacks_;
    Executor executor_;
    bool extracting_ = false;
    bool needsReload_ = false;
    // Results hold it weakly; it dies with stop() or the jobs. Only the main thread resets it.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace q27
