// Time of the plate-by-plate estimate against the dense reference
// computation (full nobs x nobs matrices) on the same random case.
// Run: build/release/bin/kelvor_bench_fit
#include <benchmark/benchmark.h>

#include "fit.h"
#include "reference_dense.h"
#include "test_fit_support.h"

namespace {

const kelvor::Angles ANG = kelvor::make_angles();

// Fixed sites in 4 plates, as in the equivalence test.
kelvor::Tables bench_case(int nfix) {
    return kelvor_test::random_case(42, 4, nfix / 4, ANG);
}

void BM_Estimate(benchmark::State& state) {
    const kelvor::Tables base = bench_case(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kelvor::Tables t = base;
        kelvor::Fit f;
        kelvor::estimate(ANG, "vel.dat", t, f);
        benchmark::DoNotOptimize(t.omega.data());
    }
    state.SetLabel("plate by plate");
}

void BM_DenseReference(benchmark::State& state) {
    const kelvor::Tables base = bench_case(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kelvor_ref::DenseResult d = kelvor_ref::dense_estimate(base, ANG);
        benchmark::DoNotOptimize(d.omega.data());
    }
    state.SetLabel("dense nobs x nobs");
}

}  // namespace

BENCHMARK(BM_Estimate)->Arg(500)->Arg(2752)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseReference)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
