// The program's start: `q27 --version` from spawning it to its end, which is what the dynamic linker
// and the libraries' initialisers cost every render and --headless start, with the number of shared
// objects it maps.
#include "bench/ChildProcess.h"

#include <benchmark/benchmark.h>

namespace q27 {
namespace {

void BM_VersionStart(benchmark::State& state) {
    int sharedObjects = 0;
    for (auto _ : state) {
        const bench::ChildRun run = bench::runChild({Q27_BINARY, "--version"});
        if (!run.succeeded) return state.SkipWithError("q27 --version failed");
        state.SetIterationTime(run.seconds);
        sharedObjects = run.sharedObjects;
    }
    state.counters["shared_objects"] = sharedObjects;
}
BENCHMARK(BM_VersionStart)->UseManualTime()->Iterations(50)->Repetitions(5)->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace q27
