/*
 * amplitudes.c: the noise amplitudes that maximise the Whittle likelihood
 * of a periodogram for fixed unit spectra, by Fisher scoring.
 *
 * The model is E_j = sum_c v_c U_cj with variances v_c = sigma_c^2 >= 0,
 * and the log-likelihood l(v) = -sum_j (ln E_j + P_j / E_j). Its gradient
 * is sum_j U_cj (P_j - E_j) / E_j^2 and its expected Hessian
 * -sum_j U_cj U_dj / E_j^2, so a scoring step from v lands on the weighted
 * least-squares fit of P on the unit spectra with weights 1 / E_j^2:
 *   A v' = b,  A_cd = sum_j U_cj U_dj / E_j^2,  b_c = sum_j U_cj P_j / E_j^2,
 * solved with v' >= 0 (the components are at most four, so every set of
 * free components is tried and the best feasible one kept). A step that
 * lowers l is halved until it does not. Once every amplitude is inside its
 * range, Newton's steps with the observed curvature take over and
 * converge quadratically. Each step costs one pass over the frequencies
 * (its logarithms one per 64 frequencies: the mantissas multiplied, the
 * exponents added); a fit takes about six, where a simplex over the
 * log-ratios needs a hundred or more.
 */
#include "amplitudes.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

/* A step is done when no variance moves by more than this share of the
 * largest: l is then at its maximum to far below its rounding. */
#define STEP_TOL 1e-10
/* Steps of the scoring: far more than the 5 to 20 it takes from the
 * starting point; halvings of one step: down to 1e-9 of it. */
#define MAX_STEPS 200
#define MAX_HALVINGS 30
/* Relative rounding of a log-likelihood summed over thousands of
 * frequencies. */
#define L_ROUNDING 1e-13

/* What one pass over the frequencies gives at v: l(v), the scoring
 * system A, b, and the observed curvature K = -d2l/dv2 =
 * sum_j U_cj U_dj (2 P_j / E_j - 1) / E_j^2 with the gradient g. */
typedef struct {
    double l;
    double A[NMS_MAX_AMPLITUDES * NMS_MAX_AMPLITUDES], b[NMS_MAX_AMPLITUDES];
    double K[NMS_MAX_AMPLITUDES * NMS_MAX_AMPLITUDES], g[NMS_MAX_AMPLITUDES];
} pass_sums;

/* ln of the product of the positive normal numbers e[0 .. count-1]:
 * their mantissas (in [0.5, 1)) multiplied in groups of LOG_GROUP, whose
 * product stays above 2^-64, and their exponents added; one logarithm per
 * group instead of one per number, and the same sum to rounding. */
#define LOG_GROUP 64

static double log_of_product(const double* e, int count) {
    double s = 0.0;
    long exponents = 0;
    int j = 0;
    while (j < count) {
        double prod = 1.0;
        int end = j + LOG_GROUP < count ? j + LOG_GROUP : count;
        for (; j < end; j++) {
            uint64_t bits;
            double mant;
            memcpy(&bits, &e[j], sizeof bits);
            exponents += (long)((bits >> 52) & 0x7ff) - 1022;
            bits = (bits & ~((uint64_t)0x7ff << 52)) | ((uint64_t)1022 << 52);
            memcpy(&mant, &bits, sizeof mant);
            prod *= mant;
        }
        s += log(prod);
    }
    return s + (double)exponents * 0.69314718055994530942; /* ln 2 */
}

static void pass_at(const double* P, const double* unit, int nf, int n_comp, const double* v,
                    pass_sums* ps) {
    double s = 0.0, u[NMS_MAX_AMPLITUDES], ebuf[LOG_GROUP];
    int j, c, d;
    memset(ps, 0, sizeof *ps);
    for (j = 0; j < nf; j++) {
        double e = 0.0, w, r;
        for (c = 0; c < n_comp; c++) {
            u[c] = unit[(size_t)c * nf + j];
            e += v[c] * u[c];
        }
        if (!(e > NMS_TINY_POWER)) e = NMS_TINY_POWER;
        r = P[j] / e;
        ebuf[j % LOG_GROUP] = e;
        if (j % LOG_GROUP == LOG_GROUP - 1 || j == nf - 1)
            s -= log_of_product(ebuf, j % LOG_GROUP + 1);
        s -= r;
        w = 1.0 / (e * e);
        for (c = 0; c < n_comp; c++) {
            const double uc = u[c] * w;
            ps->b[c] += uc * P[j];
            ps->g[c] += uc * (P[j] - e);
            for (d = 0; d <= c; d++) {
                ps->A[c + n_comp * d] += uc * u[d];
                ps->K[c + n_comp * d] += uc * u[d] * (2.0 * r - 1.0);
            }
        }
    }
    for (c = 0; c < n_comp; c++)
        for (d = c + 1; d < n_comp; d++) {
            ps->A[c + n_comp * d] = ps->A[d + n_comp * c];
            ps->K[c + n_comp * d] = ps->K[d + n_comp * c];
        }
    ps->l = s;
}

/* Solves A_SS x = b_S for the components in mask by Cholesky; returns 0
 * when A_SS is not positive definite. x is zero outside mask. */
