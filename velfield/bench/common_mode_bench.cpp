// Cost of the common-mode estimate and filtering on a network of 500
// stations with ten years of daily residuals (10% of days missing, one
// 60-day gap each, a fifth of the stations starting late), by method and
// number of threads. Run:
//   build/release/velfield/bench/common_mode_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <thread>

#include "common_mode.h"
#include "network_sim.h"

namespace {

const netsim::Network& network() {
    static const netsim::Network net = [] {
        netsim::Case c;
        c.stations = 500;
        c.days = 3653;
        c.late_start = 0.2;
        c.model = false;
        return netsim::make(c);
    }();
    return net;
}

void run(benchmark::State& state, velfield::CommonModeMethod method) {
    const auto& stations = network().stations;
    velfield::CommonModeOptions opt;
    opt.method = method;
    opt.threads = static_cast<int>(state.range(0));
    int iterations = 0;
    for (auto _ : state) {
        velfield::CommonModeResult r = velfield::filter_residuals(stations, opt);
        benchmark::DoNotOptimize(r.filtered.data());
        iterations = r.component[0].iterations;
    }
    state.counters["fill_iterations_east"] = iterations;
}

void BM_Stack(benchmark::State& state) {
    run(state, velfield::CommonModeMethod::stack);
}
void BM_Pca(benchmark::State& state) {
    run(state, velfield::CommonModeMethod::pca);
}

void threads(benchmark::internal::Benchmark* b) {
    unsigned all = std::thread::hardware_concurrency();
    b->Arg(1);
    if (all > 1) b->Arg(static_cast<int>(all));
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Stack)->Apply(threads);
BENCHMARK(BM_Pca)->Apply(threads);

}  // namespace

BENCHMARK_MAIN();
