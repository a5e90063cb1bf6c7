// noise_bench: speed of the whole noise fit (design, least squares, debiased
// Whittle search of white + power law with free index, covariance of the
// linear parameters under the noise model), its growth with the series
// length, the fit with its GLS solve and the GLS solve alone, and one exact
// dense likelihood evaluation at 2,000 epochs beside the whole fit at the
// same length; one complex transform of the convolution grids' lengths,
// which the fit runs some hundreds of times, and of the periodogram grid's.
//
// Run: build/release/bin/noise_bench  (Google Benchmark options apply)
#include <benchmark/benchmark.h>

#include "dense_problem.h"
#include "nms_internal.h"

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

// The fit as noisefit runs it: nms_fit with GLS, a workspace reused from
// one iteration to the next as a worker would, on 1 thread (as velfield's
// workers) and on 4 (noisefit's default). Counters: CG iterations and
// expected periodograms.
struct Fitted {
    sim::Series s;
    time_series ts{};
    data_kernel dk{};
    explicit Fitted(int days) : s(series_of(days)) {
        int n = static_cast<int>(s.t.size());
        ts = nms_time_series_alloc(n, 1, 1);
        for (int i = 0; i < n; i++) {
            ts.t[i] = s.t[i];
            ts.data[i] = s.y[i];
        }
        ts.offsets[0] = s.offset_day;
        double periods[2] = {365.25, 182.625};
        dk = create_A_and_d(ts, periods, 2, 0, 1);
    }
    ~Fitted() {
        nms_data_kernel_free(&dk);
        nms_time_series_free(&ts);
    }
};

void BM_FitWithGls(benchmark::State& state) {
    Fitted f(static_cast<int>(state.range(0)));
    nms_workspace* ws = nms_workspace_new();
    nms_workspace_set_threads(ws, static_cast<int>(state.range(1)));
    nms_fit_result res{};
    for (auto _ : state) {
        noise_model nm[2] = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_ESTIMATED)};
        int rc = nms_fit(ws, f.ts.t, 1.0, sim::FS, f.dk, nm, 2, nullptr, &res);
        benchmark::DoNotOptimize(rc);
        nms_noise_model_free(&nm[0]);
        nms_noise_model_free(&nm[1]);
    }
    state.counters["cg_iterations"] = res.gls_iterations;
    state.counters["evaluations"] = res.n_eval;
    nms_workspace_free(ws);
}
BENCHMARK(BM_FitWithGls)
    ->ArgNames({"days", "threads"})
    ->ArgsProduct({{7300}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The GLS solve alone at the fitted noise model, to set beside the whole
// fit: its share of the cost (the rest is the noise search).
void BM_GlsSolve(benchmark::State& state) {
    Fitted f(static_cast<int>(state.range(0)));
    nms_workspace* ws = nms_workspace_new();
    nms_workspace_set_threads(ws, static_cast<int>(state.range(1)));
    noise_model nm[2] = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_ESTIMATED)};
    nms_fit(ws, f.ts.t, 1.0, sim::FS, f.dk, nm, 2, nullptr, nullptr);
    nms_gls_info info{};
    for (auto _ : state) {
        int rc = nms_gls(ws, f.ts.t, 1.0, sim::FS, f.dk, nm, 2, 0, 0, &info);
        benchmark::DoNotOptimize(rc);
    }
    state.counters["cg_iterations"] = info.iterations;
    nms_noise_model_free(&nm[0]);
    nms_noise_model_free(&nm[1]);
    nms_workspace_free(ws);
}
BENCHMARK(BM_GlsSolve)
    ->ArgNames({"days", "threads"})
    ->ArgsProduct({{7300}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// One forward transform, out of place: the convolution grids of the
// expected periodograms (16384 points at 7,300 days, 8192 at half of it),
// and the periodogram grid at 7,300 days (7500 = 4 3 5^4), on every
// instruction set. The second argument is the instruction set
// (NMS_FFT_SCALAR, NMS_FFT_SSE2, NMS_FFT_AVX2), skipped where the
// processor lacks it.
void BM_Fft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    nms_fft* plan = nms_fft_new_path(n, static_cast<int>(state.range(1)));
    if (!plan) {
        state.SkipWithError("instruction set not available");
        return;
    }
    std::vector<double> x(2 * static_cast<std::size_t>(n)), y(x.size());
    for (std::size_t i = 0; i < x.size(); i++) x[i] = std::sin(0.37 * static_cast<double>(i) + 1.0);
    for (auto _ : state) {
        nms_fft_forward(plan, x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    nms_fft_free(plan);
}
BENCHMARK(BM_Fft)
    ->ArgNames({"n", "isa"})
    ->ArgsProduct({{8192, 16384}, {NMS_FFT_SSE2, NMS_FFT_AVX2}});
BENCHMARK(BM_Fft)
    ->ArgNames({"n", "isa"})
    ->ArgsProduct({{7500}, {NMS_FFT_SCALAR, NMS_FFT_SSE2, NMS_FFT_AVX2}});

}  // namespace

BENCHMARK_MAIN();
