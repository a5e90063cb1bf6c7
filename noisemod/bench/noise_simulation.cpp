// noise_simulation: Monte-Carlo proof of the noise estimator. For daily
// series of 1000, 2000 and 4000 days with 10 % of the days missing, an offset,
// annual and semi-annual terms and white plus power-law noise of index -0.5,
// -1 and -2 (made with the library's fractional summation), it fits each
// realisation with white + power law (index free) by the debiased Whittle
// estimator, by the plain Whittle likelihood, and with white noise only, and
// prints per case the bias and scatter of the index, the amplitudes and the
// trend, the ratio of the trend scatter to the mean claimed uncertainty, and
// the coverage of the trend's 1-sigma interval (68 % expected). The mean
// claimed index sigma leaves out the realisations whose index is not
// resolved (sigma NaN).
//
// With --combined it runs instead white (2 mm) + flicker (4 mm/yr^0.25) +
// random walk (1.5 mm/yr^0.5) series, fitted with that three-part model.
//
// Usage: noise_simulation [--reps N] [--days N ...] [--kappa K ...] [--combined]
// Not a test: a full run takes a few minutes.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulate.h"

namespace {

struct Stats {
    double sum = 0, sum2 = 0;
    int n = 0;
    void add(double v) {
        sum += v;
        sum2 += v * v;
        ++n;
    }
    double mean() const { return n ? sum / n : NAN; }
    double sd() const {
        return n > 1 ? std::sqrt(std::max(0.0, (sum2 - sum * sum / n) / (n - 1))) : NAN;
    }
};

struct Method {
    Stats kappa, white, pl, trend, sigma, kappa_sigma;
    int covered = 0, n = 0, white_zero = 0, failed = 0;
    double seconds = 0;
    void add(const sim::Estimate& e, const sim::Case& c, bool white_only) {
        if (e.rc != 0) {
            ++failed;
            return;
        }
        ++n;
        if (!white_only) {
            kappa.add(e.kappa - c.kappa);
            if (std::isfinite(e.kappa_sigma)) kappa_sigma.add(e.kappa_sigma);  // NaN: not resolved
            pl.add(e.pl - c.pl_amp);
        }
        white.add(e.white - c.white_mm);
        if (e.white < 1e-3 * c.white_mm) ++white_zero;
        trend.add(e.trend - c.trend_mm_yr);
        sigma.add(e.trend_sigma);
        if (std::fabs(e.trend - c.trend_mm_yr) <= e.trend_sigma) ++covered;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int reps = 50;
    std::vector<int> days;
    std::vector<double> kappas;
    bool combined = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--days") && i + 1 < argc)
            days.push_back(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--kappa") && i + 1 < argc)
            kappas.push_back(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--combined"))
            combined = true;
        else {
            std::fprintf(
                stderr,
                "usage: noise_simulation [--reps N] [--days N ...] [--kappa K ...] [--combined]\n");
            return 2;
        }
    }
    if (days.empty()) days = {1000, 2000, 4000};
    if (combined) {
        std::printf(
            "white 2 mm + flicker 4 mm/yr^0.25 + random walk 1.5 mm/yr^0.5, %d realisations, 10%% "
            "missing\n\n"
            "| days | white bias +- sd | flicker bias +- sd | random walk bias +- sd | trend "
            "sd/sigma | coverage |\n"
            "|---|---|---|---|---|---|\n",
            reps);
        for (int nd : days) {
            sim::Case c;
            c.n_days = nd;
            c.white_mm = 2.0;
            c.pl_amp = 4.0;
            c.rw_amp = 1.5;
            std::mt19937_64 rng(777u * nd);
            Stats w, f, r, t, sg;
            int covered = 0;
            for (int k = 0; k < reps; ++k) {
                sim::Series s = sim::make(c, rng);
                sim::Estimate e = sim::fit(s, NMS_DEBIASED_WHITTLE, false, false, -1.0, true);
                if (e.rc) continue;
                w.add(e.white - c.white_mm);
                f.add(e.pl - c.pl_amp);
                r.add(e.rw - c.rw_amp);
                t.add(e.trend - c.trend_mm_yr);
                sg.add(e.trend_sigma);
                if (std::fabs(e.trend - c.trend_mm_yr) <= e.trend_sigma) ++covered;
            }
            std::printf("| %d | %+.3f +- %.3f | %+.3f +- %.3f | %+.3f +- %.3f | %.2f | %.0f%% |\n",
                        nd, w.mean(), w.sd(), f.mean(), f.sd(), r.mean(), r.sd(),
                        t.sd() / sg.mean(), 100.0 * covered / std::max(1, w.n));
        }
        return 0;
    }
    if (kappas.empty()) kappas = {-0.5, -1.0, -2.0};

    std::printf(
        "%d realisations per case; 10%% of days missing; offset 5 mm at 55%% of the span;\n"
        "annual and semi-annual terms; trend 3 mm/yr. Biases are estimate minus truth.\n\n",
        reps);
    std::printf(
        "| days | kappa | white | PL amp | method | kappa bias +- sd | white bias +- sd | PL bias "
        "+- sd"
        " | mean kappa sigma | trend bias +- sd (mm/yr) | mean sigma | sd/sigma | coverage | "
        "white=0 | s/fit |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (int nd : days)
        for (double kappa : kappas) {
            sim::Case c;
            c.n_days = nd;
            c.kappa = kappa;
            // Realistic amplitudes: power law of 2 to 10 mm/yr^(-kappa/4), white of 1 to 3 mm.
            if (kappa > -0.75) {
                c.white_mm = 1.5;
                c.pl_amp = 6.0;
            } else if (kappa > -1.5) {
                c.white_mm = 2.0;
                c.pl_amp = 5.0;
            } else {
                c.white_mm = 3.0;
                c.pl_amp = 2.0;
            }
            Method m[3];
            const char* names[3] = {"debiased Whittle", "plain Whittle", "white only"};
            std::mt19937_64 rng(1000003u * nd + static_cast<unsigned>(std::lround(-kappa * 100)));
            for (int r = 0; r < reps; ++r) {
                sim::Series s = sim::make(c, rng);
                for (int k = 0; k < 3; ++k) {
                    auto t0 = std::chrono::steady_clock::now();
                    sim::Estimate e =
                        sim::fit(s, k == 1 ? NMS_WHITTLE : NMS_DEBIASED_WHITTLE, k == 2, true);
                    m[k].seconds +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                            .count();
                    m[k].add(e, c, k == 2);
                }
            }
            for (int k = 0; k < 3; ++k) {
                const Method& q = m[k];
                std::printf("| %d | %.1f | %.1f | %.1f | %s | ", nd, kappa, c.white_mm, c.pl_amp,
                            names[k]);
                if (k == 2)
                    std::printf("- | ");
                else
                    std::printf("%+.3f +- %.3f | ", q.kappa.mean(), q.kappa.sd());
                std::printf("%+.3f +- %.3f | ", q.white.mean(), q.white.sd());
                if (k == 2)
                    std::printf("- | - | ");
                else
                    std::printf("%+.3f +- %.3f | %.3f | ", q.pl.mean(), q.pl.sd(),
                                q.kappa_sigma.mean());
                std::printf("%+.3f +- %.3f | %.3f | %.2f | %.0f%% | %d | %.4f |\n", q.trend.mean(),
                            q.trend.sd(), q.sigma.mean(), q.trend.sd() / q.sigma.mean(),
                            100.0 * q.covered / std::max(1, q.n), q.white_zero, q.seconds / reps);
                if (q.failed) std::printf("(%d fits failed)\n", q.failed);
            }
            std::fflush(stdout);
        }
    return 0;
}
