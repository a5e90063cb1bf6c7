// The companion library's GLS solve and full fit against dense references,
// the expected periodogram against a dense computation, the misfit tests
// on synthetic series with and without an unmodelled transient or a change
// of scatter, and the failure paths of the fit (memory, white noise alone).
#include "dense_reml.h"
#include "noisemod_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// In the sanitizer build, let malloc return a null pointer for an
// impossible request, as the C library does, instead of stopping first.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

constexpr double FS = 365.25;
constexpr double TWO_PI = 6.283185307179586;

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

// A gapped daily series with its design (intercept, trend, annual terms,
// offsets) in noisemod's records; the noise is whatever the caller adds.
struct Case {
    std::vector<double> t, y;
    std::vector<double> offsets;
    std::vector<double> periods{365.25};
};

struct Built {
    time_series ts{};
    data_kernel dk{};
    explicit Built(const Case& c) {
        int n = static_cast<int>(c.t.size());
        ts = nms_time_series_alloc(n, 1, static_cast<int>(c.offsets.size()));
        for (int i = 0; i < n; ++i) {
            ts.t[i] = c.t[i];
            ts.data[i] = c.y[i];
        }
        for (std::size_t k = 0; k < c.offsets.size(); ++k) ts.offsets[k] = c.offsets[k];
        std::vector<double> periods = c.periods;
        dk = create_A_and_d(ts, periods.data(), static_cast<int>(periods.size()), 0, 1);
    }
    ~Built() {
        nms_data_kernel_free(&dk);
        nms_time_series_free(&ts);
    }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
};

// Days 0 .. n_days-1 with a share missing (first and last kept), values from
// white noise of sigma_w plus power law (kappa, amp), trend 2 mm/yr.
Case gapped(int n_days, double missing, double sigma_w, double amp, double kappa, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::vector<double> w(n_days), pl(n_days, 0.0);
    for (double& v : w) v = gauss(rng);
    if (amp > 0) nms_power_law_noise(w.data(), n_days, kappa, amp, FS, pl.data());
    Case c;
    for (int k = 0; k < n_days; ++k) {
        double white = sigma_w * gauss(rng);
        if (k != 0 && k != n_days - 1 && unif(rng) < missing) continue;
        c.t.push_back(k);
        c.y.push_back(2.0 * k / FS + pl[k] + white);
    }
    return c;
}

// Dense covariance on the observed epochs: white_var I + sum of the power
// laws (index, amplitude), full matrix.
struct Noise {
    double white = 0;
    int n_pl = 0;          // power laws, at most two
    double kappa[2] = {};  // their indices
    double amp[2] = {};    // and amplitudes
};

Noise noise_of(double white, double kappa = 0, double amp = 0, double kappa2 = 0, double amp2 = 0) {
    Noise z;
    z.white = white;
    z.n_pl = amp > 0 ? (amp2 > 0 ? 2 : 1) : 0;
    z.kappa[0] = kappa;
    z.amp[0] = amp;
    z.kappa[1] = kappa2;
    z.amp[1] = amp2;
    return z;
}

std::vector<double> dense_cov(const Case& c, const Noise& noise) {
    dense::Problem pr;
    pr.n = static_cast<int>(c.t.size());
    pr.N = static_cast<int>(c.t.back()) + 1;
    for (double t : c.t) pr.k.push_back(static_cast<int>(t));
    std::size_t n = pr.n;
    std::vector<double> C(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) C[i + n * i] = noise.white * noise.white;
    for (int c = 0; c < noise.n_pl; ++c) {
        std::vector<double> L = dense::power_law_cov(pr, noise.kappa[c]);  // lower triangle
        double v = noise.amp[c] * noise.amp[c] * std::pow(FS, 0.5 * noise.kappa[c]);
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = j; i < n; ++i) {
                C[i + n * j] += v * L[i + n * j];
                if (i != j) C[j + n * i] += v * L[i + n * j];
            }
    }
    return C;
}

std::vector<noise_model> records(const Noise& noise) {
    std::vector<noise_model> nm{nms_white_model()};
    nm[0].sigma[0] = noise.white;
    for (int c = 0; c < noise.n_pl; ++c) {
        nm.push_back(nms_power_law_model(noise.kappa[c], NMS_PARAM_FIXED));
        nm.back().sigma[0] = noise.amp[c];
    }
    return nm;
}

