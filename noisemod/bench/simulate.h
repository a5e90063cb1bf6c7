// simulate.h: synthetic daily position series for the noise-estimator
// benchmarks: a linear model (intercept, trend, annual and semi-annual
// terms, one offset) plus white and power-law noise made with the library's
// fractional summation, with a share of the days missing.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "noisemod_support.h"

namespace sim {

struct Case {
    int n_days = 1000;         // days from the first to the last epoch
    double missing = 0.10;     // share of days missing
    double kappa = -1.0;       // spectral index
    double white_mm = 2.0;     // white-noise standard deviation (mm)
    double pl_amp = 5.0;       // power-law amplitude (mm/yr^(-kappa/4))
    double trend_mm_yr = 3.0;  // true trend (mm/yr)
    double offset_mm = 5.0;    // offset at mid-span (mm)
    double rw_amp = 0.0;       // random walk beside the power law (mm/yr^0.5), 0 for none
};

struct Series {
    std::vector<double> t;  // epochs (days from 0)
    std::vector<double> y;  // values (mm)
    double offset_day = 0;
};

constexpr double FS = 365.25;  // cycles per year for daily sampling

inline Series make(const Case& c, std::mt19937_64& rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::vector<double> w(c.n_days), pl(c.n_days);
    for (auto& v : w) v = gauss(rng);
    nms_power_law_noise(w.data(), c.n_days, c.kappa, c.pl_amp, FS, pl.data());
    if (c.rw_amp > 0) {
        std::vector<double> w2(c.n_days), rw(c.n_days);
        for (auto& v : w2) v = gauss(rng);
        nms_power_law_noise(w2.data(), c.n_days, -2.0, c.rw_amp, FS, rw.data());
        for (int k = 0; k < c.n_days; k++) pl[k] += rw[k];
    }
    Series s;
    s.offset_day = std::floor(c.n_days * 0.55) + 0.5;
    const double two_pi = 6.283185307179586;
    for (int k = 0; k < c.n_days; k++) {
        double white = c.white_mm * gauss(rng);
        bool keep = k == 0 || k == c.n_days - 1 || unif(rng) >= c.missing;
        if (!keep) continue;
        double t = k;
        double y = 10.0 + c.trend_mm_yr * t / FS + 3.0 * std::sin(two_pi * t / 365.25) +
                   1.5 * std::cos(two_pi * t / 365.25) +
                   0.8 * std::sin(two_pi * t / 182.625 + 0.4) +
                   (t > s.offset_day ? c.offset_mm : 0.0) + pl[k] + white;
        s.t.push_back(t);
        s.y.push_back(y);
    }
    return s;
}

struct Estimate {
    int rc = 0;
    double trend = 0, trend_sigma = 0;  // mm/yr
    double white = 0, pl = 0, kappa = 0, kappa_sigma = 0, rw = 0;
    double loglik = 0;
};

// Fits intercept, trend, annual and semi-annual terms and the offset, with
// white noise plus one power law (index estimated when free_kappa, else
// fixed at kappa_fixed), or white noise only when white_only; with
// random_walk, white + flicker + random walk.
inline Estimate fit(const Series& s, int method, bool white_only, bool free_kappa,
                    double kappa_fixed = -1.0, bool random_walk = false) {
    int n = static_cast<int>(s.t.size());
    time_series ts = nms_time_series_alloc(n, 1, 1);
    for (int i = 0; i < n; i++) {
        ts.t[i] = s.t[i];
        ts.data[i] = s.y[i];
        ts.formal_error[i] = 1.0;
    }
    ts.offsets[0] = s.offset_day;
    ts.fs = FS;
    double periods[2] = {365.25, 182.625};
    data_kernel dk = create_A_and_d(ts, periods, 2, 0, 1);
    noise_model nm[3] = {
        nms_white_model(),
        nms_power_law_model(kappa_fixed, free_kappa ? NMS_PARAM_ESTIMATED : NMS_PARAM_FIXED),
        nms_power_law_model(-2.0, NMS_PARAM_FIXED)};
    Estimate e;
    nms_fit_info info;
    e.rc =
        nms_noise_fit(ts.t, 1.0, FS, dk, nm, white_only ? 1 : (random_walk ? 3 : 2), method, &info);
    if (e.rc == NMS_OK) {
        e.trend = dk.params[1] * FS;
        e.trend_sigma = std::sqrt(dk.covar[1 + dk.n_par * 1]) * FS;
        e.white = nm[0].sigma[0];
        if (!white_only) {
            e.pl = nm[1].sigma[0];
            e.kappa = nm[1].pvec[0];
            e.kappa_sigma = nm[1].pvec_sigma[0];
        }
        if (random_walk) e.rw = nm[2].sigma[0];
        e.loglik = info.loglik;
    }
    nms_noise_model_free(&nm[0]);
    nms_noise_model_free(&nm[1]);
    nms_noise_model_free(&nm[2]);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
    return e;
}

}  // namespace sim
