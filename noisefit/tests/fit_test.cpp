// noisefit::fit: the request turned into the model of the companion library
// and its results turned back: units, periodic terms, offsets kept and
// dropped, noise models, counts, residuals and the refusals.
#include "fit.h"

#include "noisemod_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr double PI = 3.141592653589793;

// Daily series from MJD 55000.5: 2 mm + 3 mm/yr, annual 1.5 sin + 0.5 cos,
// 4 mm from MJD 55700.5 on, white noise of 1 mm; one day in ten missing.
noisefit::Request request(int days = 1500, unsigned seed = 1) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    noisefit::Request rq;
    for (int k = 0; k < days; ++k) {
        double noise = gauss(rng);
        if (k > 0 && k < days - 1 && unif(rng) < 0.1) continue;
        double t = 55000.5 + k, dt = t - 55000.0;
        double y = 2.0 + 3.0 * dt / 365.25 + 1.5 * std::sin(2 * PI * dt / 365.25) +
                   0.5 * std::cos(2 * PI * dt / 365.25) + (t >= 55700.5 ? 4.0 : 0.0) + noise;
        rq.series.mjd.push_back(t);
        rq.series.value.push_back(y);
    }
    rq.periods_days = {365.25};
    rq.offsets_mjd = {55700.5};
    rq.noise = noisefit::NoiseModel::white;
    return rq;
}

TEST(Fit, LinearTermsInTheirUnits) {
    noisefit::Result r = noisefit::fit(request());
    EXPECT_EQ(r.reference_epoch_mjd, 55000.0);
    EXPECT_NEAR(r.intercept_mm.value, 2.0, 4 * r.intercept_mm.sigma);
    EXPECT_NEAR(r.trend_mm_per_yr.value, 3.0, 4 * r.trend_mm_per_yr.sigma);
    EXPECT_LT(r.trend_mm_per_yr.sigma, 0.2);
    ASSERT_EQ(r.periods.size(), 1u);
    const noisefit::PeriodicTerm& p = r.periods[0];
    EXPECT_NEAR(p.sin_mm.value, 1.5, 4 * p.sin_mm.sigma);
    EXPECT_NEAR(p.cos_mm.value, 0.5, 4 * p.cos_mm.sigma);
    // A cos(w dt - phase) = A cos(phase) cos + A sin(phase) sin.
    EXPECT_NEAR(p.amplitude_mm.value * std::cos(p.phase_deg.value * PI / 180), p.cos_mm.value,
                1e-12);
    EXPECT_NEAR(p.amplitude_mm.value * std::sin(p.phase_deg.value * PI / 180), p.sin_mm.value,
                1e-12);
    EXPECT_NEAR(p.amplitude_mm.sigma, p.sin_mm.sigma, 0.3 * p.sin_mm.sigma);
    EXPECT_NEAR(p.phase_deg.sigma, p.sin_mm.sigma / p.amplitude_mm.value * 180 / PI,
                0.3 * p.phase_deg.sigma);
    ASSERT_EQ(r.offsets.size(), 1u);
    EXPECT_EQ(r.offsets[0].epoch_mjd, 55700.5);
    EXPECT_NEAR(r.offsets[0].size_mm.value, 4.0, 4 * r.offsets[0].size_mm.sigma);
}

TEST(Fit, ResidualsAreTheDataMinusTheModel) {
    noisefit::Request rq = request();
    noisefit::Result r = noisefit::fit(rq);
    ASSERT_EQ(r.residual_mm.size(), rq.series.mjd.size());
    double ss = 0;
    for (std::size_t i = 0; i < r.residual_mm.size(); ++i) {
        double dt = rq.series.mjd[i] - r.reference_epoch_mjd;
        double w = 2 * PI * dt / 365.25;
        double model = r.intercept_mm.value + r.trend_mm_per_yr.value * dt / 365.25 +
                       r.periods[0].sin_mm.value * std::sin(w) +
                       r.periods[0].cos_mm.value * std::cos(w) +
                       (rq.series.mjd[i] >= 55700.5 ? r.offsets[0].size_mm.value : 0.0);
        EXPECT_NEAR(r.residual_mm[i], rq.series.value[i] - model, 1e-9);
        ss += r.residual_mm[i] * r.residual_mm[i];
    }
    // White noise alone: the estimate is its maximum-likelihood value, the
    // residual RMS.
    EXPECT_NEAR(r.noise.white_mm.value, std::sqrt(ss / r.residual_mm.size()),
                1e-9 * r.noise.white_mm.value);
    EXPECT_NEAR(r.trend_sigma_white_only, r.trend_mm_per_yr.sigma, 0.05 * r.trend_sigma_white_only);
}

