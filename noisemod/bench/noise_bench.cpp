// noise_bench: speed of the whole noise fit (design, least squares, debiased
// Whittle search of white + power law with free index, covariance of the
// linear parameters under the noise model), its growth with the series
// length, and one exact dense likelihood evaluation at 2,000 epochs beside
// the whole fit at the same length.
//
// Run: build/release/bin/noise_bench  (Google Benchmark options apply)
#include <benchmark/benchmark.h>

#include "dense_problem.h"

namespace {

sim::Series series_of(int days) {
    sim::Case c;
    c.n_days = days;
    c.missing = 0.10;
    std::mt19937_64 rng(4242u + static_cast<unsigned>(days));
    return sim::make(c, rng);
}

// The whole fit; the argument is the number of days (10 % of them missing).
void BM_WholeFit(benchmark::State& state) {
    sim::Series s = series_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sim::Estimate e = sim::fit(s, NMS_DEBIASED_WHITTLE, false, true);
        benchmark::DoNotOptimize(e.trend_sigma);
    }
    state.counters["epochs"] = static_cast<double>(s.t.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WholeFit)->Arg(7300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFit)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// One evaluation of the exact REML likelihood with the dense covariance
// (covariance, Cholesky, solves) at 2,000 days, to set beside BM_WholeFit/2000
// (printed above it): an exact maximum-likelihood fit needs 50 to 150 such
// evaluations.
void BM_DenseLikelihood(benchmark::State& state) {
    sim::Series s = series_of(static_cast<int>(state.range(0)));
    const dense::Problem pr = dense_problem_of(s);
    for (auto _ : state) {
        std::vector<double> C = dense::power_law_cov(pr, -1.0);
        dense::Value v = dense::reml(pr, C, 1.5, 1);
        benchmark::DoNotOptimize(v.loglik);
    }
    state.counters["epochs"] = pr.n;
}
BENCHMARK(BM_DenseLikelihood)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
