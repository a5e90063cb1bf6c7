// noisefit::fit: the request turned into the model of the companion library
// and its results turned back: units, periodic terms, offsets kept and
// dropped, noise models, counts, residuals and the refusals.
#include "fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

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
    // White noise of 1 mm: the estimate is the residual scatter.
    EXPECT_NEAR(r.noise.white_mm.value, std::sqrt(ss / r.residual_mm.size()), 0.05);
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
        {noisefit::NoiseModel::randomwalk, 2, true, false, false, -2},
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
        if (c.powerlaw && !c.kappa_estimated) {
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
    EXPECT_EQ(plain.trend_mm_per_yr.value, deb.trend_mm_per_yr.value)
        << "the same least-squares trend";
    EXPECT_TRUE(std::isfinite(plain.noise.kappa.value));
    EXPECT_TRUE(std::isfinite(deb.noise.kappa.value));
}

TEST(Fit, RefusesWhatItCannotFit) {
    struct Bad {
        const char* why;
        noisefit::Request rq;
        const char* message;
    };
    noisefit::Request shorty = request(8);  // at most 8 epochs for 4 + 3 parameters
    shorty.noise = noisefit::NoiseModel::powerlaw;
    noisefit::Request unordered = request(50);
    std::swap(unordered.series.mjd[3], unordered.series.mjd[4]);
    noisefit::Request off_grid = request(50);
    off_grid.series.mjd[10] += 0.4;
    noisefit::Request mismatch = request(50);
    mismatch.series.value.pop_back();
    noisefit::Request dependent = request(50);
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
