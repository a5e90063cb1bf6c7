// reml_agreement: the debiased Whittle estimate against the exact REML
// reference (dense covariance, Cholesky) on the same simulated series of
// about 500 days: the spread of the differences in the index and the ratio
// of the trend uncertainties, from which the tolerance of the reference
// test is taken.
// Usage: reml_agreement [--reps N] [--days N] [--kappa K] [--white MM] [--pl AMP]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "dense_problem.h"

// Simulates reps series with the given index and amplitudes, fits each by the debiased Whittle
// estimator and by the dense REML reference, and sums the differences in index and the ratio of
// the trend uncertainties to report their spread.
int main(int argc, char** argv) {
    int reps = 50, days = 500;
    double kappa = -1.0, white = 2.0, pl = 5.0;
    // Arguments are read in pairs of flag and value, so a trailing flag with no value is ignored,
    // and an unknown flag is skipped together with the word after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--reps"))
            reps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--days"))
            days = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--kappa"))
            kappa = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--white"))
            white = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--pl"))
            pl = std::atof(argv[i + 1]);
    }
    sim::Case c;
    c.n_days = days;
    c.kappa = kappa;
    c.white_mm = white;
    c.pl_amp = pl;
    // The seed depends only on the length, so a run with the same number of days draws the same
    // series.
    std::mt19937_64 rng(20261217u + static_cast<unsigned>(days));
    // Sums and sums of squares: sk and sd_k for the Whittle minus REML index, sr and sr2 for the
    // trend-sigma ratio, kd and kd2 and kr and kr2 for each method's index error against the true
    // kappa.
    double sd_k = 0, sk = 0, sr = 0, sr2 = 0, kd = 0, kr = 0, kd2 = 0, kr2 = 0, t_deb = 0,
           t_reml = 0;
    double max_dk = 0, min_r = 1e9, max_r = 0;
    int n_ok = 0;
    std::vector<double> adk, rat;
    std::printf(
        "series of %d days, kappa %.2f, white %.1f mm, PL %.1f mm/yr^%.2f, %d realisations\n", days,
        kappa, c.white_mm, c.pl_amp, -kappa / 4, reps);
    for (int r = 0; r < reps; ++r) {
        sim::Series s = sim::make(c, rng);
        auto t0 = std::chrono::steady_clock::now();
        sim::Estimate e = sim::fit(s, NMS_DEBIASED_WHITTLE, false, true);
        // The REML time, from t1 to t2, covers building the dense problem as well as its fit.
        auto t1 = std::chrono::steady_clock::now();
        // The same linear model for the reference.
        const dense::Problem pr = dense_problem_of(s);
        dense::Estimate d = dense::fit(pr, c.white_mm, c.pl_amp, -1.0, 1);
        auto t2 = std::chrono::steady_clock::now();
        t_deb += std::chrono::duration<double>(t1 - t0).count();
        t_reml += std::chrono::duration<double>(t2 - t1).count();
        // The REML trend column's sigma is multiplied by FS, as sim::fit scales its trend, so both
        // uncertainties are in mm/yr before the ratio.
        double dk_ = e.kappa - d.kappa, ratio = e.trend_sigma / (d.sigma_col * sim::FS);
        sk += dk_;
        sd_k += dk_ * dk_;
        sr += ratio;
        sr2 += ratio * ratio;
        kd += e.kappa - kappa;
        kd2 += (e.kappa - kappa) * (e.kappa - kappa);
        kr += d.kappa - kappa;
        kr2 += (d.kappa - kappa) * (d.kappa - kappa);
        max_dk = std::max(max_dk, std::fabs(dk_));
        adk.push_back(std::fabs(dk_));
        rat.push_back(ratio);
        min_r = std::min(min_r, ratio);
        max_r = std::max(max_r, ratio);
        ++n_ok;
        // Only the first five realisations are printed one by one.
        if (r < 5)
            std::printf(
                "  kappa %.3f (REML %.3f)  trend sigma %.3f (REML GLS %.3f) mm/yr  white %.2f "
                "(%.2f) PL %.2f (%.2f)\n",
                e.kappa, d.kappa, e.trend_sigma, d.sigma_col * sim::FS, e.white, d.white, e.pl,
                d.pl);
    }
    // Gives the mean and the population standard deviation, dividing by n_ok rather than n_ok - 1;
    // for values 1 and 3 the sums are 4 and 10, so the mean is 2 and the deviation is sqrt(10/2 -
    // 4) = 1.
    auto msd = [&](double s1, double s2) {
        double m = s1 / n_ok;
        return std::make_pair(m, std::sqrt(std::max(0.0, s2 / n_ok - m * m)));
    };
    auto a = msd(sk, sd_k), b = msd(sr, sr2), k1 = msd(kd, kd2), k2 = msd(kr, kr2);
    std::printf("kappa bias +- sd: debiased Whittle %+.3f +- %.3f, REML %+.3f +- %.3f\n", k1.first,
                k1.second, k2.first, k2.second);
    std::printf("kappa (Whittle - REML): mean %+.3f sd %.3f max |.| %.3f\n", a.first, a.second,
                max_dk);
    std::printf("trend sigma Whittle/REML: mean %.3f sd %.3f range %.3f .. %.3f\n", b.first,
                b.second, min_r, max_r);
    std::sort(adk.begin(), adk.end());
    std::sort(rat.begin(), rat.end());
    // Nearest-rank quantile of a sorted vector: with 50 values, 0.95 gives index 0.95 * 49 + 0.5 =
    // 47.05, truncated to 47.
    auto q = [](const std::vector<double>& v, double pr) {
        return v[static_cast<std::size_t>(pr * (v.size() - 1) + 0.5)];
    };
    std::printf("|kappa difference| quantiles: 50%% %.3f  80%% %.3f  90%% %.3f  95%% %.3f\n",
                q(adk, 0.5), q(adk, 0.8), q(adk, 0.9), q(adk, 0.95));
    std::printf(
        "trend sigma ratio quantiles: 5%% %.3f  10%% %.3f  50%% %.3f  90%% %.3f  95%% %.3f\n",
        q(rat, 0.05), q(rat, 0.1), q(rat, 0.5), q(rat, 0.9), q(rat, 0.95));
    // The last figure is how many times slower the dense REML fit is than the debiased Whittle
    // fit.
    std::printf("time per fit: debiased Whittle %.4f s, dense REML %.3f s (ratio %.0f)\n",
                t_deb / n_ok, t_reml / n_ok, t_reml / t_deb);
    return 0;
}
