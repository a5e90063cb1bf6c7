// Time of each stage of an estimating kelvor run at three sizes, side by
// side: reading the inputs, the estimate, the fit report and the output
// stage (site files, pole records, relative poles). For each size and
// stage it prints the fastest of several runs, the stage's share of the
// whole run, and the time per record written to the result files; a stage
// whose share grows with the size would show here.
// Run: build/release/bin/kelvor_bench_stages [runs]   (works in a scratch folder)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "estimator.h"
#include "fit.h"
#include "readers.h"
#include "report.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

struct Size {
    int nsite, nplate;
};

// Velocity file and fixed-site list of `n` sites, all fixed, on `np`
// plates: one random rotation per plate, positions uniform on the sphere,
// noise of the stated sigmas, 4-character names in base 36.
void make_case(const fs::path& dir, const Size& sz, const kelvor::Angles& ang) {
    fs::create_directories(dir);
    std::mt19937_64 gen(20240601);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::vector<double> w(3 * sz.nplate);
    for (double& x : w) x = 5e-9 * (2.0 * u01(gen) - 1.0);
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::FILE* vel = std::fopen((dir / "vel.dat").c_str(), "w");
    std::FILE* fix = std::fopen((dir / "fix.dat").c_str(), "w");
    if (!vel || !fix) std::abort();
    for (int i = 0; i < sz.nsite; ++i) {
        const int p = i % sz.nplate;
        const double lon = -180.0 + 360.0 * u01(gen);
        const double lat = std::asin(2.0 * u01(gen) - 1.0) * ang.r2d;
        double g[6];
        kelvor::gsite(lon, lat, ang, g);
        const double* wp = &w[3 * p];
        const double se = 0.2 + u01(gen), sn = 0.2 + u01(gen);
        const double ve = g[0] * wp[0] + g[1] * wp[1] + g[2] * wp[2] + se * (u01(gen) - 0.5);
        const double vn = g[3] * wp[0] + g[4] * wp[1] + g[5] * wp[2] + sn * (u01(gen) - 0.5);
        char name[5];
        for (int d = 3, v = i; d >= 0; --d, v /= 36) name[d] = digits[v % 36];
        name[4] = '\0';
        std::fprintf(vel, "%10.4f %10.4f %9.3f %9.3f %6.3f %6.3f %6.3f %s\n", lon, lat, ve, vn, se,
                     sn, 0.4 * u01(gen) - 0.2, name);
        std::fprintf(fix, "%s %c%c\n", name, p < 36 ? 'P' : 'Q', digits[p % 36]);
    }
    std::fclose(vel);
    std::fclose(fix);
    std::ofstream(dir / "kelvor.drv") << "0 0\nvel.dat\nnone\nfix.dat\n";
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

constexpr int NSTAGE = 4;
const char* const STAGE[NSTAGE] = {"read inputs", "estimate", "fit report", "result files"};

// One whole run in the current folder; stage times in seconds.
void run_once(const kelvor::Angles& ang, double t[NSTAGE]) {
    kelvor::Driver drv;
    kelvor::Tables tab;
    kelvor::Fit fit;
    auto t0 = Clock::now();
    kelvor::read_inputs("kelvor.drv", ang, drv, tab);
    t[0] = since(t0);
    t0 = Clock::now();
    kelvor::estimate(ang, drv.velfile, tab, fit);
    t[1] = since(t0);
    t0 = Clock::now();
    kelvor::print_report(tab, fit);
    std::fflush(stdout);
    t[2] = since(t0);
    t0 = Clock::now();
    kelvor::write_results(drv, tab, ang);
    std::fflush(stdout);
    t[3] = since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const kelvor::Angles ang = kelvor::make_angles();
    const Size sizes[] = {{2750, 16}, {25000, 50}, {100000, 16}};
    const int nsize = 3;

    // Removed at the end, after the working folder is back where it was.
    const testsupport::ScratchDir scratch{testsupport::ScratchDir::Enter::yes};
    const fs::path root = scratch.path();
    for (const Size& sz : sizes)
        make_case(root / (std::to_string(sz.nsite) + "x" + std::to_string(sz.nplate)), sz, ang);

    // The console output goes to /dev/null while timed.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<double> best(nsize * NSTAGE, 1e300);
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < nsize; ++i) {
            fs::current_path(
                root / (std::to_string(sizes[i].nsite) + "x" + std::to_string(sizes[i].nplate)));
            double t[NSTAGE];
            run_once(ang, t);
            for (int s = 0; s < NSTAGE; ++s)
                best[i * NSTAGE + s] = std::min(best[i * NSTAGE + s], t[s]);
        }
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);

    std::printf("kelvor stages, fastest of %d runs, sizes taking turns\n", runs);
    std::printf("%-14s %-13s %10s %8s %12s\n", "sites x plates", "stage", "ms", "share",
                "ns/record");
    for (int i = 0; i < nsize; ++i) {
        const Size& sz = sizes[i];
        // Records of the five result files: three site records per site and
        // plate, four pole records per plate and per ordered pair.
        const double records =
            3.0 * sz.nsite * sz.nplate + 4.0 * sz.nplate + 4.0 * sz.nplate * (sz.nplate - 1.0);
        double total = 0;
        for (int s = 0; s < NSTAGE; ++s) total += best[i * NSTAGE + s];
        const std::string label = std::to_string(sz.nsite) + " x " + std::to_string(sz.nplate);
        for (int s = 0; s < NSTAGE; ++s) {
            const double v = best[i * NSTAGE + s];
            std::printf("%-14s %-13s %10.2f %7.1f%% %12.1f\n", s == 0 ? label.c_str() : "",
                        STAGE[s], 1e3 * v, 100.0 * v / total, 1e9 * v / records);
        }
        std::printf("%-14s %-13s %10.2f %7.1f%% %12.1f\n", "", "whole run", 1e3 * total, 100.0,
                    1e9 * total / records);
    }
    return 0;
}