static int solve_subset(const double* A, const double* b, int n, unsigned mask, double* x) {
    double Lf[NMS_MAX_AMPLITUDES * NMS_MAX_AMPLITUDES], y[NMS_MAX_AMPLITUDES];
    int idx[NMS_MAX_AMPLITUDES], m = 0, i, j, k;
    for (i = 0; i < n; i++) {
        x[i] = 0.0;
        if (mask & (1u << i)) idx[m++] = i;
    }
    for (i = 0; i < m; i++)
        for (j = 0; j <= i; j++) {
            double s = A[idx[i] + n * idx[j]];
            for (k = 0; k < j; k++) s -= Lf[i * m + k] * Lf[j * m + k];
            if (i == j) {
                /* A pivot lost to rounding against its diagonal: the
                 * subset's spectra are (numerically) dependent. */
                if (!(s > 1e-14 * A[idx[i] + n * idx[i]])) return 0;
                Lf[i * m + i] = sqrt(s);
            } else {
                Lf[i * m + j] = s / Lf[j * m + j];
            }
        }
    for (i = 0; i < m; i++) {
        double s = b[idx[i]];
        for (k = 0; k < i; k++) s -= Lf[i * m + k] * y[k];
        y[i] = s / Lf[i * m + i];
    }
    for (i = m - 1; i >= 0; i--) {
        double s = y[i];
        for (k = i + 1; k < m; k++) s -= Lf[k * m + i] * x[idx[k]];
        x[idx[i]] = s / Lf[i * m + i];
    }
    return 1;
}

/* The minimiser of x'Ax - 2 b'x over x >= 0 (A positive semi-definite,
 * n <= NMS_MAX_AMPLITUDES), by trying every set of free components: the
 * feasible unconstrained minimisers of the subsets include the
 * constrained minimiser. Returns 0 when no subset gives one. */
static int nonnegative_solve(const double* A, const double* b, int n, double* x) {
    double best = 0.0, trial[NMS_MAX_AMPLITUDES];
    unsigned mask;
    int found = 0, i;
    for (mask = 1; mask < (1u << n); mask++) {
        double q = 0.0;
        int ok = solve_subset(A, b, n, mask, trial);
        for (i = 0; ok && i < n; i++) ok = trial[i] >= 0.0;
        if (!ok) continue;
        for (i = 0; i < n; i++) q -= b[i] * trial[i]; /* x'Ax - 2b'x at the minimiser */
        if (!found || q < best) {
            best = q;
            memcpy(x, trial, sizeof(double) * (size_t)n);
            found = 1;
        }
    }
    return found;
}

/* 1 when no variance moves by more than STEP_TOL of the largest. */
static int small_step(const double* v, const double* next, int n_comp) {
    double vmax = 0.0, move = 0.0;
    int c;
    for (c = 0; c < n_comp; c++) {
        if (next[c] > vmax) vmax = next[c];
        if (v[c] > vmax) vmax = v[c];
        if (fabs(next[c] - v[c]) > move) move = fabs(next[c] - v[c]);
    }
    return move <= STEP_TOL * vmax;
}

/* 1 when the log-likelihood l is not below l0 beyond its rounding: near
 * the maximum, l changes by less than the rounding of its sum, and a step
 * must not be refused for that. */
static int not_lower(double l, double l0) {
    return l >= l0 - L_ROUNDING * fabs(l0);
}

double nms_amplitude_ml(const double* P, const double* unit, int nf, int n_comp, int warm,
                        double* sigma) {
    double v[NMS_MAX_AMPLITUDES], next[NMS_MAX_AMPLITUDES], psum = 0.0;
    pass_sums at, trial;
    int step, c, j;

    if (warm) {
        for (c = 0; c < n_comp; c++) v[c] = sigma[c] * sigma[c];
    } else {
        /* Each component alone would carry the mean power; share it
         * equally. */
        for (j = 0; j < nf; j++) psum += P[j];
        for (c = 0; c < n_comp; c++) {
            double usum = 0.0;
            for (j = 0; j < nf; j++) usum += unit[(size_t)c * nf + j];
            v[c] = usum > 0.0 ? psum / usum / n_comp : 0.0;
        }
    }
    pass_at(P, unit, nf, n_comp, v, &at);
    for (step = 0; step < MAX_STEPS; step++) {
        int h, newton = 0, all_free = 1;
        for (c = 0; c < n_comp; c++) all_free &= v[c] > 0.0;
        /* Near the maximum and inside the range, Newton's step (quadratic
         * convergence); elsewhere, or when it fails, the scoring step. */
        if (all_free && solve_subset(at.K, at.g, n_comp, (1u << n_comp) - 1, next)) {
            newton = 1;
            for (c = 0; c < n_comp; c++) {
                next[c] += v[c];
                newton &= next[c] > 0.0;
            }
            if (newton && small_step(v, next, n_comp)) { /* converged: one last pass */
                memcpy(v, next, sizeof v);
                pass_at(P, unit, nf, n_comp, v, &at);
                break;
            }
            if (newton) {
                pass_at(P, unit, nf, n_comp, next, &trial);
                newton = not_lower(trial.l, at.l);
            }
        }
        if (!newton) {
            if (!nonnegative_solve(at.A, at.b, n_comp, next)) break;
            if (small_step(v, next, n_comp)) break; /* v is the maximum */
            pass_at(P, unit, nf, n_comp, next, &trial);
            for (h = 0; h < MAX_HALVINGS && !not_lower(trial.l, at.l); h++) {
                for (c = 0; c < n_comp; c++) next[c] = 0.5 * (v[c] + next[c]);
                pass_at(P, unit, nf, n_comp, next, &trial);
            }
            if (!not_lower(trial.l, at.l)) break; /* no step up: v is the maximum */
        }
        memcpy(v, next, sizeof v);
        at = trial;
    }
    for (c = 0; c < n_comp; c++) sigma[c] = sqrt(v[c]);
    return at.l;
}
