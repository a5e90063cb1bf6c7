// Speed of the series readers: epochs read per second from ten years of
// daily positions in the tenv3, pos and combination neu forms (three
// components each, with the station's name, position and units guard).
//   build/release/bin/noisefit_read_bench
#include "series.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Ten years of days, leap days included.
constexpr int DAYS = 3653;

// Ten years of a station moving 15 mm/yr east with a wobble of a few mm.
std::string combination_text() {
    std::string t =
        "# Reference position: N40  1 27.991115 W123 54 22.017883 488.99 Datum: WGS84\n"
        "# Dec Yr  Yr DayOfYr   N       E       U     N sig   E sig   U sig (mm)\n";
    char line[160];
    for (int i = 0; i < DAYS; ++i) {
        // Years are counted as 365 days, so the last epochs spill into 2020: i = 3652 gives year
        // 2020, day 2.
        const int year = 2010 + i / 365, day = i % 365;
        // East in mm: 15 mm per year plus a sine of 2 mm; north is half of it, and up is a cosine
        // of 3 mm.
        const double e = 15.0 * i / 365.25 + 2 * std::sin(0.7 * i);
        // The sigmas are the same for every epoch.
        std::snprintf(line, sizeof line, "%.4f %d %03d %.2f %.2f %.2f 1.2 1.1 3.9\n",
                      year + (day + 0.5) / 365, year, day, 0.5 * e, e, 3 * std::cos(0.3 * i));
        t += line;
    }
    return t;
}

std::string tenv3_text() {
    std::string t =
        "site YYMMMDD yyyy.yyyy __MJD week d reflon _e0(m) __east(m) ____n0(m) _north(m) u0(m) "
        "____up(m) _ant(m) sig_e(m) sig_n(m) sig_u(m) __corr_en __corr_eu __corr_nu "
        "_latitude(deg) _longitude(deg) __height(m)\n";
    char line[300];
    for (int i = 0; i < DAYS; ++i) {
        // Only the MJD and the east column (in metres) change from row to row; the date text and
        // every other column repeat.
        const double e = 0.5 + 0.015 * i / 365.25 + 0.002 * std::sin(0.7 * i);
        std::snprintf(line, sizeof line,
                      "LHAS 10JAN01 2010.0014 %d 1565 5 91.1 385 %.6f 3282129 0.602585 3624 "
                      "0.707878 0.0000 0.002231 0.001932 0.008643 -0.009728 -0.044382 -0.198749 "
                      "29.6573392384 -268.8960142076 3624.70788\n",
                      55197 + i, e);
        t += line;
    }
    return t;
}

std::string pos_text() {
    std::string t =
        "PBO Station Position Time Series. Reference Frame : ITRF08\n"
        "4-character ID: P156\n"
        "NEU Reference position :    40.0244429509  236.0938828649  488.99986 (ITRF08/WGS84)\n"
        "*YYYYMMDD HHMMSS JJJJJ.JJJJ X Y Z Sx Sy Sz Rxy Rxz Ryz NLat Elong Height dN dE dU Sn Se "
        "Su Rne Rnu Reu Soln\n";
    char line[400];
    for (int i = 0; i < DAYS; ++i) {
        // As in tenv3_text, only the MJD column and dE change; the date fields stay fixed.
        const double e = 0.06 + 0.015 * i / 365.25 + 0.002 * std::sin(0.7 * i);
        std::snprintf(line, sizeof line,
                      " 20100101 120000 %.4f -2728552.75872 -4059578.68050  4080378.65052  "
                      "0.00524  0.00799  0.00709  0.845 -0.808 -0.830      40.0244418478  "
                      "236.0938835998  489.00262    -0.12280   %.5f   0.00276    0.00312  0.00246  "
                      "0.01122 -0.159 -0.205  0.127 repro\n",
                      55197.5 + i, e);
        t += line;
    }
    return t;
}

void read(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // A fresh report on each iteration, so the whole text is parsed every time and no state
        // carries over.
        noisefit::ReadReport report;
        const noisefit::Station s =
            noisefit::parse_station(text, "bench", noisefit::ReadOptions{}, report);
        // Keeps the parsed east values alive so the parse is not optimised away.
        benchmark::DoNotOptimize(s.east.value.data());
    }
    // Counting DAYS items per iteration makes the reported rate epochs per second.
    state.SetItemsProcessed(state.iterations() * DAYS);
}

void BM_ReadCombinationNeu(benchmark::State& state) {
    read(state, combination_text());
}
BENCHMARK(BM_ReadCombinationNeu);

void BM_ReadTenv3(benchmark::State& state) {
    read(state, tenv3_text());
}
BENCHMARK(BM_ReadTenv3);

void BM_ReadPos(benchmark::State& state) {
    read(state, pos_text());
}
BENCHMARK(BM_ReadPos);

}  // namespace

BENCHMARK_MAIN();