TEST(Fit, OffsetsOutsideTheSpanAtTheStartOrRepeatedAreDropped) {
    noisefit::Request rq = request(800);
    // Span MJD 55000.5 to 55799.5.
    rq.offsets_mjd = {55700.5, 54000.0, 55000.5, 55300.0, 55300.0, 55700.5, 55799.7};
    noisefit::Result r = noisefit::fit(rq);
    ASSERT_EQ(r.offsets.size(), 2u);
    EXPECT_EQ(r.offsets[0].epoch_mjd, 55300.0);
    EXPECT_EQ(r.offsets[1].epoch_mjd, 55700.5);
    EXPECT_EQ(r.dropped_offsets_mjd,
              (std::vector<double>{54000.0, 55000.5, 55300.0, 55700.5, 55799.7}));
}

struct ModelCase {
    noisefit::NoiseModel model;
    int noise_parameters;
    bool powerlaw, randomwalk, kappa_estimated;
    double kappa;
};

TEST(Fit, NoiseModelsAndParameterCounts) {
    const ModelCase cases[] = {
        {noisefit::NoiseModel::white, 1, false, false, false, 0},
        {noisefit::NoiseModel::flicker, 2, true, false, false, -1},
        {noisefit::NoiseModel::powerlaw, 3, true, false, true, NAN},
        {noisefit::NoiseModel::randomwalk, 2, false, true, false, -2},
        {noisefit::NoiseModel::flicker_randomwalk, 3, true, true, false, -1},
    };
    noisefit::Request rq = request(1200, 7);
    for (const ModelCase& c : cases) {
        rq.noise = c.model;
        noisefit::Result r = noisefit::fit(rq);
        const int linear = 5;  // intercept, trend, sine, cosine, offset
        EXPECT_EQ(r.n_parameters, linear + c.noise_parameters);
        EXPECT_EQ(r.noise.has_powerlaw, c.powerlaw);
        EXPECT_EQ(r.noise.has_randomwalk, c.randomwalk);
        EXPECT_EQ(r.noise.kappa_estimated, c.kappa_estimated);
        if (!std::isnan(c.kappa) && c.model != noisefit::NoiseModel::white) {
            EXPECT_EQ(r.noise.kappa.value, c.kappa);
            EXPECT_EQ(r.noise.kappa.sigma, 0.0);
        }
        EXPECT_NEAR(r.aic, 2.0 * r.n_parameters - 2.0 * r.loglik, 1e-9);
        EXPECT_NEAR(r.bic, r.n_parameters * std::log(double(r.n)) - 2.0 * r.loglik, 1e-9);
        EXPECT_GE(r.trend_mm_per_yr.sigma, 0.9 * r.trend_sigma_white_only);
    }
}

TEST(Fit, DebiasedAndPlainEstimatorsBothRun) {
    noisefit::Request rq = request(1200, 9);
    rq.noise = noisefit::NoiseModel::powerlaw;
    rq.estimator = noisefit::Estimator::whittle;
    noisefit::Result plain = noisefit::fit(rq);
    rq.estimator = noisefit::Estimator::debiased_whittle;
    noisefit::Result deb = noisefit::fit(rq);
    EXPECT_EQ(plain.trend_ols_mm_per_yr.value, deb.trend_ols_mm_per_yr.value)
        << "the same least-squares trend";
    EXPECT_TRUE(std::isfinite(plain.noise.kappa.value));
    EXPECT_TRUE(std::isfinite(deb.noise.kappa.value));
}

// White noise of `sigma` mm on a daily series of `days` from MJD 56000.5 plus
// whatever `signal` adds at each epoch.
template <class Signal>
noisefit::Request made_series(int days, double sigma, unsigned seed, Signal signal) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    noisefit::Request rq;
    for (int k = 0; k < days; ++k) {
        const double t = 56000.5 + k;
        rq.series.mjd.push_back(t);
        rq.series.value.push_back(signal(t) + gauss(rng));
    }
    rq.periods_days = {};
    rq.noise = noisefit::NoiseModel::white;
    return rq;
}