void free_records(std::vector<noise_model>& nm) {
    for (noise_model& m : nm) nms_noise_model_free(&m);
}

// GLS by dense Cholesky: params and (A' C^-1 A)^-1.
void dense_gls(const data_kernel& dk, std::vector<double> C, std::vector<double>& params,
               std::vector<double>& covar) {
    int n = dk.n_data, p = dk.n_par, info = 0, nrhs = p + 1;
    dpotrf_("L", &n, C.data(), &n, &info, 1);
    ASSERT_EQ(info, 0);
    std::vector<double> B(static_cast<std::size_t>(n) * nrhs);
    std::copy(dk.A, dk.A + static_cast<std::size_t>(n) * p, B.begin());
    std::copy(dk.d, dk.d + n, B.begin() + static_cast<std::ptrdiff_t>(n) * p);
    dpotrs_("L", &n, &nrhs, C.data(), &n, B.data(), &n, &info, 1);  // C^-1 [A d]
    std::vector<double> N(static_cast<std::size_t>(p) * p), rhs(p);
    for (int a = 0; a < p; ++a) {
        for (int b = 0; b < p; ++b) {
            double s = 0;
            for (int i = 0; i < n; ++i)
                s += dk.A[i + std::size_t(n) * a] * B[i + std::size_t(n) * b];
            N[a + std::size_t(p) * b] = s;
        }
        double s = 0;
        for (int i = 0; i < n; ++i) s += dk.A[i + std::size_t(n) * a] * B[i + std::size_t(n) * p];
        rhs[a] = s;
    }
    std::vector<double> F = N;
    dpotrf_("L", &p, F.data(), &p, &info, 1);
    ASSERT_EQ(info, 0);
    params = rhs;
    int one = 1;
    dpotrs_("L", &p, &one, F.data(), &p, params.data(), &p, &info, 1);
    dpotri_("L", &p, F.data(), &p, &info, 1);
    covar.assign(static_cast<std::size_t>(p) * p, 0);
    for (int a = 0; a < p; ++a)
        for (int b = 0; b <= a; ++b)
            covar[a + std::size_t(p) * b] = covar[b + std::size_t(p) * a] =
                F[a + std::size_t(p) * b];
}

// ------------------------------------------------------------------ GLS

struct GlsCase {
    const char* name;
    Noise noise;
    double missing;
    std::vector<double> offsets;
};

class GlsAgainstDense : public ::testing::TestWithParam<GlsCase> {};

TEST_P(GlsAgainstDense, ParametersAndCovarianceToRoundOff) {
    const GlsCase& gc = GetParam();
    Case c = gapped(420, gc.missing, 1.5, 4.0, -1.0, 31);
    c.offsets = gc.offsets;
    Built b(c);
    std::vector<double> params, covar;
    dense_gls(b.dk, dense_cov(c, gc.noise), params, covar);
    std::vector<noise_model> nm = records(gc.noise);
    nms_workspace* ws = nms_workspace_new();
    nms_gls_info info{};
    // The default tolerance: the residuals stop near NMS_GLS_TOL, the
    // estimates (second order in them) agree to rounding level.
    ASSERT_EQ(
        nms_gls(ws, b.ts.t, 1.0, FS, b.dk, nm.data(), static_cast<int>(nm.size()), 0, 0, &info),
        NMS_OK);
    EXPECT_EQ(info.converged, 1);
    EXPECT_LE(info.residual, 2 * NMS_GLS_TOL);
    int p = b.dk.n_par;
    for (int a = 0; a < p; ++a) {
        double sa = std::sqrt(covar[a + std::size_t(p) * a]);
        // Each estimate to 1e-10 of its own standard deviation, each
        // covariance element to 1e-10 of the product of the two sigmas.
        EXPECT_NEAR(b.dk.params[a], params[a], 1e-10 * sa) << gc.name << " param " << a;
        for (int q = 0; q < p; ++q) {
            double sq = std::sqrt(covar[q + std::size_t(p) * q]);
            EXPECT_NEAR(b.dk.covar[a + std::size_t(p) * q], covar[a + std::size_t(p) * q],
                        1e-10 * sa * sq)
                << gc.name << " covar " << a << "," << q;
        }
    }
    free_records(nm);
    nms_workspace_free(ws);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlsAgainstDense,
    ::testing::Values(
        GlsCase{"flicker_no_gaps", noise_of(1.5, -1.0, 4.0), 0.0, {}},
        GlsCase{"flicker_gapped_two_offsets", noise_of(1.5, -1.0, 4.0), 0.2, {100.5, 300.5}},
        GlsCase{"random_walk_gapped_offset", noise_of(2.0, -2.0, 1.5), 0.15, {200.5}},
        GlsCase{"steep_gapped", noise_of(1.0, -2.6, 1.0), 0.1, {150.5}},
        GlsCase{"shallow_gapped", noise_of(1.0, -0.4, 3.0), 0.3, {}},
        GlsCase{"flicker_and_random_walk", noise_of(1.0, -1.0, 3.0, -2.0, 1.0), 0.15, {250.5}},
        GlsCase{"white_only", noise_of(2.0), 0.2, {100.5}}),
    [](const ::testing::TestParamInfo<GlsCase>& info) { return std::string(info.param.name); });

