// The companion library's periodogram, simplex searches and noise fit:
// checks on simulated gapped series with fixed seeds, and agreement with the
// exact dense REML reference.
#include "dense_reml.h"
#include "noisemod_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double FS = 365.25;

// Daily grid of n_days with a share of the days missing (the first and the
// last kept), white noise of sigma_w plus power law (kappa, sigma_pl).
struct Gapped {
    std::vector<double> t, y;
};

Gapped simulate(int n_days, double missing, double sigma_w, double sigma_pl, double kappa,
                unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::vector<double> w(n_days), pl(n_days);
    for (double& v : w) v = gauss(rng);
    nms_power_law_noise(w.data(), n_days, kappa, sigma_pl, FS, pl.data());
    Gapped g;
    for (int k = 0; k < n_days; ++k) {
        double white = sigma_w * gauss(rng);
        if (k != 0 && k != n_days - 1 && unif(rng) < missing) continue;
        g.t.push_back(k);
        g.y.push_back(pl[k] + white);
    }
    return g;
}

// ------------------------------------------------------ power-law noise

TEST(PowerLawNoise, IsTheFractionalSummationScaled) {
    // Direct convolution with power_law_tv against the FFT version.
    const int n = 300;
    std::vector<double> w(n), out(n), h(n);
    std::mt19937_64 rng(5);
    std::normal_distribution<double> gauss;
    for (double& v : w) v = gauss(rng);
    for (double kappa : {-0.5, -1.0, -2.0}) {
        nms_power_law_noise(w.data(), n, kappa, 3.0, FS, out.data());
        power_law_tv(h.data(), n, kappa / 2);
        double scale = 3.0 * std::pow(1.0 / FS, -kappa / 4);
        for (int j : {0, 1, 57, n - 1}) {
            double s = 0;
            for (int i = 0; i <= j; ++i) s += h[j - i] * w[i];
            EXPECT_NEAR(out[j], scale * s, 1e-9 * (1 + std::fabs(scale * s))) << kappa << " " << j;
        }
    }
}

// ---------------------------------------------------------- periodogram