// An earthquake at MJD 56800: a 10 mm step, then a logarithmic transient of
// 8 mm (tau 30 d) in one case, an exponential one of 12 mm (tau 90 d) in the
// other, on a trend, an annual term and 1 mm of white noise. Each comes back
// within four of its sigmas; the step is told from the transient.
TEST(Fit, TransientsAreRecoveredWithTheOtherTerms) {
    struct Case {
        noisefit::TransientKind kind;
        double tau, amplitude;
    };
    const Case cases[] = {{noisefit::TransientKind::log, 30, 8},
                          {noisefit::TransientKind::exp, 90, 12}};
    for (const Case& c : cases) {
        const double quake = 56800.0;
        noisefit::TransientModel model{quake, c.kind, c.tau};
        noisefit::Request rq = made_series(1400, 1.0, 3, [&](double t) {
            const double dt = t - quake;
            double y = 2.0 * (t - 56000.0) / 365.25 + 1.2 * std::sin(2 * PI * (t - 56000) / 365.25);
            if (dt > 0)
                y += 10.0 + c.amplitude * (c.kind == noisefit::TransientKind::log
                                               ? std::log(1 + dt / c.tau)
                                               : 1 - std::exp(-dt / c.tau));
            return y;
        });
        rq.periods_days = {365.25};
        rq.offsets_mjd = {quake};
        rq.transients = {model};
        const noisefit::Result r = noisefit::fit(rq);
        ASSERT_EQ(r.transients.size(), 1u);
        EXPECT_EQ(r.transients[0].model.epoch_mjd, quake);
        EXPECT_EQ(r.transients[0].model.kind, c.kind);
        EXPECT_EQ(r.transients[0].model.tau_days, c.tau);
        const noisefit::Value& a = r.transients[0].amplitude_mm;
        EXPECT_GT(a.sigma, 0);
        EXPECT_NEAR(a.value, c.amplitude, 4 * a.sigma) << "tau " << c.tau;
        ASSERT_EQ(r.offsets.size(), 1u);
        EXPECT_NEAR(r.offsets[0].size_mm.value, 10.0, 4 * r.offsets[0].size_mm.sigma);
        EXPECT_NEAR(r.trend_mm_per_yr.value, 2.0, 4 * r.trend_mm_per_yr.sigma);
        ASSERT_EQ(r.periods.size(), 1u);
        EXPECT_NEAR(r.periods[0].sin_mm.value, 1.2, 4 * r.periods[0].sin_mm.sigma);
        EXPECT_EQ(r.n_parameters, 6 + 1);  // intercept, trend, sine, cosine, offset, transient
        // Without the transient the model cannot follow the data.
        noisefit::Request without = rq;
        without.transients.clear();
        const noisefit::Result w = noisefit::fit(without);
        EXPECT_GT(w.noise.white_mm.value, 1.3 * r.noise.white_mm.value);
    }
}

// A transient that starts at or after the last epoch has no column and is
// listed as dropped; one that started before the first epoch still shapes
// the series and is kept.
TEST(Fit, TransientsOutsideTheSpan) {
    noisefit::Request rq =
        made_series(600, 1.0, 5, [](double t) { return 5.0 * std::log1p((t - 55900.0) / 50.0); });
    rq.transients = {{55900.0, noisefit::TransientKind::log, 50.0},
                     {56599.5, noisefit::TransientKind::exp, 10.0},
                     {57000.0, noisefit::TransientKind::log, 10.0}};
    const noisefit::Result r = noisefit::fit(rq);
    ASSERT_EQ(r.transients.size(), 1u);
    EXPECT_EQ(r.transients[0].model.epoch_mjd, 55900.0);
    EXPECT_NEAR(r.transients[0].amplitude_mm.value, 5.0, 4 * r.transients[0].amplitude_mm.sigma);
    ASSERT_EQ(r.dropped_transients.size(), 2u);
    EXPECT_EQ(r.dropped_transients[0].epoch_mjd, 56599.5);
    EXPECT_EQ(r.dropped_transients[1].epoch_mjd, 57000.0);
}