// The full fit's GLS estimates are nms_gls at the fitted noise model, and
// the OLS estimates are nms_noise_fit's.
TEST(Fit, GlsAtTheEstimateAndOlsAsBefore) {
    Case c = gapped(800, 0.1, 1.5, 5.0, -1.0, 77);
    c.offsets = {400.5};
    Built b(c);
    nms_workspace* ws = nms_workspace_new();
    std::vector<noise_model> nm{nms_white_model(), nms_power_law_model(-1, NMS_PARAM_ESTIMATED)};
    nms_fit_result res{};
    ASSERT_EQ(nms_fit(ws, b.ts.t, 1.0, FS, b.dk, nm.data(), 2, nullptr, &res), NMS_OK);
    int p = b.dk.n_par;
    std::vector<double> gls(b.dk.params, b.dk.params + p), gls_cov(b.dk.covar, b.dk.covar + p * p);
    std::vector<double> ols(res.params_ols, res.params_ols + p);
    std::vector<double> ols_cov(res.covar_ols, res.covar_ols + p * p);
    for (int a = 0; a < p; ++a) EXPECT_EQ(gls[a], res.params_gls[a]);
    EXPECT_EQ(res.gls_converged, 1);
    EXPECT_GT(res.gls_iterations, 0);
    EXPECT_LE(gls_cov[1 + p], ols_cov[1 + p]) << "GLS is the efficient estimate";
    // nms_gls at the fitted noise model gives the same GLS estimates.
    ASSERT_EQ(nms_gls(ws, b.ts.t, 1.0, FS, b.dk, nm.data(), 2, 0, 0, nullptr), NMS_OK);
    for (int a = 0; a < p; ++a)
        EXPECT_NEAR(b.dk.params[a], gls[a], 1e-9 * std::sqrt(gls_cov[a + p * a]));
    // The old entry gives the OLS estimates and their covariance.
    std::vector<noise_model> nm2{nms_white_model(), nms_power_law_model(-1, NMS_PARAM_ESTIMATED)};
    ASSERT_EQ(nms_noise_fit(b.ts.t, 1.0, FS, b.dk, nm2.data(), 2, NMS_DEBIASED_WHITTLE, nullptr),
              NMS_OK);
    for (int a = 0; a < p; ++a) {
        EXPECT_EQ(b.dk.params[a], ols[a]);
        EXPECT_EQ(b.dk.covar[a + p * a], ols_cov[a + p * a]);
    }
    EXPECT_EQ(nm2[1].pvec[0], nm[1].pvec[0]);
    // AIC and BIC from the log-likelihood and the parameter count.
    EXPECT_EQ(res.n_noise_par, 3);
    EXPECT_DOUBLE_EQ(res.aic, 2.0 * (p + 3) - 2.0 * res.loglik);
    EXPECT_DOUBLE_EQ(res.bic, (p + 3) * std::log(double(b.dk.n_data)) - 2.0 * res.loglik);
    // Flicker noise of 5 mm/yr^0.25 over 800 days is resolved; so is its index.
    EXPECT_EQ(res.amplitude_resolved[1], 1);
    EXPECT_EQ(res.index_resolved[1], 1);
    EXPECT_EQ(res.index_resolved[0], -1);
    free_records(nm);
    free_records(nm2);
    nms_workspace_free(ws);
}

