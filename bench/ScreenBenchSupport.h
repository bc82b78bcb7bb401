#pragma once
// What the screen's benchmarks share: a backend that only keeps the optimiser from dropping the
// staged pattern, and a QApplication on the offscreen platform for the ones that paint.
#include "Q27AU/model/PadBackend.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/tape/TapeCore.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace q27::bench {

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

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "q27_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace q27::bench