// Spikes of 25 mm on 1 mm white noise are dropped at five interquartile
// ranges, each counted once, and only they; with 0 every epoch stays.
TEST(Fit, OutliersAreDroppedAndCounted) {
    const std::vector<double> spikes = {56010.5, 56200.5, 56201.5, 56555.5, 56790.5};
    noisefit::Request rq = made_series(800, 1.0, 11, [&](double t) {
        const bool spike = std::find(spikes.begin(), spikes.end(), t) != spikes.end();
        return 3.0 * (t - 56000) / 365.25 + (spike ? (t < 56400 ? 25.0 : -25.0) : 0.0);
    });
    const noisefit::Result all = noisefit::fit(rq);
    EXPECT_TRUE(all.outlier_mjd.empty());
    EXPECT_EQ(all.n, 800);
    rq.outlier_iqr = 5;
    const noisefit::Result r = noisefit::fit(rq);
    EXPECT_EQ(r.outlier_mjd, spikes);
    EXPECT_EQ(r.n, 795);
    ASSERT_EQ(r.kept_mjd.size(), 795u);
    for (double e : spikes)
        EXPECT_FALSE(std::binary_search(r.kept_mjd.begin(), r.kept_mjd.end(), e)) << e;
    EXPECT_LT(r.noise.white_mm.value, 0.8 * all.noise.white_mm.value);
    EXPECT_NEAR(r.noise.white_mm.value, 1.0, 0.1);
    // A limit so tight that the rounds eat the series is refused, saying so.
    rq.outlier_iqr = 0.05;
    try {
        noisefit::fit(rq);
        ADD_FAILURE() << "an outlier limit of 0.05 interquartile ranges left a fit";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("outliers were dropped"), std::string::npos)
            << e.what();
    }
}

// A period longer than the span is dropped from a default list and refused
// when asked for by name; a shorter one is kept.
TEST(Fit, PeriodsLongerThanTheSpan) {
    noisefit::Request rq = made_series(11, 1.0, 2, [](double t) { return 0.1 * (t - 56000); });
    rq.periods_days = {365.25, 182.625, 5.0};
    const noisefit::Result r = noisefit::fit(rq);
    EXPECT_EQ(r.dropped_periods_days, (std::vector<double>{365.25, 182.625}));
    ASSERT_EQ(r.periods.size(), 1u);
    EXPECT_EQ(r.periods[0].period_days, 5.0);
    EXPECT_NEAR(r.trend_mm_per_yr.value, 36.525, 10 * r.trend_mm_per_yr.sigma);
    EXPECT_LT(r.trend_mm_per_yr.sigma, 100.0);  // 1 mm over 11 days: about 35 mm/yr
    rq.periods_explicit = true;
    try {
        noisefit::fit(rq);
        ADD_FAILURE() << "a period the user named, longer than the span, was fitted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(
            std::string(e.what()).find("period 365.25 days is longer than the span (10 days)"),
            std::string::npos)
            << e.what();
    }
}

// The shortest series each model takes: one epoch per linear and noise
// parameter and two more. One epoch fewer is refused, naming the need.
TEST(Fit, MinimumLengthFollowsFromTheModel) {
    struct Case {
        noisefit::NoiseModel noise;
        std::vector<double> periods;
        int need;
    };
    const Case cases[] = {
        {noisefit::NoiseModel::white, {}, 2 + 1 + 2},
        {noisefit::NoiseModel::flicker, {}, 2 + 2 + 2},
        {noisefit::NoiseModel::powerlaw, {}, 2 + 3 + 2},
        {noisefit::NoiseModel::powerlaw, {3.0}, 4 + 3 + 2},
        {noisefit::NoiseModel::flicker_randomwalk, {3.0}, 4 + 3 + 2},
    };
    for (const Case& c : cases) {
        for (int n : {c.need - 1, c.need}) {
            noisefit::Request rq =
                made_series(n, 1.0, 4, [](double t) { return 0.01 * (t - 56000); });
            rq.noise = c.noise;
            rq.periods_days = c.periods;
            rq.periods_explicit = true;
            if (n < c.need) {
                try {
                    noisefit::fit(rq);
                    ADD_FAILURE() << n << " epochs fitted, need " << c.need;
                } catch (const std::runtime_error& e) {
                    EXPECT_NE(std::string(e.what()).find("need at least " + std::to_string(c.need)),
                              std::string::npos)
                        << e.what();
                }
            } else {
                EXPECT_NO_THROW(noisefit::fit(rq)) << n << " epochs";
            }
        }
    }
}

