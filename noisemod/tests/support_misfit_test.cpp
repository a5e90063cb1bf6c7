// The misfit tests of nms_fit on synthetic series: an unmodelled
// logarithmic transient, a step in the white-noise scatter, and clean
// series that must pass; and the white-noise-only fit's sigma.
#include "noisemod_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double FS = 365.25;

enum class Flaw { none, log_transient, scatter_step };

// Eight years of daily positions, 10 % missing: trend, annual term, white
// (2 mm) plus flicker (4 mm/yr^0.25) noise, and the flaw: a transient
// 15 log(1 + dt / 60 d) mm from mid-span, or white noise of 8 mm in the
// first year.
struct Series {
    std::vector<double> t, y;
};

Series make(Flaw flaw, unsigned seed) {
    const int n_days = 2920;
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unif;
    std::vector<double> w(n_days), pl(n_days);
    for (double& v : w) v = gauss(rng);
    nms_power_law_noise(w.data(), n_days, -1.0, 4.0, FS, pl.data());
    Series s;
    for (int k = 0; k < n_days; ++k) {
        double white = (flaw == Flaw::scatter_step && k < 365 ? 8.0 : 2.0) * gauss(rng);
        double v = pl[k] + white + 3.0 * k / FS + 2.0 * std::sin(2 * M_PI * k / 365.25);
        if (flaw == Flaw::log_transient && k > 1460) v += 15.0 * std::log(1 + (k - 1460) / 60.0);
        if (k != 0 && k != n_days - 1 && unif(rng) < 0.1) continue;
        s.t.push_back(k);
        s.y.push_back(v);
    }
    return s;
}

struct Outcome {
    int rc = -1;
    nms_misfit misfit{};
    double white = 0, rms = 0;
};

// Fits intercept, trend and the annual term with white plus power-law
// noise (index free, or fixed at flicker), or white noise alone.
Outcome fit(const Series& s, int index_flag, bool white_only = false) {
    int n = static_cast<int>(s.t.size());
    time_series ts = nms_time_series_alloc(n, 1, 0);
    for (int i = 0; i < n; ++i) {
        ts.t[i] = s.t[i];
        ts.data[i] = s.y[i];
    }
    double period = 365.25;
    data_kernel dk = create_A_and_d(ts, &period, 1, 0, 1);
    noise_model nm[2] = {nms_white_model(), nms_power_law_model(-1.0, index_flag)};
    nms_workspace* ws = nms_workspace_new();
    nms_fit_result res{};
    Outcome out;
    out.rc = nms_fit(ws, ts.t, 1.0, FS, dk, nm, white_only ? 1 : 2, nullptr, &res);
    if (out.rc == NMS_OK) {
        out.misfit = res.misfit;
        out.white = nm[0].sigma[0];
        double ss = 0;
        for (int i = 0; i < n; ++i) ss += res.resid_ols[i] * res.resid_ols[i];
        out.rms = std::sqrt(ss / n);
    }
    nms_workspace_free(ws);
    nms_noise_model_free(&nm[0]);
    nms_noise_model_free(&nm[1]);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
    return out;
}

int flags(const nms_misfit& m) {
    return m.lowfreq_flag + m.scatter_flag + m.trend_flag + m.steep_flag;
}

TEST(Misfit, CleanSeriesRaiseNoFlag) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        for (int flag : {NMS_PARAM_ESTIMATED, NMS_PARAM_FIXED}) {
            Outcome o = fit(make(Flaw::none, seed), flag);
            ASSERT_EQ(o.rc, NMS_OK);
            EXPECT_EQ(flags(o.misfit), 0) << "seed " << seed << " flag " << flag;
            EXPECT_GT(o.misfit.lowfreq_count, 0);
            EXPECT_EQ(o.misfit.scatter_segments, 8) << "one segment a year";
            EXPECT_EQ(o.misfit.trend_tested, 1);
            EXPECT_EQ(o.misfit.steep_tested, flag == NMS_PARAM_ESTIMATED);
        }
    }
}

TEST(Misfit, UnmodelledTransientIsFlagged) {
    Series s = make(Flaw::log_transient, 11);
    // Flicker noise cannot take up the transient: its power stands out at
    // the lowest frequencies.
    Outcome fixed = fit(s, NMS_PARAM_FIXED);
    ASSERT_EQ(fixed.rc, NMS_OK);
    EXPECT_EQ(fixed.misfit.lowfreq_flag, 1);
    EXPECT_GT(fixed.misfit.lowfreq_ratio, 3.0);
    EXPECT_EQ(fixed.misfit.scatter_flag, 0);
    // A free index follows it below random walk instead.
    Outcome free = fit(s, NMS_PARAM_ESTIMATED);
    ASSERT_EQ(free.rc, NMS_OK);
    EXPECT_EQ(free.misfit.steep_flag, 1);
    EXPECT_LT(free.misfit.steep_kappa, -2.0);
    EXPECT_EQ(free.misfit.scatter_flag, 0);
}

TEST(Misfit, StepInScatterIsFlaggedWithItsSegment) {
    Outcome o = fit(make(Flaw::scatter_step, 5), NMS_PARAM_ESTIMATED);
    ASSERT_EQ(o.rc, NMS_OK);
    EXPECT_EQ(o.misfit.scatter_flag, 1);
    EXPECT_GT(o.misfit.scatter_ratio, 3.0) << "8 mm against 2 mm of white noise";
    EXPECT_LT(o.misfit.scatter_p, 1e-20);
    EXPECT_LT(o.misfit.scatter_max_start, 365.0) << "the noisy first year";
    EXPECT_LE(o.misfit.scatter_max_end, 365.0);
}

TEST(WhiteNoiseAlone, SigmaIsTheResidualRms) {
    // Its maximum-likelihood value: the residual RMS, to rounding.
    for (Flaw flaw : {Flaw::none, Flaw::scatter_step}) {
        Outcome o = fit(make(flaw, 21), NMS_PARAM_FIXED, true);
        ASSERT_EQ(o.rc, NMS_OK);
        EXPECT_NEAR(o.white, o.rms, 1e-12 * o.rms);
    }
}

}  // namespace