TEST(Periodogram, RefusesEpochsOffTheGridOrRepeated) {
    double *f = nullptr, *P = nullptr;
    const double x[3] = {1, 2, 3};
    const double off[3] = {0, 1, 2.4};
    const double rep[3] = {0, 1, 1.1};
    EXPECT_EQ(nms_periodogram(off, x, 3, 1.0, FS, &f, &P), -1);
    EXPECT_EQ(nms_periodogram(rep, x, 3, 1.0, FS, &f, &P), -1);
    EXPECT_EQ(nms_periodogram(off, x, 1, 1.0, FS, &f, &P), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(P, nullptr);
}

TEST(Periodogram, FrequenciesOnThePaddedGrid) {
    // 7 epochs over 11 days: grid 11, padded to 12 (a product of 2, 3, 5).
    const double t[7] = {0, 1, 2, 5, 6, 9, 10};
    const double x[7] = {1, -1, 2, 0, 1, -2, 1};
    double *f = nullptr, *P = nullptr;
    int m = nms_periodogram(t, x, 7, 1.0, FS, &f, &P);
    ASSERT_EQ(m, 5);
    for (int j = 0; j < m; ++j) {
        EXPECT_NEAR(f[j], (j + 1) * FS / 12, 1e-12);
        // Direct Fourier sum at frequency j+1 of 12.
        double re = 0, im = 0;
        for (int i = 0; i < 7; ++i) {
            re += x[i] * std::cos(2 * M_PI * (j + 1) * t[i] / 12);
            im -= x[i] * std::sin(2 * M_PI * (j + 1) * t[i] / 12);
        }
        EXPECT_NEAR(P[j], 2 * (re * re + im * im) / (7 * FS), 1e-12);
    }
    free(f);
    free(P);
}

TEST(Periodogram, GappedWhiteNoiseHasTheModelLevel) {
    // 30 % of 4000 days missing; the mean power over about 2000 ordinates
    // has a relative scatter near 2 %; the expected level is 2 s^2 / fs.
    Gapped g = simulate(4000, 0.3, 2.0, 0.0, -1.0, 11);
    double *f, *P;
    int m = nms_periodogram(g.t.data(), g.y.data(), static_cast<int>(g.t.size()), 1.0, FS, &f, &P);
    ASSERT_GT(m, 1000);
    double mean = 0;
    for (int j = 0; j < m; ++j) mean += P[j] / m;
    EXPECT_NEAR(mean / (2 * 4.0 / FS), 1.0, 0.08);
    free(f);
    free(P);
}

TEST(Periodogram, GappedFlickerNoiseMatchesItsExpectedPeriodogram) {
    // Flicker noise with 20 % of 3000 days missing, a line fitted and
    // removed, averaged over 8 realisations. The gaps spread low-frequency
    // power upwards, so the high-frequency powers lie well above the model
    // spectrum; the expected periodogram of the residuals accounts for the
    // gaps and the fit and matches in every band (each band mean has a
    // scatter of a few per cent).
    const double kappa = -1.0, amp = 4.0;
    noise_model nm[1] = {nms_power_law_model(kappa, NMS_PARAM_FIXED)};
    nm[0].sigma[0] = amp;
    const double bands[4][2] = {{0.5, 2.0}, {2.0, 20.0}, {20.0, 90.0}, {90.0, 182.0}};
    double sum_p[4] = {0}, sum_e[4] = {0}, sum_m[4] = {0};
    int count[4] = {0};
    for (unsigned r = 0; r < 8; ++r) {
        Gapped g = simulate(3000, 0.2, 0.0, amp, kappa, 100 + r);
        int n = static_cast<int>(g.t.size());
        time_series ts = nms_time_series_alloc(n, 1, 0);
        for (int i = 0; i < n; ++i) {
            ts.t[i] = g.t[i];
            ts.data[i] = g.y[i];
        }
        data_kernel dk = create_A_and_d(ts, nullptr, 0, 0, 1);
        std::vector<double> resid(n);
        ASSERT_EQ(nms_least_squares(dk, resid.data()), NMS_OK);
        double *f, *P, *fe, *E;
        int m = nms_periodogram(ts.t, resid.data(), n, 1.0, FS, &f, &P);
        int me = nms_expected_periodogram(ts.t, 1.0, FS, dk, nm, 1, &fe, &E);
        ASSERT_EQ(m, me);
        for (int j = 0; j < m; ++j) {
            ASSERT_EQ(f[j], fe[j]);
            for (int b = 0; b < 4; ++b)
                if (f[j] >= bands[b][0] && f[j] < bands[b][1]) {
                    sum_p[b] += P[j];
                    sum_e[b] += E[j];
                    sum_m[b] += nms_model_spectrum(f[j], FS, nm, 1);
                    ++count[b];
                }
        }
        free(f);
        free(P);
        free(fe);
        free(E);
        nms_data_kernel_free(&dk);
        nms_time_series_free(&ts);
    }
    for (int b = 0; b < 4; ++b) {
        ASSERT_GT(count[b], 0);
        EXPECT_NEAR(sum_p[b] / sum_e[b], 1.0, b == 0 ? 0.2 : 0.08) << "band " << bands[b][0];
    }
    EXPECT_GT(sum_p[3] / sum_m[3], 1.15) << "the leakage that the plain model spectrum misses";
    nms_noise_model_free(&nm[0]);
}

// ------------------------------------------------------ simplex searches

// An exact model spectrum as the "observed" powers: the searches must
// return its parameters.
class Searches : public ::testing::Test {
  protected:
    void SetUp() override {
        truth[0] = nms_white_model();
        truth[1] = nms_power_law_model(-1.3, NMS_PARAM_FIXED);
        truth[0].sigma[0] = 2.0;
        truth[1].sigma[0] = 5.0;
        for (int j = 1; j <= 1800; ++j) {
            f.push_back(j * FS / 3600);
            P.push_back(nms_model_spectrum(f.back(), FS, truth, 2));
        }
        ts.fs = FS;
        ts.n_psd = static_cast<int>(f.size());
    }
    void TearDown() override {
        for (noise_model& m : truth) nms_noise_model_free(&m);
        for (noise_model& m : nm) nms_noise_model_free(&m);
    }
    noise_model truth[2];
    noise_model nm[2] = {nms_white_model(), nms_power_law_model(-1.3, NMS_PARAM_FIXED)};
    std::vector<double> f, P;
    time_series ts{};
    data_kernel dk{};
    options op{};
};

TEST_F(Searches, InnerSearchFindsTheAmplitudes) {
    psd_wrapper(nm, 2, ts, dk, op, P.data(), f.data(), static_cast<int>(f.size()));
    EXPECT_NEAR(nm[0].sigma[0], 2.0, 2e-3);
    EXPECT_NEAR(nm[1].sigma[0], 5.0, 5e-3);
    EXPECT_EQ(nm[1].pvec[0], -1.3);
}

TEST_F(Searches, OuterSearchFindsTheIndexToo) {
    nm[1].pvec[0] = -0.5;
    nm[1].pvec_flag[0] = NMS_PARAM_ESTIMATED;
    psd_wrapper(nm, 2, ts, dk, op, P.data(), f.data(), static_cast<int>(f.size()));
    EXPECT_NEAR(nm[1].pvec[0], -1.3, 2e-3);
    EXPECT_NEAR(nm[0].sigma[0], 2.0, 1e-2);
    EXPECT_NEAR(nm[1].sigma[0], 5.0, 2e-2);
}

TEST_F(Searches, FlagZeroOnlyEvaluatesAndBadModelsGiveNaN) {
    double best =
        whittle_inner_simplex(P.data(), f.data(), static_cast<int>(f.size()), FS, dk, nm, 2, op, 0);
    EXPECT_EQ(nm[0].sigma[0], 0.0) << "flag 0 leaves the records";
    double r;
    std::vector<double> model(P.size());
    for (std::size_t j = 0; j < P.size(); ++j) model[j] = nms_model_spectrum(f[j], FS, truth, 2);
    // At the exact parameters the likelihood of the true model is the maximum.
    EXPECT_NEAR(best, whittle_MLE(P.data(), model.data(), static_cast<int>(P.size()), &r, 0),
                1e-6 * std::fabs(best));
    noise_model two_white[2] = {nms_white_model(), nms_white_model()};
    EXPECT_TRUE(std::isnan(whittle_inner_simplex(P.data(), f.data(), static_cast<int>(f.size()), FS,
                                                 dk, two_white, 2, op, 1)));
    nms_noise_model_free(&two_white[0]);
    nms_noise_model_free(&two_white[1]);
}

// ------------------------------------------------------------ noise fit

struct Fitted {
    int rc = 0;
    double trend = 0, trend_sigma = 0, white = 0, pl = 0, kappa = 0, loglik = 0;
};

Fitted fit_series(const Gapped& g, std::vector<noise_model> nm, int method,
                  dense::Problem* pr = nullptr) {
    int n = static_cast<int>(g.t.size());
    time_series ts = nms_time_series_alloc(n, 1, 0);
    for (int i = 0; i < n; ++i) {
        ts.t[i] = g.t[i];
        ts.data[i] = g.y[i] + 2.0 * g.t[i] / FS;  // 2 mm/yr
    }
    double period = 365.25;
    data_kernel dk = create_A_and_d(ts, &period, 1, 0, 1);
    nms_fit_info info{};
    Fitted out;
    out.rc =
        nms_noise_fit(ts.t, 1.0, FS, dk, nm.data(), static_cast<int>(nm.size()), method, &info);
    if (out.rc == NMS_OK) {
        out.trend = dk.params[1] * FS;
        out.trend_sigma = std::sqrt(dk.covar[1 + dk.n_par]) * FS;
        out.white = nm[0].sigma[0];
        if (nm.size() > 1) {
            out.pl = nm[1].sigma[0];
            out.kappa = nm[1].pvec[0];
        }
        out.loglik = info.loglik;
        EXPECT_EQ(dk.MLE[0], info.loglik);
    }
    if (pr != nullptr) {
        pr->n = n;
        pr->p = dk.n_par;
        pr->N = static_cast<int>(g.t.back()) + 1;
        pr->k.clear();
        for (double t : g.t) pr->k.push_back(static_cast<int>(t));
        pr->y.assign(dk.d, dk.d + n);
        pr->A.assign(dk.A, dk.A + static_cast<std::size_t>(n) * dk.n_par);
    }
    for (noise_model& m : nm) nms_noise_model_free(&m);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
    return out;
}

std::vector<noise_model> white_pl(double kappa, int flag) {
    return {nms_white_model(), nms_power_law_model(kappa, flag)};
}

TEST(NoiseFit, RefusesBadModelsGridsAndShortSeries) {
    Gapped g = simulate(200, 0.1, 1.0, 1.0, -1.0, 3);
    EXPECT_EQ(fit_series(g, {nms_power_law_model(-1, 0)}, NMS_DEBIASED_WHITTLE).rc, NMS_ERR_MODEL);
    EXPECT_EQ(fit_series(g, {nms_white_model(), nms_white_model()}, NMS_DEBIASED_WHITTLE).rc,
              NMS_ERR_MODEL);
    EXPECT_EQ(fit_series(g, white_pl(-3.5, NMS_PARAM_FIXED), NMS_DEBIASED_WHITTLE).rc,
              NMS_ERR_MODEL);
    // An estimated index out of range is only a poor start.
    EXPECT_EQ(fit_series(g, white_pl(-3.5, NMS_PARAM_ESTIMATED), NMS_DEBIASED_WHITTLE).rc, NMS_OK);
    Gapped off = g;
    off.t[5] += 0.4;
    EXPECT_EQ(fit_series(off, white_pl(-1, 0), NMS_DEBIASED_WHITTLE).rc, NMS_ERR_GRID);
    Gapped shorty;
    for (int i = 0; i < 8; ++i) {  // 4 linear + 3 noise parameters need 9
        shorty.t.push_back(i);
        shorty.y.push_back(std::sin(i));
    }
    EXPECT_EQ(fit_series(shorty, white_pl(-1, 0), NMS_DEBIASED_WHITTLE).rc, NMS_ERR_SHORT);
    EXPECT_EQ(fit_series(shorty, {nms_white_model()}, NMS_DEBIASED_WHITTLE).rc, NMS_OK);
}

TEST(NoiseFit, WhiteOnlyMatchesLeastSquares) {
    Gapped g = simulate(1500, 0.1, 2.5, 0.0, -1.0, 21);
    Fitted w = fit_series(g, {nms_white_model()}, NMS_DEBIASED_WHITTLE);
    ASSERT_EQ(w.rc, NMS_OK);
    EXPECT_NEAR(w.white, 2.5, 0.15);
    // The Whittle white variance and the residual variance agree closely,
    // so do the trend sigmas.
    int n = static_cast<int>(g.t.size());
    time_series ts = nms_time_series_alloc(n, 1, 0);
    for (int i = 0; i < n; ++i) {
        ts.t[i] = g.t[i];
        ts.data[i] = g.y[i] + 2.0 * g.t[i] / FS;
    }
    double period = 365.25;
    data_kernel dk = create_A_and_d(ts, &period, 1, 0, 1);
    ASSERT_EQ(nms_least_squares(dk, nullptr), NMS_OK);
    EXPECT_NEAR(w.trend, dk.params[1] * FS, 1e-9);
    EXPECT_NEAR(w.trend_sigma / (std::sqrt(dk.covar[1 + dk.n_par]) * FS), 1.0, 0.05);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
}

TEST(NoiseFit, FlickerSeriesGiveTheIndexAndAmplitudes) {
    // Four series of 1500 days with flicker noise: the single estimates
    // scatter by about 0.15 in the index, the mean of four by 0.08.
    double mk = 0, mw = 0, mp = 0;
    for (unsigned r = 0; r < 4; ++r) {
        Gapped g = simulate(1500, 0.1, 2.0, 5.0, -1.0, 40 + r);
        Fitted e = fit_series(g, white_pl(-1.0, NMS_PARAM_ESTIMATED), NMS_DEBIASED_WHITTLE);
        ASSERT_EQ(e.rc, NMS_OK);
        EXPECT_GT(e.trend_sigma, 0.3) << "white noise alone would claim about 0.1 mm/yr";
        mk += e.kappa / 4;
        mw += e.white / 4;
        mp += e.pl / 4;
    }
    EXPECT_NEAR(mk, -1.0, 0.25);
    EXPECT_NEAR(mw, 2.0, 0.4);
    EXPECT_NEAR(mp, 5.0, 1.5);
}

TEST(NoiseFit, ModelsRankByLikelihood) {
    // A random-walk series: the random-walk and free-index models fit it
    // far better than white noise, and both estimators run.
    Gapped g = simulate(1200, 0.1, 1.5, 3.0, -2.0, 77);
    Fitted w = fit_series(g, {nms_white_model()}, NMS_DEBIASED_WHITTLE);
    Fitted rw = fit_series(g, white_pl(-2.0, NMS_PARAM_FIXED), NMS_DEBIASED_WHITTLE);
    Fitted free = fit_series(g, white_pl(-1.0, NMS_PARAM_ESTIMATED), NMS_DEBIASED_WHITTLE);
    Fitted plain = fit_series(g, white_pl(-1.0, NMS_PARAM_ESTIMATED), NMS_WHITTLE);
    Fitted three =
        fit_series(g, {nms_white_model(), nms_power_law_model(-1, 1), nms_power_law_model(-2, 1)},
                   NMS_DEBIASED_WHITTLE);
    for (const Fitted* e : {&w, &rw, &free, &plain, &three}) ASSERT_EQ(e->rc, NMS_OK);
    EXPECT_GT(rw.loglik, w.loglik + 50);
    EXPECT_GE(free.loglik, rw.loglik - 1.0);
    EXPECT_NEAR(free.kappa, -2.0, 0.5);
    EXPECT_NEAR(plain.kappa, -2.0, 0.6);
    EXPECT_GT(rw.trend_sigma, 3 * w.trend_sigma);
    EXPECT_GE(three.loglik, rw.loglik - 1.0);
}

// ------------------------------------------------------ exact reference

// Against the exact REML with the full covariance on series of 500 days
// (10 % missing, flicker noise of 8 mm/yr^0.25 beside 1 mm of white noise).
// Over 50 such realisations (benchmark reml_agreement --white 1 --pl 8) the
// index difference stayed within 0.25 in 95 % of them, and the ratio of the
// trend sigmas (least squares under the estimated model against generalised
// least squares under the REML model) lay between 0.85 and 1.5 in 90 %.
TEST(ExactReference, IndexAndTrendSigmaAgreeWithDenseReml) {
    for (unsigned seed : {901u, 902u}) {
        Gapped g = simulate(500, 0.1, 1.0, 8.0, -1.0, seed);
        dense::Problem pr;
        Fitted e = fit_series(g, white_pl(-1.0, NMS_PARAM_ESTIMATED), NMS_DEBIASED_WHITTLE, &pr);
        ASSERT_EQ(e.rc, NMS_OK);
        dense::Estimate d = dense::fit(pr, 1.0, 8.0, -1.0, 1);
        EXPECT_NEAR(e.kappa, d.kappa, 0.25) << "seed " << seed;
        double ratio = e.trend_sigma / (d.sigma_col * FS);
        EXPECT_GT(ratio, 0.85) << "seed " << seed;
        EXPECT_LT(ratio, 1.5) << "seed " << seed;
        EXPECT_NEAR(e.pl / d.pl, 1.0, 0.3) << "seed " << seed;
    }
}

}  // namespace