// What a plot of the fit needs: the model and the residuals add up to the
// data at the kept epochs, and the fitted spectrum is its white and coloured
// parts on the periodogram's frequencies, matching the periodogram's level
// on white noise.
TEST(Fit, DataToDrawTheFit) {
    for (noisefit::Estimator est :
         {noisefit::Estimator::debiased_whittle, noisefit::Estimator::whittle}) {
        noisefit::Request rq = request(1500, 21);
        rq.noise = noisefit::NoiseModel::flicker;
        rq.estimator = est;
        const noisefit::Result r = noisefit::fit(rq);
        ASSERT_EQ(r.kept_mjd, rq.series.mjd);
        ASSERT_EQ(r.model_mm.size(), r.kept_mjd.size());
        for (std::size_t i = 0; i < r.kept_mjd.size(); ++i)
            EXPECT_NEAR(r.model_mm[i] + r.residual_mm[i], rq.series.value[i], 1e-9);
        const noisefit::SpectrumFit& sp = r.spectrum;
        ASSERT_GT(sp.frequency_cpy.size(), 100u);
        const std::size_t nf = sp.frequency_cpy.size();
        ASSERT_EQ(sp.residual_power.size(), nf);
        ASSERT_EQ(sp.model_total.size(), nf);
        ASSERT_EQ(sp.model_white.size(), nf);
        ASSERT_EQ(sp.model_coloured.size(), nf);
        double sum_p = 0, sum_m = 0;
        for (std::size_t j = 0; j < nf; ++j) {
            EXPECT_NEAR(sp.model_total[j], sp.model_white[j] + sp.model_coloured[j],
                        1e-12 * sp.model_total[j]);
            EXPECT_GE(sp.model_white[j], 0);
            EXPECT_GE(sp.model_coloured[j], 0);
            if (j > 0) {
                EXPECT_GT(sp.frequency_cpy[j], sp.frequency_cpy[j - 1]);
            }
            sum_p += sp.residual_power[j];
            sum_m += sp.model_total[j];
        }
        EXPECT_NEAR(sp.frequency_cpy.back(), 365.25 / 2, 1.0);
        EXPECT_NEAR(sum_p / sum_m, 1.0, 0.1);
    }
}

// The design is create_A_and_d's (with sort_offsets' choice of offsets): on
// a gapped series with periods, repeated offsets and offsets outside the
// span, the least-squares fit of the library's design leaves the same
// residuals and the same trend.
TEST(Fit, DesignIsTheLibrarys) {
    noisefit::Request rq = request(900, 13);
    rq.periods_days = {365.25, 182.625, 13.66};
    rq.offsets_mjd = {55700.5, 54000.0, 55300.2, 55300.0, 55899.5, 56000.0};
    const noisefit::Result r = noisefit::fit(rq);

    const int n = static_cast<int>(rq.series.mjd.size());
    time_series ts = nms_time_series_alloc(n, 1, static_cast<int>(rq.offsets_mjd.size()));
    for (int i = 0; i < n; ++i) {
        ts.t[i] = rq.series.mjd[i];
        ts.data[i] = rq.series.value[i];
        ts.formal_error[i] = 1;
    }
    for (std::size_t k = 0; k < rq.offsets_mjd.size(); ++k) ts.offsets[k] = rq.offsets_mjd[k];
    data_kernel dk = create_A_and_d(ts, rq.periods_days.data(), 3, 0, 1);
    std::vector<double> resid(n);
    ASSERT_EQ(nms_least_squares(dk, resid.data()), NMS_OK);
    EXPECT_EQ(dk.n_par, 2 + 6 + 3);
    EXPECT_EQ(r.n_parameters, dk.n_par + 1);
    EXPECT_EQ(r.offsets.size(), 3u);
    ASSERT_EQ(r.residual_mm.size(), resid.size());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(r.residual_mm[i], resid[i], 1e-9) << i;
    EXPECT_NEAR(r.trend_ols_mm_per_yr.value, dk.params[1] * 365.25, 1e-9);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
}

