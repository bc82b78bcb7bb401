#pragma once
// What the benchmarks of views share: the program's one QApplication and a backend that sends
// nothing anywhere.
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/tape/TapeCore.h"

#include <benchmark/benchmark.h>

class QApplication;

namespace q27 {

// The benchmark program's QApplication, made on first use on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; kept to the end of the process.
QApplication& benchApplication();

// Takes every call of the screen and keeps only the step handler; staged patterns are touched so
// their making is not optimised away.
class QuietBackend final : public PadBackend {
public:
    void trigger(const PadSlot&, float) override {}
    void release(int) override {}
    void stopAll() override {}
    void startFollow() override {}
    void stopFollow() override {}
    const SixteenthHandler& onSixteenth() const override { return handler_; }
    void setOnSixteenth(SixteenthHandler handler) override { handler_ = std::move(handler); }
    void stagePattern(int steps, std::span<const HostPattern::Hit> events) override {
        benchmark::DoNotOptimize(steps);
        benchmark::DoNotOptimize(events.data());
    }
    void setFX(float, float, float, float, float) override {}
    TapeCore& tape() override { return tape_; }
    void setMasterVolume(float) override {}
    void setBanks(const std::vector<std::vector<PadSlot*>>&) override {}

private:
    SixteenthHandler handler_;
    TapeCore tape_{1, false};
};

} // namespace q27