// ------------------------------------------------ expected periodogram

// Dense: E_j = 2 / (fs n) e_j^H P C P e_j, P = I - Q Q' the residual
// projector on the observed epochs, e_j(k) = exp(-2 pi i j k / L).
std::vector<double> dense_expected(const Case& c, const data_kernel& dk, const Noise& noise,
                                   int L) {
    int n = dk.n_data, p = dk.n_par;
    std::vector<double> C = dense_cov(c, noise);
    // Projector by Gram-Schmidt on A (small p, well conditioned here).
    std::vector<double> Q(dk.A, dk.A + std::size_t(n) * p);
    for (int a = 0; a < p; ++a) {
        for (int b = 0; b < a; ++b) {
            double s = 0;
            for (int i = 0; i < n; ++i) s += Q[i + std::size_t(n) * a] * Q[i + std::size_t(n) * b];
            for (int i = 0; i < n; ++i) Q[i + std::size_t(n) * a] -= s * Q[i + std::size_t(n) * b];
        }
        double s = 0;
        for (int i = 0; i < n; ++i) s += Q[i + std::size_t(n) * a] * Q[i + std::size_t(n) * a];
        for (int i = 0; i < n; ++i) Q[i + std::size_t(n) * a] /= std::sqrt(s);
    }
    std::vector<double> E;
    for (int j = 1; j <= (L - 1) / 2; ++j) {
        std::vector<std::complex<double>> e(n), pe(n);
        for (int i = 0; i < n; ++i) e[i] = std::polar(1.0, -TWO_PI * j * c.t[i] / L);
        for (int i = 0; i < n; ++i) pe[i] = e[i];
        for (int a = 0; a < p; ++a) {
            std::complex<double> s = 0;
            for (int i = 0; i < n; ++i) s += Q[i + std::size_t(n) * a] * e[i];
            for (int i = 0; i < n; ++i) pe[i] -= s * Q[i + std::size_t(n) * a];
        }
        std::complex<double> q = 0;
        for (int r = 0; r < n; ++r)
            for (int s = 0; s < n; ++s) q += std::conj(pe[r]) * C[r + std::size_t(n) * s] * pe[s];
        E.push_back(2.0 / (FS * n) * q.real());
    }
    return E;
}

struct ExpectedCase {
    const char* name;
    double kappa;
    std::vector<double> t;
};

class ExpectedPeriodogramDense : public ::testing::TestWithParam<ExpectedCase> {};

TEST_P(ExpectedPeriodogramDense, MatchesTo1e10) {
    const ExpectedCase& ec = GetParam();
    Case c;
    c.t = ec.t;
    c.y.assign(c.t.size(), 0.0);
    c.periods = {};
    c.offsets = {c.t[c.t.size() / 2] - 0.5};
    Built b(c);
    Noise noise = noise_of(1.3, ec.kappa, 2.0);
    std::vector<noise_model> nm = records(noise);
    double *f = nullptr, *E = nullptr;
    int m = nms_expected_periodogram(b.ts.t, 1.0, FS, b.dk, nm.data(), 2, &f, &E);
    int N = static_cast<int>(c.t.back()) + 1;
    int L = N;  // the padded length: the test grids are already 2-3-5 products and even
    ASSERT_EQ(m, (L - 1) / 2);
    std::vector<double> ref = dense_expected(c, b.dk, noise, L);
    for (int j = 0; j < m; ++j) EXPECT_NEAR(E[j], ref[j], 1e-10 * ref[j]) << ec.name << " j " << j;
    free(f);
    free(E);
    free_records(nm);
}

std::vector<double> days(int n, std::vector<int> missing = {}) {
    std::vector<double> t;
    for (int k = 0; k < n; ++k)
        if (std::find(missing.begin(), missing.end(), k) == missing.end()) t.push_back(k);
    return t;
}