// Misfit warnings from the fit: none on clean white plus flicker noise
// (several seeds), under either noise model; power-law noise steeper than
// random walk is flagged as motion rather than noise; an unmodelled
// logarithmic transient under flicker noise is flagged as such.
TEST(Fit, MisfitWarnings) {
    struct Case {
        const char* what;
        double kappa;      // index of the coloured noise put in
        double transient;  // mm of an unmodelled log transient (tau 30 d)
        noisefit::NoiseModel model;
        const char* warning;  // a text in the warnings; empty: none
    };
    const Case cases[] = {
        {"clean flicker, power-law model", -1.0, 0, noisefit::NoiseModel::powerlaw, ""},
        {"clean flicker, flicker model", -1.0, 0, noisefit::NoiseModel::flicker, ""},
        {"noise steeper than random walk", -2.8, 0, noisefit::NoiseModel::powerlaw,
         "steeper than random walk"},
        {"unmodelled transient, flicker model", -1.0, 20, noisefit::NoiseModel::flicker,
         "offset or transient"},
        {"unmodelled transient, power-law model", -1.0, 40, noisefit::NoiseModel::powerlaw,
         "offset or transient"},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const int n = 2500;
            std::mt19937_64 rng(seed);
            std::normal_distribution<double> gauss(0.0, 1.0);
            std::vector<double> w(n), coloured(n);
            for (double& x : w) x = gauss(rng);
            ASSERT_EQ(nms_power_law_noise(w.data(), n, c.kappa, c.kappa < -2 ? 20.0 : 4.0, 365.25,
                                          coloured.data()),
                      NMS_OK);
            noisefit::Request rq;
            for (int k = 0; k < n; ++k) {
                const double t = 56000.5 + k;
                const double dt = t - 57000.0;
                rq.series.mjd.push_back(t);
                rq.series.value.push_back(3.0 * k / 365.25 + coloured[k] + 1.5 * gauss(rng) +
                                          (dt > 0 ? c.transient * std::log1p(dt / 30.0) : 0.0));
            }
            rq.periods_days = {365.25};
            rq.noise = c.model;
            const noisefit::Result r = noisefit::fit(rq);
            std::string all;
            for (const std::string& x : r.warnings) all += x + "\n";
            if (!*c.warning)
                EXPECT_TRUE(r.warnings.empty()) << c.what << ", seed " << seed << ":\n" << all;
            else
                EXPECT_NE(all.find(c.warning), std::string::npos)
                    << c.what << ", seed " << seed << ":\n"
                    << all;
        }
    }
}

// GLS by default, OLS on request: the OLS estimate is the same either way;
// under coloured noise GLS is at least as precise as OLS under the same
// model (its covariance is the smallest a linear unbiased estimate has);
// under white noise alone the two coincide.
TEST(Fit, GeneralisedAndOrdinaryLeastSquares) {
    noisefit::Request rq = request(1500, 17);
    std::mt19937_64 rng(5);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> w(rq.series.mjd.size()), flicker(w.size());
    for (double& x : w) x = gauss(rng);
    ASSERT_EQ(nms_power_law_noise(w.data(), static_cast<int>(w.size()), -1.0, 5.0, 365.25,
                                  flicker.data()),
              NMS_OK);
    for (std::size_t i = 0; i < w.size(); ++i) rq.series.value[i] += flicker[i];
    rq.noise = noisefit::NoiseModel::flicker;
    const noisefit::Result gls = noisefit::fit(rq);
    rq.gls = false;
    const noisefit::Result ols = noisefit::fit(rq);
    EXPECT_TRUE(gls.gls);
    EXPECT_FALSE(ols.gls);
    EXPECT_EQ(ols.trend_mm_per_yr.value, ols.trend_ols_mm_per_yr.value);
    EXPECT_EQ(ols.trend_mm_per_yr.sigma, ols.trend_ols_mm_per_yr.sigma);
    EXPECT_NEAR(gls.trend_ols_mm_per_yr.value, ols.trend_mm_per_yr.value, 1e-9);
    EXPECT_NEAR(gls.trend_ols_mm_per_yr.sigma, ols.trend_mm_per_yr.sigma, 1e-9);
    EXPECT_NE(gls.trend_mm_per_yr.value, ols.trend_mm_per_yr.value);
    EXPECT_LE(gls.trend_mm_per_yr.sigma, gls.trend_ols_mm_per_yr.sigma);
    EXPECT_LE(gls.offsets.at(0).size_mm.sigma, ols.offsets.at(0).size_mm.sigma);
    EXPECT_NEAR(gls.trend_mm_per_yr.value, 3.0, 4 * gls.trend_mm_per_yr.sigma);
    // Residuals follow the estimates reported.
    for (std::size_t i = 0; i < gls.residual_mm.size(); i += 97)
        EXPECT_NEAR(gls.residual_mm[i] + gls.model_mm[i], rq.series.value[i], 1e-9);
    EXPECT_NE(gls.residual_mm, ols.residual_mm);

    rq.series = request(1500, 17).series;
    rq.noise = noisefit::NoiseModel::white;
    rq.gls = true;
    const noisefit::Result white = noisefit::fit(rq);
    EXPECT_NEAR(white.trend_mm_per_yr.value, white.trend_ols_mm_per_yr.value, 1e-9);
    EXPECT_NEAR(white.trend_mm_per_yr.sigma, white.trend_ols_mm_per_yr.sigma, 1e-9);
}

