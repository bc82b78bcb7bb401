/*
 * Checks that SampleEditController runs its file readers away from the main thread, takes their
 * results on the main thread, and takes none once it is closed or destroyed. The readers are fakes
 * that block on a gate, so a test can act while the jobs are pending and then let them finish with
 * open(). Results land while the main thread processes events, which is why the tests pump the
 * event loop before they look.
 */
#include "Q27AU/editor/SampleEditController.h"
#include "tests/model/Q27ModelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace q27;
using namespace q27::test;

namespace {

// Readers that wait for the test's word before answering, and note the threads they ran on.
class GatedReaders {
public:
    // The lambdas capture this, so the object must outlive every job that uses them. The peak
    // reader returns count values of 0.3 and the other a duration of 1.
    WaveformJobs::Readers readers() {
        return {[this](const QString&, std::int64_t count, double, double) {
                    note();
                    gate_.wait();
                    return std::vector<float>(std::size_t(count), 0.3f);
                },
                [this](const QString&) {
                    note();
                    gate_.wait();
                    return 1.0;
                }};
    }
    // Releases readers already waiting and those that arrive later. A second call would throw,
    // since a promise can be set only once.
    void open() { opened_.set_value(); }
    // An empty list gives false, so a test cannot pass when no reader ran.
    bool ranOnlyOff(std::thread::id thread) const {
        std::lock_guard lock(mutex_);
        return !threads_.empty() && std::find(threads_.begin(), threads_.end(), thread) == threads_.end();
    }

private:
    void note() {
        std::lock_guard lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
    }
    std::promise<void> opened_;
    // Initialised from opened_, which must stay declared above it.
    std::shared_future<void> gate_ = opened_.get_future().share();
    mutable std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

// Gives up after about five seconds and returns false, so a result that never lands fails the test
// instead of hanging it.
bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class SampleEditThreadsTest : public ModelTest {
protected:
    // Runs before the fixture's members are destroyed, so the model and pad outlive the jobs.
    void TearDown() override { waitForBackgroundWork(); }

    std::unique_ptr<Q27Model> model = makeModel();
    PadSlot& pad = [this]() -> PadSlot& {
        PadSlot& p = *model->banks()[0][0];
        p.setSampleURL(sampleFile(samplesFolder() + "/A13_Kick.wav"));
        return p;
    }();
};

} // namespace

TEST_F(SampleEditThreadsTest, PeaksAreReadOnThePoolAndLandOnTheMainThread) {
    GatedReaders files;
    SampleEditController sheet(*model, pad, nullptr, files.readers());
    sheet.onAppear();
    // The gate is still shut: had onAppear called a reader on this thread, the test would have
    // hung before this line.
    EXPECT_TRUE(sheet.waveformAmps().empty());
    files.open();
    EXPECT_TRUE(
        pumpUntil([&] { return sheet.waveformAmps().size() == 80 && sheet.windowAmps().size() == 200; }));
    EXPECT_EQ(sheet.sampleDuration(), 1);
    EXPECT_TRUE(files.ranOnlyOff(std::this_thread::get_id()));
}

TEST_F(SampleEditThreadsTest, ASheetClosedOrGoneDuringItsJobsTakesNoResult) {
    GatedReaders files;
    SampleEditController closed(*model, pad, nullptr, files.readers());
    auto gone = std::make_unique<SampleEditController>(*model, pad, nullptr, files.readers());
    closed.onAppear();
    gone->onAppear();
    closed.done();
    gone.reset();
    files.open();
    // The order matters: the jobs must finish first, then events must run so that any queued
    // result gets its chance to land. Checking earlier would find empty lists whatever the
    // controller did.
    waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed.waveformAmps().empty());
    EXPECT_TRUE(closed.windowAmps().empty());
}