// 30 grid points: without gaps every index is exact; with gaps the sum
// over observed pairs is exact for the random walk (the part of the
// covariance placed by the share of observed epochs is constant there).
INSTANTIATE_TEST_SUITE_P(Cases, ExpectedPeriodogramDense,
                         ::testing::Values(ExpectedCase{"flicker_no_gaps", -1.0, days(30)},
                                           ExpectedCase{"shallow_no_gaps", -0.3, days(30)},
                                           ExpectedCase{"steep_no_gaps", -2.5, days(30)},
                                           ExpectedCase{"random_walk_gapped", -2.0,
                                                        days(30, {3, 4, 11, 17, 18, 19, 25})}),
                         [](const ::testing::TestParamInfo<ExpectedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// --------------------------------------------------------- out of memory

// Epochs 800 million days apart need arrays of hundreds of gigabytes: the
// fit reports NMS_ERR_MEMORY and leaves the records as they were.
TEST(OutOfMemory, TheFitReturnsAnErrorCode) {
    std::FILE* f = std::fopen("/proc/sys/vm/overcommit_memory", "r");
    int mode = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%d", &mode) != 1) mode = 0;
        std::fclose(f);
    }
    if (mode == 1) GTEST_SKIP() << "memory overcommit always on: a huge allocation would succeed";
    Case c;
    c.t = {0, 1, 2, 3, 4, 5, 8e8};
    c.y = {1, 2, 1, 3, 2, 1, 2};
    c.periods = {};
    Built b(c);
    noise_model nm[2] = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_FIXED)};
    nm[0].sigma[0] = 1.5;
    b.dk.params[0] = 7.0;
    nms_workspace* ws = nms_workspace_new();
    nms_fit_result res{};
    EXPECT_EQ(nms_fit(ws, b.ts.t, 1.0, FS, b.dk, nm, 1, nullptr, &res), NMS_ERR_MEMORY);
    EXPECT_EQ(nm[0].sigma[0], 1.5);
    EXPECT_EQ(b.dk.params[0], 7.0);
    EXPECT_EQ(nms_gls(ws, b.ts.t, 1.0, FS, b.dk, nm, 2, 0, 0, nullptr), NMS_ERR_MEMORY);
    EXPECT_EQ(nms_noise_fit(b.ts.t, 1.0, FS, b.dk, nm, 1, NMS_DEBIASED_WHITTLE, nullptr),
              NMS_ERR_MEMORY);
    double *fr = nullptr, *E = nullptr;
    EXPECT_EQ(nms_expected_periodogram(b.ts.t, 1.0, FS, b.dk, nm, 1, &fr, &E), -NMS_ERR_MEMORY);
    EXPECT_EQ(fr, nullptr);
    EXPECT_STREQ(nms_error_text(NMS_ERR_MEMORY), "out of memory");
    // The workspace stays usable for a series that fits.
    Case small = gapped(300, 0.1, 1.0, 0.0, -1.0, 3);
    Built bs(small);
    EXPECT_EQ(nms_fit(ws, bs.ts.t, 1.0, FS, bs.dk, nm, 1, nullptr, &res), NMS_OK);
    nms_workspace_free(ws);
    nms_noise_model_free(&nm[0]);
    nms_noise_model_free(&nm[1]);
}

// One workspace serves fits of different lengths and models in turn, each
// result the same as from a fresh workspace.
TEST(Workspace, ReusedAcrossFitsGivesTheSameResults) {
    nms_workspace* shared = nms_workspace_new();
    for (int days : {600, 250, 900, 600}) {
        Case c = gapped(days, 0.15, 1.5, 4.0, -1.0, 100 + days);
        for (int n_models : {1, 2}) {
            Built b1(c), b2(c);
            noise_model m1[2] = {nms_white_model(), nms_power_law_model(-1.0, 0)};
            noise_model m2[2] = {nms_white_model(), nms_power_law_model(-1.0, 0)};
            nms_workspace* fresh = nms_workspace_new();
            ASSERT_EQ(nms_fit(shared, b1.ts.t, 1.0, FS, b1.dk, m1, n_models, nullptr, nullptr),
                      NMS_OK);
            ASSERT_EQ(nms_fit(fresh, b2.ts.t, 1.0, FS, b2.dk, m2, n_models, nullptr, nullptr),
                      NMS_OK);
            for (int a = 0; a < b1.dk.n_par; ++a) {
                EXPECT_EQ(b1.dk.params[a], b2.dk.params[a]);
                EXPECT_EQ(b1.dk.covar[a * (b1.dk.n_par + 1)], b2.dk.covar[a * (b2.dk.n_par + 1)]);
            }
            EXPECT_EQ(m1[0].sigma[0], m2[0].sigma[0]);
            nms_workspace_free(fresh);
            for (noise_model* m : {&m1[0], &m1[1], &m2[0], &m2[1]}) nms_noise_model_free(m);
        }
    }
    nms_workspace_release(shared);
    nms_workspace_free(shared);
    nms_workspace_free(nullptr);
}

