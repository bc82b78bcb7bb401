#pragma once
// The screen core on a fake backend: a fresh documents folder and settings store, a manual clock and
// the main scheduler under the test's hand.
#include "Q27AU/device/LiveTiming.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/Q27Model.h"
#include "Q27AU/tape/TapeCore.h"
#include "platform/Dispatch.h"
#include "tests/model/Q27ModelFixture.h"
#include "tests/support/AudioFixtures.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace q27 {
inline bool operator==(const HostPattern::Hit& a, const HostPattern::Hit& b) {
    return a.step == b.step && a.pad == b.pad && a.level == b.level;
}
} // namespace q27

namespace q27::test {

// How long a step lasts as the unit plays at 120 BPM, as its announcements say.
inline const double stepAt120 = sixteenthSeconds(120);

// Records what the screen asks of the engine, in order.
class FakePadBackend final : public PadBackend {
public:
    QStringList calls;
    std::vector<HostPattern::Hit> staged;
    int stagedSteps = 0;
    SixteenthHandler handler;

    void trigger(const PadSlot& pad, float velocity) override {
        calls << QStringLiteral("trigger %1 %2").arg(pad.padIndex()).arg(velocity);
    }
    void release(int pad) override { calls << QStringLiteral("release %1").arg(pad); }
    void stopAll() override { calls << "stopAll"; }
    void startFollow() override { calls << QStringLiteral("startFollow %1").arg(staged.size()); }
    void stopFollow() override { calls << "stopFollow"; }
    const SixteenthHandler& onSixteenth() const override { return handler; }
    void setOnSixteenth(SixteenthHandler next) override { handler = std::move(next); }
    void stagePattern(int steps, std::span<const HostPattern::Hit> events) override {
        stagedSteps = steps;
        staged.assign(events.begin(), events.end());
        calls << QStringLiteral("stage %1").arg(steps);
    }
    void setFX(float filter, float delay, float reverb, float crush, float comp) override {
        calls << QStringLiteral("fx %1 %2 %3 %4 %5").arg(filter).arg(delay).arg(reverb).arg(crush).arg(comp);
    }
    TapeCore& tape() override { return tape_; }
    void setMasterVolume(float) override {}
    void setBanks(const std::vector<std::vector<PadSlot*>>&) override {}

    // The calls of one kind ("trigger", "stage" ...).
    QStringList callsOf(const QString& kind) const { return calls.filter(QRegularExpression("^" + kind)); }

private:
    TapeCore tape_{1, false};
};

class DeviceScreenTest : public ModelTest {
protected:
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    double clock = 100;
    std::unique_ptr<Q27Model> model = makeModel();
    FakePadBackend backend;

    // Peaks a test left on their way (a selected pad with a sample) land in this test's scheduler,
    // never in a later test's or one already gone.
    ~DeviceScreenTest() override { settle(); }

    std::unique_ptr<Q27DeviceScreen> makeScreen(DeviceScreenServices services = {}) {
        services.now = [this] { return clock; };
        return std::make_unique<Q27DeviceScreen>(*model, backend, true, defaults, std::move(services));
    }

    PadSlot& pad(int index) const { return *model->banks()[model->currentBankIndex()][index]; }
    // Gives the pad a sample file (a name is enough: nothing reads it unless a test says so).
    PadSlot& loaded(int index, float volume = 1) const {
        PadSlot& p = pad(index);
        p.setSampleURL(QStringLiteral("/samples/pad%1.wav").arg(index));
        p.setVolume(volume);
        return p;
    }
    // Moves the screen's clock and the main scheduler together; the scheduler goes a hair further,
    // as the two sums round apart.
    void wait(double seconds) {
        clock += seconds;
        main.advance(seconds + 1e-9);
    }
    // Runs background work and what it posts to the main thread until nothing is left.
    void settle() {
        do
            waitForBackgroundWork();
        while (main.runPending() > 0);
    }
};

} // namespace q27::test
