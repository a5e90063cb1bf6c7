// Benchmark of the output stage at three sizes (sites x plates): 2750 x 16,
// 25,000 x 50 and 100,000 x 16, that is 44,000, 1.25 million and 1.6 million
// records in each site file, and the pole reports of the plates and pairs.
// Run: build/release/bin/kelvor_output_bench (it works in a scratch folder).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "output.h"
#include "testsupport.h"

namespace {

kelvor::Tables sized_tables(int nsite, int nplate) {
    kelvor::Tables t;
    t.nsite = nsite;
    for (int k = 0; k < t.nsite; ++k) {
        const double lon = -180.0 + 360.0 * ((k * 0.618034) - std::floor(k * 0.618034));
        const double lat = -80.0 + 160.0 * k / (t.nsite - 1.0);
        t.cgeotot.push_back(lon);
        t.cgeotot.push_back(lat);
        t.veltot.push_back(20.0 * std::sin(k * 0.1));
        t.veltot.push_back(15.0 * std::cos(k * 0.07));
        t.covveltot.push_back({0.09, 0.01, 0.16});
        char name[5];
        std::snprintf(name, sizeof name, "S%03d", k % 1000);
        t.stnametot.push_back(name);
    }
    t.nplate = nplate;
    const int n = 3 * t.nplate;
    t.omega.assign(n, 0.0);
    t.covomega.assign(n * n, 0.0);
    for (int p = 0; p < t.nplate; ++p) {
        char code[3];
        std::snprintf(code, sizeof code, "P%c", 'A' + p);
        t.plate.push_back(code);
        t.omega[3 * p] = (p - 7.5) * 0.3e-9;
        t.omega[3 * p + 1] = -2.0e-9 + 0.2e-9 * p;
        t.omega[3 * p + 2] = 3.0e-9 - 0.1e-9 * p;
        for (int r = 0; r < 3; ++r) t.covomega[(3 * p + r) * (n + 1)] = 1e-21 * (r + 1);
        t.covomega[(3 * p) + n * (3 * p + 1)] = t.covomega[(3 * p + 1) + n * (3 * p)] = 2e-22;
    }
    return t;
}

void BM_WriteResults(benchmark::State& state) {
    const kelvor::Tables t =
        sized_tables(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    kelvor::Driver drv;
    drv.covopt = 1;
    const kelvor::Angles ang = kelvor::make_angles();
    testsupport::ScratchDir dir{testsupport::ScratchDir::Enter::yes};
    // The console lines go to /dev/null while timed, so that the terminal
    // is not measured; the benchmark's own report needs stdout back after.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) kelvor::write_results(drv, t, ang);
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    const double records = 3.0 * t.nsite * t.nplate;
    state.counters["site_records"] = records;
    state.counters["s_per_site_record"] = benchmark::Counter(
        records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteResults)
    ->Args({2750, 16})
    ->Args({25000, 50})
    ->Args({100000, 16})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