// Fits on several threads at once (velfield's workers) give exactly what
// the same fits give one after another: each thread has its own workspace.
TEST(Fit, ThreadsGiveTheSameResults) {
    std::vector<noisefit::Request> requests;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        noisefit::Request rq = request(700 + 150 * static_cast<int>(seed % 3), seed);
        rq.noise = seed % 2 ? noisefit::NoiseModel::powerlaw : noisefit::NoiseModel::flicker;
        requests.push_back(rq);
    }
    std::vector<noisefit::Result> serial;
    for (const noisefit::Request& rq : requests) serial.push_back(noisefit::fit(rq));
    std::vector<noisefit::Result> parallel(requests.size());
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (std::size_t i = w; i < requests.size(); i += 4)
                parallel[i] = noisefit::fit(requests[i]);
        });
    for (std::thread& t : workers) t.join();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(parallel[i].trend_mm_per_yr.value, serial[i].trend_mm_per_yr.value) << i;
        EXPECT_EQ(parallel[i].trend_mm_per_yr.sigma, serial[i].trend_mm_per_yr.sigma) << i;
        EXPECT_EQ(parallel[i].noise.kappa.value, serial[i].noise.kappa.value) << i;
        EXPECT_EQ(parallel[i].residual_mm, serial[i].residual_mm) << i;
        EXPECT_EQ(parallel[i].warnings, serial[i].warnings) << i;
    }
}

TEST(Fit, RefusesWhatItCannotFit) {
    struct Bad {
        const char* why;
        noisefit::Request rq;
        const char* message;
    };
    noisefit::Request shorty = request(6);  // at most 6 epochs for 2 + 3 parameters
    shorty.noise = noisefit::NoiseModel::powerlaw;
    noisefit::Request unordered = request(50);
    std::swap(unordered.series.mjd[3], unordered.series.mjd[4]);
    noisefit::Request off_grid = request(50);
    off_grid.series.mjd[10] += 0.4;
    noisefit::Request mismatch = request(50);
    mismatch.series.value.pop_back();
    noisefit::Request dependent = request(400);
    dependent.periods_days = {365.25, 365.25};
    noisefit::Request bad_period = request(50);
    bad_period.periods_days = {0.0};
    const Bad bad[] = {
        {"too short for the model", shorty, "too short"},
        {"epochs out of order", unordered, "increase"},
        {"epoch off the daily grid", off_grid, "daily grid"},
        {"fewer values than epochs", mismatch, "values"},
        {"the same period twice", dependent, "dependent columns"},
        {"a period of zero", bad_period, "positive period"},
    };
    for (const Bad& b : bad) {
        try {
            noisefit::fit(b.rq);
            ADD_FAILURE() << b.why << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos)
                << b.why << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
        }
    }
}

}  // namespace
