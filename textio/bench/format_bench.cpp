// Speed of the fixed-format writer: numbers formatted per second.
//   build/release/bin/textio_bench
#include "textio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

std::vector<double> sample_values() {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g(0.0, 30.0);
    std::vector<double> v(4096);
    for (double& x : v) x = g(rng);
    return v;
}

// One F9.2 field per iteration, as in the site records.
void BM_PutF(benchmark::State& state) {
    const std::vector<double> v = sample_values();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        textio::put_f(out, v[i++ & 4095], 9, 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutF);

// A whole site record: six numbers and two texts through a parsed layout.
void BM_SiteRecord(benchmark::State& state) {
    const std::vector<double> v = sample_values();
    const textio::Layout site("(2F10.4,4F9.2,F8.2,A8,A4)");
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        const double* x = &v[(i++ * 7) & 4088];
        site.format(out, {x[0], x[1], x[2], x[3], x[4], x[5], x[6] / 100.0, "ABCD", "NA"});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_SiteRecord);

// The same field through snprintf, for comparison.
void BM_Snprintf(benchmark::State& state) {
    const std::vector<double> v = sample_values();
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%9.2f", v[i++ & 4095]);
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf);

}  // namespace

BENCHMARK_MAIN();
