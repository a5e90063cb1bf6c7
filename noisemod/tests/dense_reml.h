// dense_reml.h: the exact reference for the noise estimator, used by a test
// and by the benchmarks. Restricted maximum likelihood (REML) of white plus
// power-law noise with the full covariance
//   C = sigma_w^2 I + sigma_pl^2 (1/fs)^(-kappa/2) (T T')[observed, observed],
// T the lower-triangular fractional summation of power_law_tv on the grid,
// by dense Cholesky factorisation with LAPACK: O(n^3) per evaluation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "timeseries.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
}

namespace dense {

struct Problem {
    std::vector<int> k;     // grid index of each observed epoch
    std::vector<double> y;  // observations
    std::vector<double> A;  // n x p design, column-major
    int n = 0, p = 0, N = 0;
    double fs = 365.25;
};

// Unit power-law covariance (T T') on the observed epochs, n x n, lower
// triangle. (T T')(s, t) for s <= t is the sum of h_{s-m} h_{t-m} over
// m <= s, so it grows along each diagonal by h_s h_t: O(N^2) work.
inline std::vector<double> power_law_cov(const Problem& pr, double kappa) {
    const int N = pr.N, n = pr.n;
    std::vector<double> h(N);
    power_law_tv(h.data(), N, 0.5 * kappa);
    std::vector<double> full(static_cast<std::size_t>(N) * N, 0.0);  // (s, t), s <= t, at s + N t
    for (int t = 0; t < N; ++t) full[static_cast<std::size_t>(N) * t] = h[0] * h[t];
    for (int s = 1; s < N; ++s)
        for (int t = s; t < N; ++t)
            full[s + static_cast<std::size_t>(N) * t] =
                full[(s - 1) + static_cast<std::size_t>(N) * (t - 1)] + h[s] * h[t];
    std::vector<double> C(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i)
            C[i + static_cast<std::size_t>(n) * j] =
                full[pr.k[j] + static_cast<std::size_t>(N) * pr.k[i]];
    return C;
}

// Profiled REML at V = I + exp(rho) Cpl (the white variance s2 factored
// out and estimated in closed form): the log-likelihood without constant
// terms, s2, and the GLS variance of column col in units of s2.
struct Value {
    double loglik = NAN, s2 = NAN, var_col = NAN;
    bool ok = false;
};

inline Value reml(const Problem& pr, const std::vector<double>& Cpl, double rho, int col) {
    const int n = pr.n, p = pr.p;
    const double ratio = std::exp(rho);
    std::vector<double> S(Cpl.size());
    for (std::size_t e = 0; e < S.size(); ++e) S[e] = ratio * Cpl[e];
    for (int i = 0; i < n; ++i) S[i + static_cast<std::size_t>(n) * i] += 1.0;
    int info = 0;
    dpotrf_("L", &n, S.data(), &n, &info, 1);
    Value out;
    if (info != 0) return out;
    double logdet = 0;
    for (int i = 0; i < n; ++i) logdet += 2.0 * std::log(S[i + static_cast<std::size_t>(n) * i]);
    // Whitened design and data: L^-1 [A y].
    const int nrhs = p + 1;
    std::vector<double> B(static_cast<std::size_t>(n) * nrhs);
    std::copy(pr.A.begin(), pr.A.end(), B.begin());
    std::copy(pr.y.begin(), pr.y.end(), B.begin() + static_cast<std::ptrdiff_t>(n) * p);
    const double one = 1.0;
    dtrsm_("L", "L", "N", "N", &n, &nrhs, &one, S.data(), &n, B.data(), &n, 1, 1, 1, 1);
    // Cholesky of the bordered normal matrix [A'A A'y; y'A y'y] (whitened):
    // its last pivot squared is the weighted residual sum of squares.
    std::vector<double> F(static_cast<std::size_t>(nrhs) * nrhs, 0.0);
    for (int a = 0; a < nrhs; ++a)
        for (int b = 0; b <= a; ++b) {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum +=
                    B[i + static_cast<std::size_t>(n) * a] * B[i + static_cast<std::size_t>(n) * b];
            F[a + static_cast<std::size_t>(nrhs) * b] = sum;
        }
    dpotrf_("L", &nrhs, F.data(), &nrhs, &info, 1);
    if (info != 0) return out;
    double logdet_a = 0;
    for (int a = 0; a < p; ++a)
        logdet_a += 2.0 * std::log(F[a + static_cast<std::size_t>(nrhs) * a]);
    double rss = F[p + static_cast<std::size_t>(nrhs) * p];
    rss *= rss;
    out.s2 = rss / (n - p);
    out.loglik = -0.5 * ((n - p) * std::log(out.s2) + logdet + logdet_a + (n - p));
    // [(A' V^-1 A)^-1]_{col,col} = |L_a^-1 e_col|^2.
    std::vector<double> e(p, 0.0);
    e[col] = 1.0;
    const int one_col = 1;
    dtrsm_("L", "L", "N", "N", &p, &one_col, &one, F.data(), &nrhs, e.data(), &p, 1, 1, 1, 1);
    double v = 0;
    for (int a = 0; a < p; ++a) v += e[a] * e[a];
    out.var_col = v;
    out.ok = true;
    return out;
}

struct Estimate {
    double white = 0, pl = 0, kappa = 0, sigma_col = 0, loglik = 0;
    int evaluations = 0;
};

// Maximises the profiled REML likelihood over (rho, kappa) by a Nelder-Mead
// simplex from the given start; returns the amplitudes (white in the unit of
// y, power law in that unit * yr^(kappa/4)) and the GLS sigma of column col.
inline Estimate fit(const Problem& pr, double sw0, double spl0, double kappa0, int col) {
    Estimate est;
    auto rho_of = [&](double sw, double spl, double kappa) {
        return std::log(spl * spl * std::pow(pr.fs, 0.5 * kappa) / (sw * sw));
    };
    auto cost = [&](const double* x) {
        double kappa = std::min(0.95, std::max(-2.95, x[1]));
        double rho = std::min(40.0, std::max(-40.0, x[0]));
        ++est.evaluations;
        Value v = reml(pr, power_law_cov(pr, kappa), rho, col);
        double pen = (std::fabs(x[1] - kappa) + std::fabs(x[0] - rho)) * 1e3;
        return v.ok ? -v.loglik + pen : 1e300;
    };
    double sx[3][2] = {{rho_of(sw0, spl0, kappa0), kappa0}};
    const double step[2] = {1.0, 0.3};
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < 2; ++j) sx[i][j] = sx[0][j] + (i == j + 1 ? step[j] : 0.0);
    double fv[3];
    for (int i = 0; i < 3; ++i) fv[i] = cost(sx[i]);
    for (int it = 0; it < 400; ++it) {
        int lo = 0, hi = 0;
        for (int i = 1; i < 3; ++i) {
            if (fv[i] < fv[lo]) lo = i;
            if (fv[i] > fv[hi]) hi = i;
        }
        int nh = lo;
        for (int i = 0; i < 3; ++i)
            if (i != hi && fv[i] >= fv[nh]) nh = i;
        double size = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) size = std::max(size, std::fabs(sx[i][j] - sx[lo][j]));
        if (size < 2e-3) break;
        double c[2], xr[2], xe[2];
        for (int j = 0; j < 2; ++j) {
            c[j] = 0;
            for (int i = 0; i < 3; ++i)
                if (i != hi) c[j] += sx[i][j] / 2.0;
            xr[j] = 2 * c[j] - sx[hi][j];
        }
        double fr = cost(xr);
        if (fr < fv[lo]) {
            for (int j = 0; j < 2; ++j) xe[j] = 3 * c[j] - 2 * sx[hi][j];
            double fe = cost(xe);
            if (fe < fr) {
                std::copy(xe, xe + 2, sx[hi]);
                fv[hi] = fe;
            } else {
                std::copy(xr, xr + 2, sx[hi]);
                fv[hi] = fr;
            }
        } else if (fr < fv[nh]) {
            std::copy(xr, xr + 2, sx[hi]);
            fv[hi] = fr;
        } else {
            for (int j = 0; j < 2; ++j) xe[j] = 0.5 * (c[j] + sx[hi][j]);
            double fe = cost(xe);
            if (fe < fv[hi]) {
                std::copy(xe, xe + 2, sx[hi]);
                fv[hi] = fe;
            } else
                for (int i = 0; i < 3; ++i) {
                    if (i == lo) continue;
                    for (int j = 0; j < 2; ++j) sx[i][j] = 0.5 * (sx[i][j] + sx[lo][j]);
                    fv[i] = cost(sx[i]);
                }
        }
    }
    int lo = 0;
    for (int i = 1; i < 3; ++i)
        if (fv[i] < fv[lo]) lo = i;
    est.kappa = std::min(0.95, std::max(-2.95, sx[lo][1]));
    double rho = std::min(40.0, std::max(-40.0, sx[lo][0]));
    Value v = reml(pr, power_law_cov(pr, est.kappa), rho, col);
    est.white = std::sqrt(v.s2);
    est.pl = std::sqrt(v.s2 * std::exp(rho) / std::pow(pr.fs, 0.5 * est.kappa));
    est.sigma_col = std::sqrt(v.s2 * v.var_col);
    est.loglik = v.loglik;
    return est;
}

}  // namespace dense