// A fit spread over several threads gives the results of one thread to
// the last bit: the tasks write disjoint parts, and every sum over rows is
// taken in the same order whatever the number of threads. Odd and even
// numbers of columns (pairs with and without a partner), a free index and
// two power laws.
TEST(Workspace, ThreadsGiveTheSameResultsToTheBit) {
    struct Setup {
        std::vector<double> offsets;
        int n_models;
    };
    const Setup setups[] = {{{}, 2}, {{300.5}, 2}, {{200.5, 500.5}, 3}};
    for (const Setup& st : setups) {
        Case c = gapped(800, 0.12, 1.2, 3.0, -1.1, 77);
        c.offsets = st.offsets;
        std::vector<double> ref_params, ref_covar, ref_sigma;
        int ref_iterations = -1;
        for (int threads : {1, 2, 3, 5}) {
            Built b(c);
            noise_model nm[3] = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_ESTIMATED),
                                 nms_power_law_model(-2.0, NMS_PARAM_FIXED)};
            nms_workspace* ws = nms_workspace_new();
            nms_workspace_set_threads(ws, threads);
            nms_fit_result res{};
            ASSERT_EQ(nms_fit(ws, b.ts.t, 1.0, FS, b.dk, nm, st.n_models, nullptr, &res), NMS_OK);
            const int p = b.dk.n_par;
            std::vector<double> params(b.dk.params, b.dk.params + p);
            std::vector<double> covar(b.dk.covar, b.dk.covar + p * p);
            std::vector<double> sigma;
            for (int m = 0; m < st.n_models; ++m) sigma.push_back(nm[m].sigma[0]);
            sigma.push_back(nm[1].pvec[0]);
            sigma.push_back(res.loglik);
            if (threads == 1) {
                ref_params = params;
                ref_covar = covar;
                ref_sigma = sigma;
                ref_iterations = res.gls_iterations;
            } else {
                EXPECT_EQ(params, ref_params) << threads << " threads, " << p << " columns";
                EXPECT_EQ(covar, ref_covar) << threads << " threads, " << p << " columns";
                EXPECT_EQ(sigma, ref_sigma) << threads << " threads, " << p << " columns";
                EXPECT_EQ(res.gls_iterations, ref_iterations) << threads << " threads";
            }
            nms_workspace_free(ws);
            for (noise_model& m : nm) nms_noise_model_free(&m);
        }
    }
}

}  // namespace

namespace {

// Data exactly on the model: every estimate is its coefficient under any
// noise model, and the data column lies in the span of the design's, so
// the block of right-hand sides is rank-deficient from the start and the
// separate recurrences carry the solve.
TEST(Gls, DataOnTheModelGiveItsCoefficients) {
    Case c = gapped(500, 0.15, 1.0, 0.0, -1.0, 8);
    c.offsets = {250.5};
    Built b(c);
    int n = b.dk.n_data, p = b.dk.n_par;
    std::vector<double> coef(p);
    for (int a = 0; a < p; ++a) coef[a] = 1.0 + 0.5 * a;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (int a = 0; a < p; ++a) v += b.dk.A[i + std::size_t(n) * a] * coef[a];
        b.dk.d[i] = v;
    }
    std::vector<noise_model> nm = records(noise_of(1.0, -1.0, 4.0));
    nms_workspace* ws = nms_workspace_new();
    nms_gls_info info{};
    ASSERT_EQ(nms_gls(ws, b.ts.t, 1.0, FS, b.dk, nm.data(), 2, 0, 0, &info), NMS_OK);
    EXPECT_EQ(info.converged, 1);
    for (int a = 0; a < p; ++a) EXPECT_NEAR(b.dk.params[a], coef[a], 1e-9) << "param " << a;
    free_records(nm);
    nms_workspace_free(ws);
}

}  // namespace
