/*
 * noise_fit.c: least squares, the expected periodogram of the least-squares
 * residuals under white and power-law noise, the debiased Whittle estimate
 * of the noise parameters and the covariance of the linear parameters.
 *
 * Notation: the series lies on a grid of N points (k = 0 .. N-1), g_k = 1 at
 * the n observed points, 0 elsewhere; the periodogram grid is padded to L.
 * A = Q R on the observed rows, Q zero-filled on the grid. For a component
 * of covariance C (on the grid) the residuals r = M y, M = G - Q Q', have
 *   E|sum_k r_k e^{-i w k}|^2 = sum_{s,t} (G C G)_{st} e^{-i w (s-t)}
 *                               (= n for white noise)
 *                               - 2 Re(Qhat_k(w) conj(Uhat_k(w)))
 *                               + sum_{kl} S_kl Re(Qhat_k(w) conj(Qhat_l(w)))
 * with U = G C Q, S = Q' C Q and hats the Fourier sums. For white noise
 * C = I. For power-law noise C = T T', T the lower-triangular Toeplitz
 * fractional summation (coefficients h): C Q is two FFT convolutions per
 * column, and the first term is the Fourier sum over lags tau of
 *   b(tau) = sum over observed pairs (s, s+tau) of (T T')_{s,s+tau}.
 * The part of (T T')_{s,s+tau} that grows along the series, half the
 * variances at s and at s+tau, is summed over the pairs exactly by FFT
 * correlations; the slowly varying rest (minus half the variance of the
 * increment over tau) is summed with the pairs placed by the share of
 * observed epochs. This is exact without gaps and for a random walk, and
 * keeps the cancellation M 1 = 0 exact.
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define MAX_COMP 4

void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);

/* ------------------------------------------------------ least squares */

/* QR of the observed design: Q (n x p, column-major) and R (p x p, upper,
 * column-major). Returns NMS_OK or NMS_ERR_SINGULAR. */
static int qr_design(const data_kernel* dk, double* Q, double* R) {
    int n = dk->n_data, p = dk->n_par, info = 0, lwork = -1, i, j;
    double wq, *tau, *work;

    memcpy(Q, dk->A, sizeof(double) * (size_t)n * (size_t)p);
    tau = (double*)nms_alloc((size_t)p, sizeof(double));
    dgeqrf_(&n, &p, Q, &n, tau, &wq, &lwork, &info);
    lwork = (int)wq + 1;
    if (lwork < p * 64) lwork = p * 64;
    work = (double*)nms_alloc((size_t)lwork, sizeof(double));
    dgeqrf_(&n, &p, Q, &n, tau, work, &lwork, &info);
    memset(R, 0, sizeof(double) * (size_t)p * (size_t)p);
    for (j = 0; j < p; j++)
        for (i = 0; i <= j; i++) R[i + (size_t)p * j] = Q[i + (size_t)n * j];
    dorgqr_(&n, &p, &p, Q, &n, tau, work, &lwork, &info);
    free(tau);
    free(work);
    if (info != 0) return NMS_ERR_SINGULAR;
    /* A column whose part independent of the earlier ones is below the
     * rounding level of its own size makes the fit meaningless. */
    for (j = 0; j < p; j++) {
        double norm = 0.0;
        for (i = 0; i < n; i++) norm += dk->A[i + (size_t)n * j] * dk->A[i + (size_t)n * j];
        if (!(fabs(R[j + (size_t)p * j]) > 1e-9 * sqrt(norm))) return NMS_ERR_SINGULAR;
    }
    return NMS_OK;
}

/* Inverse of the upper-triangular R (p x p), in place into Ri. */
static void invert_upper(const double* R, double* Ri, int p) {
    int i, j, k;
    memset(Ri, 0, sizeof(double) * (size_t)p * (size_t)p);
    for (j = 0; j < p; j++) {
        Ri[j + (size_t)p * j] = 1.0 / R[j + (size_t)p * j];
        for (i = j - 1; i >= 0; i--) {
            double s = 0.0;
            for (k = i + 1; k <= j; k++) s += R[i + (size_t)p * k] * Ri[k + (size_t)p * j];
            Ri[i + (size_t)p * j] = -s / R[i + (size_t)p * i];
        }
    }
}

/* covar = Ri S Ri' for Ri upper triangular (p x p). */
static void sandwich(const double* Ri, const double* S, int p, double* covar) {
    int i, j, k, l;
    for (i = 0; i < p; i++)
        for (j = 0; j <= i; j++) {
            double s = 0.0;
            for (k = 0; k < p; k++)
                for (l = 0; l < p; l++)
                    s += Ri[i + (size_t)p * k] * S[k + (size_t)p * l] * Ri[j + (size_t)p * l];
            covar[i + (size_t)p * j] = s;
            covar[j + (size_t)p * i] = s;
        }
}

/* params = Ri Q' d; resid = d - A params. */
static void solve_ls(const data_kernel* dk, const double* Q, const double* Ri, double* resid) {
    int n = dk->n_data, p = dk->n_par, i, j;
    double* qd = (double*)nms_alloc((size_t)p, sizeof(double));
    for (j = 0; j < p; j++) {
        double s = 0.0;
        for (i = 0; i < n; i++) s += Q[i + (size_t)n * j] * dk->d[i];
        qd[j] = s;
    }
    for (i = 0; i < p; i++) {
        double s = 0.0;
        for (j = i; j < p; j++) s += Ri[i + (size_t)p * j] * qd[j];
        dk->params[i] = s;
    }
    for (i = 0; i < n; i++) {
        double s = dk->d[i];
        for (j = 0; j < p; j++) s -= dk->A[i + (size_t)n * j] * dk->params[j];
        resid[i] = s;
    }
    free(qd);
}

int nms_least_squares(data_kernel dk, double* resid) {
    int n = dk.n_data, p = dk.n_par, i, rc;
    double *Q, *R, *Ri, *r, rss = 0.0;

    if (p < 1 || n <= p) return NMS_ERR_SHORT;
    Q = (double*)nms_alloc((size_t)n * (size_t)p, sizeof(double));
    R = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    Ri = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    r = (double*)nms_alloc((size_t)n, sizeof(double));
    rc = qr_design(&dk, Q, R);
    if (rc == NMS_OK) {
        invert_upper(R, Ri, p);
        solve_ls(&dk, Q, Ri, r);
        for (i = 0; i < n; i++) rss += r[i] * r[i];
        {
            /* covar = s^2 Ri Ri' */
            double* S = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
            for (i = 0; i < p; i++) S[i + (size_t)p * i] = rss / (n - p);
            sandwich(Ri, S, p, dk.covar);
            free(S);
        }
        if (resid != NULL) memcpy(resid, r, sizeof(double) * (size_t)n);
    }
    free(Q);
    free(R);
    free(Ri);
    free(r);
    return rc;
}

/* ------------------------------------------- expected periodograms */

typedef struct {
    int n, p, N, L, M;
    int nf;          /* frequencies used */
    int* jf;         /* their indices j on the L grid */
    int* k;          /* grid point of each observed row */
    double fs, norm; /* norm = 2 / (fs n), the periodogram's */
    double* Q;       /* n x p */
    double* Qhat;    /* p spectra of L complex values */
    double* pairs;   /* a(tau), observed pairs at lag tau, tau < N */
    double* cum;     /* cum[k] = observed epochs before grid point k */
    double* Ghat;    /* spectrum of the mask g on the M grid */
    double* Qpair;   /* spectra of q_c + i q_{c+1} on the M grid, c even */
    double* I;       /* periodogram of the residuals at jf (nf) */
    nms_fft *fL, *fM;
    double *wa, *wb, *wc, *wd; /* work, 2 M each */
    int n_eval;
} fit_context;

/* Separates the spectra X (of the real part) and Y (of the imaginary part)
 * from the spectrum Z of x + i y, length m: X_j = (Z_j + conj Z_{m-j})/2. */
static void split_pair(const double* Z, int m, double* X, double* Y) {
    int j;
    for (j = 0; j < m; j++) {
        size_t a = 2 * (size_t)j, b = 2 * (size_t)((m - j) % m);
        double zr = Z[a], zi = Z[a + 1], qr = Z[b], qi = Z[b + 1];
        X[a] = 0.5 * (zr + qr);
        X[a + 1] = 0.5 * (zi - qi);
        if (Y != NULL) {
            Y[a] = 0.5 * (zi + qi);
            Y[a + 1] = -0.5 * (zr - qr);
        }
    }
}

/* out = conj(A1) B1 + i conj(A2) B2 (A2 may be NULL for 0), length m. With
 * Hermitian spectra both products are spectra of real sequences, so one
 * inverse transform returns the two correlations as real and imaginary
 * parts: the inverse of conj(X) Y is sum_k x_k y_{k+tau}. */
static void conj_products(const double* A1, const double* B1, const double* A2, const double* B2,
                          int m, double* out) {
    int j;
    for (j = 0; j < m; j++) {
        size_t a = 2 * (size_t)j;
        double p1r = A1[a] * B1[a] + A1[a + 1] * B1[a + 1];
        double p1i = A1[a] * B1[a + 1] - A1[a + 1] * B1[a];
        double p2r = 0.0, p2i = 0.0;
        if (A2 != NULL) {
            p2r = A2[a] * B2[a] + A2[a + 1] * B2[a + 1];
            p2i = A2[a] * B2[a + 1] - A2[a + 1] * B2[a];
        }
        out[a] = p1r - p2i;
        out[a + 1] = p1i + p2r;
    }
}

/* Expected periodogram (normalised like nms_periodogram) of the residuals
 * under unit-amplitude power-law noise of index kappa, at the frequencies
 * jf, into E; S = Q' C Q (p x p) when S is not NULL. */
static void power_law_expected(fit_context* cx, double kappa, double* E, double* S) {
    int N = cx->N, L = cx->L, M = cx->M, p = cx->p, n = cx->n;
    int i, j, c;
    double v = pow(cx->fs, 0.5 * kappa);
    double* h = (double*)nms_alloc((size_t)N, sizeof(double));
    double* H = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    double* b = (double*)nms_alloc(2 * (size_t)L, sizeof(double));
    double* B = (double*)nms_alloc(2 * (size_t)L, sizeof(double));
    double* U = (double*)nms_alloc((size_t)n * (size_t)p, sizeof(double));
    double* Uhat = (double*)nms_alloc(2 * (size_t)L * (size_t)p, sizeof(double));
    double* Sl = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    double *wa = cx->wa, *wb = cx->wb, *wc = cx->wc;

    cx->n_eval++;
    nms_power_law_coeffs(h, N, kappa);

    /* Diagonal sums of G T T' G. (T T')_{s,s+tau} = Rc_tau(s), the sum of
     * h_k h_{k+tau} over k <= s, grows along the series; its part
     * R0(s)/2 + R0(s+tau)/2 (R0 = Rc_0, the variance) is summed exactly over
     * the observed pairs by correlations, and only the slowly varying rest,
     * minus half the variance of the increment over tau, is placed by the
     * share of observed epochs. That rest is constant for a random walk,
     * which makes the sum exact there as it is without gaps. */
    {
        double* R0 = (double*)nms_alloc((size_t)N + 1, sizeof(double));
        double* FgR = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
        double* FR = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
        double* c12 = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
        const double* G = cx->Ghat;
        double acc = 0.0;
        for (i = 0; i < N; i++) {
            acc += h[i] * h[i];
            R0[i] = acc;
        }
        /* H and the spectrum of cum*h, from one transform. */
        memset(wa, 0, sizeof(double) * 2 * (size_t)M);
        for (i = 0; i < N; i++) {
            wa[2 * (size_t)i] = h[i];
            wa[2 * (size_t)i + 1] = cx->cum[i] * h[i];
        }
        nms_fft_forward(cx->fM, wa, wb);
        split_pair(wb, M, H, wc);
        /* Spectra of g*R0 and R0. */
        memset(wa, 0, sizeof(double) * 2 * (size_t)M);
        for (i = 0; i < N; i++) wa[2 * (size_t)i + 1] = R0[i];
        for (i = 0; i < n; i++) wa[2 * (size_t)cx->k[i]] = R0[cx->k[i]];
        nms_fft_forward(cx->fM, wa, wb);
        split_pair(wb, M, FgR, FR);
        /* R + iZ: R(tau) = sum h_k h_{k+tau}, Z(tau) = sum cum_k h_k h_{k+tau};
         * c1 + i c2: c1 = sum g_s R0(s+tau), c2 = sum g_s R0(s) g_{s+tau};
         * c3 = sum g_s g_{s+tau} R0(s+tau). */
        conj_products(H, H, wc, H, M, wa);
        nms_fft_inverse(cx->fM, wa, wb);
        conj_products(G, FR, FgR, G, M, wa);
        nms_fft_inverse(cx->fM, wa, c12);
        conj_products(G, FgR, NULL, NULL, M, wa);
        nms_fft_inverse(cx->fM, wa, wc);
        memset(b, 0, sizeof(double) * 2 * (size_t)L);
        acc = 0.0; /* W: sum of g_s R0(s) over observed s < N - tau */
        {
            double* W = (double*)nms_alloc((size_t)N + 1, sizeof(double));
            for (i = 0, j = 0; j <= N; j++) {
                W[j] = acc;
                if (j < N && i < n && cx->k[i] == j) {
                    acc += R0[j];
                    i++;
                }
            }
            for (i = 0; i < N; i++) {
                double Rt = wb[2 * (size_t)i] / M, Zt = wb[2 * (size_t)i + 1] / M;
                double c1 = c12[2 * (size_t)i] / M, c2 = c12[2 * (size_t)i + 1] / M;
                double c3 = wc[2 * (size_t)i] / M;
                double starts = cx->cum[N - i];
                double rest = starts > 0.0 ? cx->pairs[i] / starts *
                                                 (Rt * starts - Zt - 0.5 * W[N - i] - 0.5 * c1)
                                           : 0.0;
                double bt = rest + 0.5 * (c2 + c3);
                b[2 * (size_t)i] += bt;
                if (i > 0) b[2 * (size_t)(L - i)] += bt;
            }
            free(W);
        }
        free(R0);
        free(FgR);
        free(FR);
        free(c12);
    }
    nms_fft_forward(cx->fL, b, B);

    /* U = G T T' q for the columns in pairs (q_c + i q_{c+1}, whose
     * spectrum on the M grid does not depend on kappa). */
    for (c = 0; c < p; c += 2) {
        int two = c + 1 < p;
        memcpy(wb, cx->Qpair + (size_t)M * c, sizeof(double) * 2 * (size_t)M);
        for (j = 0; j < M; j++) { /* times conj(H): T' */
            size_t a = 2 * (size_t)j;
            double zr = wb[a], zi = wb[a + 1], hr = H[a], hi = -H[a + 1];
            wb[a] = zr * hr - zi * hi;
            wb[a + 1] = zr * hi + zi * hr;
        }
        nms_fft_inverse(cx->fM, wb, wa);
        for (i = 0; i < 2 * M; i++) wa[i] = i < 2 * N ? wa[i] / M : 0.0;
        nms_fft_forward(cx->fM, wa, wb);
        for (j = 0; j < M; j++) { /* times H: T */
            size_t a = 2 * (size_t)j;
            double zr = wb[a], zi = wb[a + 1], hr = H[a], hi = H[a + 1];
            wb[a] = zr * hr - zi * hi;
            wb[a + 1] = zr * hi + zi * hr;
        }
        nms_fft_inverse(cx->fM, wb, wa);
        memset(wb, 0, sizeof(double) * 2 * (size_t)L);
        for (i = 0; i < n; i++) {
            size_t g = 2 * (size_t)cx->k[i];
            U[i + (size_t)n * c] = wa[g] / M;
            wb[g] = wa[g] / M;
            if (two) {
                U[i + (size_t)n * (c + 1)] = wa[g + 1] / M;
                wb[g + 1] = wa[g + 1] / M;
            }
        }
        nms_fft_forward(cx->fL, wb, wc);
        split_pair(wc, L, Uhat + 2 * (size_t)L * c, two ? Uhat + 2 * (size_t)L * (c + 1) : NULL);
    }
    for (c = 0; c < p; c++)
        for (j = 0; j <= c; j++) {
            double s = 0.0;
            for (i = 0; i < n; i++) s += cx->Q[i + (size_t)n * c] * U[i + (size_t)n * j];
            Sl[c + (size_t)p * j] = s;
            Sl[j + (size_t)p * c] = s;
        }

    for (i = 0; i < cx->nf; i++) {
        size_t a = 2 * (size_t)cx->jf[i];
        double e = B[a], quad = 0.0;
        int k, l;
        for (k = 0; k < p; k++) {
            const double* q = cx->Qhat + 2 * (size_t)L * k;
            const double* u = Uhat + 2 * (size_t)L * k;
            e -= 2.0 * (q[a] * u[a] + q[a + 1] * u[a + 1]);
            for (l = 0; l < p; l++) {
                const double* ql = cx->Qhat + 2 * (size_t)L * l;
                quad += Sl[k + (size_t)p * l] * (q[a] * ql[a] + q[a + 1] * ql[a + 1]);
            }
        }
        E[i] = e + quad > 0.0 ? cx->norm * v * (e + quad) : 0.0;
    }
    if (S != NULL)
        for (i = 0; i < p * p; i++) S[i] = v * Sl[i];
    free(h);
    free(H);
    free(b);
    free(B);
    free(U);
    free(Uhat);
    free(Sl);
}

/* Plain model: the spectrum of unit-amplitude power-law noise. */
static void power_law_plain(const fit_context* cx, double kappa, double* E) {
    int i;
    for (i = 0; i < cx->nf; i++) {
        double f = (double)cx->jf[i] / cx->L;
        E[i] = 2.0 * pow(cx->fs, 0.5 * kappa) * pow(2.0 * sin(3.14159265358979323846 * f), kappa) /
               cx->fs;
    }
}

/* ------------------------------------------------ the index search */

typedef struct {
    fit_context* cx;
    int n_comp;
    double* unit;      /* n_comp x nf */
    int est[MAX_COMP]; /* components whose kappa is searched */
    int n_est;
    double sigma[MAX_COMP];
    double tol;
} search_state;

static double kappa_cost(const double* x, void* ctx) {
    search_state* st = (search_state*)ctx;
    double penalty = 0.0;
    int i;
    for (i = 0; i < st->n_est; i++) {
        const double k = nms_kappa_in_range(x[i], &penalty);
        power_law_expected(st->cx, k, st->unit + (size_t)st->est[i] * st->cx->nf, NULL);
    }
    return -nms_ratio_search(st->cx->I, st->unit, st->cx->nf, st->n_comp, st->tol, st->sigma) +
           penalty;
}

/* Brent's minimisation of fn in [a, b] from x (parabolic steps with golden
 * section fall-back) to an absolute tolerance tol; returns the minimiser.
 * Used for a single searched index, where it needs about half the
 * evaluations of a one-dimensional simplex. */
static double brent_min(nms_objective fn, void* ctx, double a, double b, double x, double tol,
                        int max_eval) {
    const double cgold = 0.3819660112501051;
    double v = x, w = x, fx = fn(&x, ctx), fv = fx, fw = fx, d = 0.0, e = 0.0;
    int it;
    for (it = 1; it < max_eval; it++) {
        double xm = 0.5 * (a + b), u, fu;
        if (fabs(x - xm) <= 2.0 * tol - 0.5 * (b - a)) break;
        if (fabs(e) > tol) {
            double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), pp, etemp;
            pp = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) pp = -pp;
            q = fabs(q);
            etemp = e;
            e = d;
            if (fabs(pp) >= fabs(0.5 * q * etemp) || pp <= q * (a - x) || pp >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = cgold * e;
            } else {
                d = pp / q;
                u = x + d;
                if (u - a < 2.0 * tol || b - u < 2.0 * tol) d = xm - x >= 0.0 ? tol : -tol;
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = cgold * e;
        }
        u = fabs(d) >= tol ? x + d : x + (d >= 0.0 ? tol : -tol);
        fu = fn(&u, ctx);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}

/* Inverts the symmetric matrix a (m x m) in place by Gauss-Jordan with
 * partial pivoting on the augmented rows [a | I]; returns 0 when singular. */
static int invert_sym(double* a, int m) {
    int i, j, k, w2 = 2 * m;
    double* w = (double*)nms_alloc((size_t)m * (size_t)w2, sizeof(double));
    for (i = 0; i < m; i++) {
        for (j = 0; j < m; j++) w[(size_t)w2 * i + j] = a[i + (size_t)m * j];
        w[(size_t)w2 * i + m + i] = 1.0;
    }
    for (k = 0; k < m; k++) {
        int piv = k;
        double d;
        for (i = k + 1; i < m; i++)
            if (fabs(w[(size_t)w2 * i + k]) > fabs(w[(size_t)w2 * piv + k])) piv = i;
        if (!(fabs(w[(size_t)w2 * piv + k]) > 1e-300)) {
            free(w);
            return 0;
        }
        if (piv != k)
            for (j = 0; j < w2; j++) {
                double t = w[(size_t)w2 * k + j];
                w[(size_t)w2 * k + j] = w[(size_t)w2 * piv + j];
                w[(size_t)w2 * piv + j] = t;
            }
        d = w[(size_t)w2 * k + k];
        for (j = 0; j < w2; j++) w[(size_t)w2 * k + j] /= d;
        for (i = 0; i < m; i++) {
            double fct = w[(size_t)w2 * i + k];
            if (i == k || fct == 0.0) continue;
            for (j = 0; j < w2; j++) w[(size_t)w2 * i + j] -= fct * w[(size_t)w2 * k + j];
        }
    }
    for (i = 0; i < m; i++)
        for (j = 0; j < m; j++) a[i + (size_t)m * j] = w[(size_t)w2 * i + m + j];
    free(w);
    return 1;
}

/* Everything that does not depend on the noise parameters: the grid, the
 * least-squares fit (R, its inverse Ri, the residuals), the spectra of the
 * mask and of the columns of Q, the residual periodogram I and the white
 * expected periodogram Ew (allocated) at the frequencies used: all
 * j = 1 .. (L-1)/2 when keep_all, else those where the fit leaves power. */
static int setup_context(fit_context* out, const double* t, double dt, double fs,
                         const data_kernel* dk, double* R, double* Ri, double* resid, double** Ew,
                         int keep_all) {
    int n = dk->n_data, p = dk->n_par, N, L, M, i, j, c, rc;
    double *z, *Z, emax;
    fit_context cx;

    memset(&cx, 0, sizeof cx);
    cx.k = (int*)nms_alloc((size_t)n, sizeof(int));
    N = nms_grid(t, n, dt, cx.k);
    if (N < 0) {
        free(cx.k);
        return NMS_ERR_GRID;
    }
    L = nms_fft_good_size(N);
    M = nms_fft_good_size(2 * N);
    cx.n = n;
    cx.p = p;
    cx.N = N;
    cx.L = L;
    cx.M = M;
    cx.fs = fs;
    cx.norm = 2.0 / (fs * n);
    cx.Q = (double*)nms_alloc((size_t)n * (size_t)p, sizeof(double));
    rc = qr_design(dk, cx.Q, R);
    if (rc != NMS_OK) {
        free(cx.k);
        free(cx.Q);
        return rc;
    }
    invert_upper(R, Ri, p);
    solve_ls(dk, cx.Q, Ri, resid);

    cx.fL = nms_fft_new(L);
    cx.fM = nms_fft_new(M);
    cx.wa = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    cx.wb = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    cx.wc = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    z = (double*)nms_alloc(2 * (size_t)L, sizeof(double));
    Z = (double*)nms_alloc(2 * (size_t)L, sizeof(double));

    /* Observed pairs by lag and the cumulative count of epochs. */
    cx.cum = (double*)nms_alloc((size_t)N + 1, sizeof(double));
    for (i = 0, j = 0; j <= N; j++) {
        while (i < n && cx.k[i] < j) i++;
        cx.cum[j] = i;
    }
    memset(cx.wa, 0, sizeof(double) * 2 * (size_t)M);
    for (i = 0; i < n; i++) cx.wa[2 * (size_t)cx.k[i]] = 1.0;
    nms_fft_forward(cx.fM, cx.wa, cx.wb);
    cx.Ghat = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    memcpy(cx.Ghat, cx.wb, sizeof(double) * 2 * (size_t)M);
    for (j = 0; j < M; j++) {
        size_t a = 2 * (size_t)j;
        cx.wb[a] = cx.wb[a] * cx.wb[a] + cx.wb[a + 1] * cx.wb[a + 1];
        cx.wb[a + 1] = 0.0;
    }
    nms_fft_inverse(cx.fM, cx.wb, cx.wa);
    cx.pairs = (double*)nms_alloc((size_t)N, sizeof(double));
    for (i = 0; i < N; i++) cx.pairs[i] = floor(cx.wa[2 * (size_t)i] / M + 0.5);

    /* Spectra of the columns of Q on the M grid and on the padded
     * periodogram grid, two at a time. */
    cx.Qpair = (double*)nms_alloc((size_t)M * (size_t)(p + 1), sizeof(double));
    for (c = 0; c < p; c += 2) {
        memset(cx.wa, 0, sizeof(double) * 2 * (size_t)M);
        for (i = 0; i < n; i++) {
            cx.wa[2 * (size_t)cx.k[i]] = cx.Q[i + (size_t)n * c];
            if (c + 1 < p) cx.wa[2 * (size_t)cx.k[i] + 1] = cx.Q[i + (size_t)n * (c + 1)];
        }
        nms_fft_forward(cx.fM, cx.wa, cx.Qpair + (size_t)M * c);
    }
    cx.Qhat = (double*)nms_alloc(2 * (size_t)L * (size_t)p, sizeof(double));
    for (c = 0; c < p; c += 2) {
        int two = c + 1 < p;
        memset(z, 0, sizeof(double) * 2 * (size_t)L);
        for (i = 0; i < n; i++) {
            z[2 * (size_t)cx.k[i]] = cx.Q[i + (size_t)n * c];
            if (two) z[2 * (size_t)cx.k[i] + 1] = cx.Q[i + (size_t)n * (c + 1)];
        }
        nms_fft_forward(cx.fL, z, Z);
        split_pair(Z, L, cx.Qhat + 2 * (size_t)L * c,
                   two ? cx.Qhat + 2 * (size_t)L * (c + 1) : NULL);
    }

    /* White noise: E = e'(G - Q Q')e = n - sum |Qhat_k|^2. Frequencies
     * where the fit leaves less than 1 % of the power (next to the fitted
     * periods and the lowest ones) carry almost no information, and there
     * the small expectation is least accurate: they are left out. */
    memset(z, 0, sizeof(double) * 2 * (size_t)L);
    for (i = 0; i < n; i++) z[2 * (size_t)cx.k[i]] = resid[i];
    {
        int jmax = (L - 1) / 2;
        double* X = Z;
        double* ew = (double*)nms_alloc((size_t)jmax + 1, sizeof(double));
        nms_fft_forward(cx.fL, z, X);
        emax = 0.0;
        for (j = 1; j <= jmax; j++) {
            size_t a = 2 * (size_t)j;
            double e = n;
            for (c = 0; c < p; c++) {
                const double* q = cx.Qhat + 2 * (size_t)L * c;
                e -= q[a] * q[a] + q[a + 1] * q[a + 1];
            }
            ew[j] = e;
            if (e > emax) emax = e;
        }
        cx.jf = (int*)nms_alloc((size_t)jmax, sizeof(int));
        cx.I = (double*)nms_alloc((size_t)jmax, sizeof(double));
        *Ew = (double*)nms_alloc((size_t)jmax, sizeof(double));
        for (j = 1; j <= jmax; j++)
            if (keep_all || ew[j] > 1e-2 * emax) {
                size_t a = 2 * (size_t)j;
                cx.jf[cx.nf] = j;
                cx.I[cx.nf] = cx.norm * (X[a] * X[a] + X[a + 1] * X[a + 1]);
                (*Ew)[cx.nf] = cx.norm * ew[j];
                cx.nf++;
            }
        free(ew);
    }

    free(z);
    free(Z);
    *out = cx;
    return NMS_OK;
}

static void free_context(fit_context* cx) {
    free(cx->k);
    free(cx->Q);
    free(cx->Qhat);
    free(cx->pairs);
    free(cx->cum);
    free(cx->Ghat);
    free(cx->Qpair);
    free(cx->I);
    free(cx->jf);
    free(cx->wa);
    free(cx->wb);
    free(cx->wc);
    nms_fft_free(cx->fL);
    nms_fft_free(cx->fM);
}

/* ------------------------------------------------------ the whole fit */

int nms_noise_fit(const double* t, double dt, double fs, data_kernel dk, noise_model* nm,
                  int n_models, int method, nms_fit_info* info) {
    int n = dk.n_data, p = dk.n_par, N, L, i, c, rc;
    int comp[MAX_COMP], n_comp = 1, white = -1;
    int n_noise_par = 0;
    fit_context cx;
    double *R, *Ri, *resid, *Ew, *unit, *Stot, *Sc[MAX_COMP];
    double sigma[MAX_COMP], kappa[MAX_COMP];
    double loglik;
    search_state st;

    /* The noise records: one white, then up to three power laws. */
    for (c = 0; c < n_models; c++) {
        if (nm[c].model == 'W' && nm[c].n_pvec == 0) {
            if (white >= 0) return NMS_ERR_MODEL;
            white = c;
        } else if (nm[c].model == 'P' && nm[c].n_pvec >= 1) {
            if (n_comp >= MAX_COMP) return NMS_ERR_MODEL;
            comp[n_comp++] = c;
        } else {
            return NMS_ERR_MODEL;
        }
    }
    if (white < 0) return NMS_ERR_MODEL;
    comp[0] = white;
    for (c = 1; c < n_comp; c++) {
        int inside = nm[comp[c]].pvec[0] >= NMS_KAPPA_LO && nm[comp[c]].pvec[0] <= NMS_KAPPA_HI;
        if (nm[comp[c]].pvec_flag[0] == NMS_PARAM_ESTIMATED)
            n_noise_par++;
        else if (!inside) /* a fixed index the search range does not hold */
            return NMS_ERR_MODEL;
    }
    n_noise_par += n_comp;
    if (p < 1 || n < p + n_noise_par + 2) return NMS_ERR_SHORT;

    R = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    Ri = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    resid = (double*)nms_alloc((size_t)n, sizeof(double));
    rc = setup_context(&cx, t, dt, fs, &dk, R, Ri, resid, &Ew, 0);
    if (rc != NMS_OK) {
        free(R);
        free(Ri);
        free(resid);
        return rc;
    }
    N = cx.N;
    L = cx.L;

    unit = (double*)nms_alloc((size_t)n_comp * (size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
    for (c = 0; c < n_comp; c++) {
        /* An estimated index starts from its record's value when that lies
         * in the search range, else from flicker noise. */
        kappa[c] = c == 0 ? 0.0 : nm[comp[c]].pvec[0];
        if (c > 0 && !(kappa[c] >= NMS_KAPPA_LO && kappa[c] <= NMS_KAPPA_HI)) kappa[c] = -1.0;
        Sc[c] = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    }
    for (i = 0; i < p; i++) Sc[0][i + (size_t)p * i] = 1.0;

    st.cx = &cx;
    st.n_comp = n_comp;
    st.unit = unit;
    st.n_est = 0;
    st.tol = 1e-3;

    if (method == NMS_WHITTLE) {
        /* The library's own route: periodogram to psd_wrapper, which picks
         * the inner or the outer simplex search. */
        time_series ts;
        options op;
        double* f = (double*)nms_alloc((size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
        memset(&ts, 0, sizeof ts);
        memset(&op, 0, sizeof op);
        ts.n_data = n;
        ts.t = (double*)t;
        ts.fs = fs;
        ts.n_psd = cx.nf;
        ts.f = f;
        ts.P = cx.I;
        for (i = 0; i < cx.nf; i++) f[i] = cx.jf[i] * fs / L;
        psd_wrapper(nm, n_models, ts, dk, op, cx.I, f, cx.nf);
        for (c = 1; c < n_comp; c++) kappa[c] = nm[comp[c]].pvec[0];
        for (c = 0; c < n_comp; c++) sigma[c] = nm[comp[c]].sigma[0];
        free(f);
    } else {
        double x[MAX_COMP], step[MAX_COMP];
        memcpy(unit, Ew, sizeof(double) * (size_t)cx.nf);
        for (c = 1; c < n_comp; c++) {
            if (nm[comp[c]].pvec_flag[0] == NMS_PARAM_ESTIMATED) {
                st.est[st.n_est] = c;
                x[st.n_est] = kappa[c];
                step[st.n_est] = 0.4;
                st.n_est++;
            } else {
                power_law_expected(&cx, kappa[c], unit + (size_t)c * cx.nf, Sc[c]);
            }
        }
        /* An index to 0.005 is far inside its uncertainty (0.05 or more
         * even for 20 years of data). */
        if (st.n_est == 1) {
            /* A coarse scan first, so that a second, lesser maximum of a
             * short series cannot hold the search; then Brent between the
             * neighbours of the best scan point. */
            static const double scan[6] = {-2.6, -2.0, -1.4, -0.8, -0.2, 0.5};
            double best = 0.0, lo, hi;
            int b = 0;
            for (i = 0; i < 6; i++) {
                double v = kappa_cost(&scan[i], &st);
                if (i == 0 || v < best) {
                    best = v;
                    b = i;
                }
            }
            lo = b > 0 ? scan[b - 1] : NMS_KAPPA_LO;
            hi = b < 5 ? scan[b + 1] : NMS_KAPPA_HI;
            x[0] = brent_min(kappa_cost, &st, lo, hi, scan[b], 5e-3, 60);
        } else
            nms_simplex_min(kappa_cost, &st, x, step, st.n_est, 5e-3, 120);
        for (i = 0; i < st.n_est; i++) {
            double k =
                x[i] < NMS_KAPPA_LO ? NMS_KAPPA_LO : (x[i] > NMS_KAPPA_HI ? NMS_KAPPA_HI : x[i]);
            kappa[st.est[i]] = k;
        }
    }

    /* Final unit spectra and component covariances at the estimate. */
    memcpy(unit, Ew, sizeof(double) * (size_t)cx.nf);
    if (method == NMS_WHITTLE)
        for (i = 0; i < cx.nf; i++) unit[i] = 2.0 / fs;
    {
        double* tmp = (double*)nms_alloc((size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
        for (c = 1; c < n_comp; c++) {
            if (method == NMS_WHITTLE) {
                power_law_expected(&cx, kappa[c], tmp, Sc[c]);
                power_law_plain(&cx, kappa[c], unit + (size_t)c * cx.nf);
            } else if (nm[comp[c]].pvec_flag[0] == NMS_PARAM_ESTIMATED) {
                power_law_expected(&cx, kappa[c], unit + (size_t)c * cx.nf, Sc[c]);
            }
        }
        free(tmp);
        if (method != NMS_WHITTLE) /* amplitudes at the final indices */
            nms_ratio_search(cx.I, unit, cx.nf, n_comp, st.tol, sigma);
    }

    /* Log-likelihood, and the Fisher information of (sigma_c, kappa_c). */
    {
        int m, q;
        int est_list[MAX_COMP], n_est = 0;
        double* F = (double*)nms_alloc(4 * (size_t)MAX_COMP * (size_t)MAX_COMP, sizeof(double));
        double* dE =
            (double*)nms_alloc((size_t)MAX_COMP * (size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
        double gvec[2 * MAX_COMP];
        double scale = (double)n / L;
        for (c = 1; c < n_comp; c++)
            if (nm[comp[c]].pvec_flag[0] == NMS_PARAM_ESTIMATED) est_list[n_est++] = c;
        m = n_comp + n_est;
        for (q = 0; q < n_est; q++) {
            /* d(unit)/d(kappa) by a central difference. */
            double h = 0.01, *up = dE + (size_t)q * cx.nf;
            double* lo = (double*)nms_alloc((size_t)cx.nf, sizeof(double));
            c = est_list[q];
            if (method == NMS_WHITTLE) {
                power_law_plain(&cx, kappa[c] + h, up);
                power_law_plain(&cx, kappa[c] - h, lo);
                for (i = 0; i < cx.nf; i++) up[i] = (up[i] - lo[i]) / (2 * h);
            } else {
                /* One-sided: one more expected periodogram. */
                h = kappa[c] + h <= NMS_KAPPA_HI ? h : -h;
                power_law_expected(&cx, kappa[c] + h, up, NULL);
                for (i = 0; i < cx.nf; i++) up[i] = (up[i] - unit[(size_t)c * cx.nf + i]) / h;
            }
            free(lo);
        }
        loglik = 0.0;
        for (i = 0; i < cx.nf; i++) {
            double e = 0.0;
            for (c = 0; c < n_comp; c++) e += sigma[c] * sigma[c] * unit[(size_t)c * cx.nf + i];
            if (!(e > 1e-300)) e = 1e-300;
            loglik -= log(e * fs / 2.0) + cx.I[i] / e;
            /* In the variances, so that an amplitude at zero keeps the
             * information matrix regular. */
            for (c = 0; c < n_comp; c++) gvec[c] = unit[(size_t)c * cx.nf + i] / e;
            for (q = 0; q < n_est; q++)
                gvec[n_comp + q] =
                    sigma[est_list[q]] * sigma[est_list[q]] * dE[(size_t)q * cx.nf + i] / e;
            for (c = 0; c < m; c++)
                for (q = 0; q < m; q++) F[c + (size_t)m * q] += scale * gvec[c] * gvec[q];
        }
        loglik = scale * loglik - 0.5 * n * log(2.0 * 3.14159265358979323846);
        if (!invert_sym(F, m))
            for (c = 0; c < m * m; c++) F[c] = NAN;
        for (c = 0; c < n_comp; c++) {
            /* sd(sigma) = sd(sigma^2) / (2 sigma); at sigma = 0 the square
             * root of sd(sigma^2), the amplitude that one sd allows. */
            double var = F[c + (size_t)m * c];
            double sd2 = var >= 0.0 ? sqrt(var) : NAN;
            nm[comp[c]].sigma[0] = sigma[c];
            nm[comp[c]].dsigma[0] = sigma[c] > 0.0 && sd2 / (2.0 * sigma[c]) < sqrt(sd2)
                                        ? sd2 / (2.0 * sigma[c])
                                        : sqrt(sd2);
            if (c > 0) {
                nm[comp[c]].pvec[0] = kappa[c];
                nm[comp[c]].pvec_sigma[0] = 0.0;
            }
        }
        for (q = 0; q < n_est; q++) {
            /* A standard deviation wider than the whole search range means
             * the index is not resolved (an estimate on the range's edge,
             * or a component that vanished): NaN rather than a number. */
            double var = F[(n_comp + q) + (size_t)m * (n_comp + q)];
            double sd = var >= 0.0 ? sqrt(var) : NAN;
            nm[comp[est_list[q]]].pvec_sigma[0] = sd <= NMS_KAPPA_HI - NMS_KAPPA_LO ? sd : NAN;
        }
        free(F);
        free(dE);
    }

    /* Covariance of the least-squares estimates under the noise model. */
    Stot = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    for (c = 0; c < n_comp; c++)
        for (i = 0; i < p * p; i++) Stot[i] += sigma[c] * sigma[c] * Sc[c][i];
    sandwich(Ri, Stot, p, dk.covar);
    dk.MLE[0] = loglik;
    if (info != NULL) {
        info->loglik = loglik;
        info->n_grid = N;
        info->n_fft = L;
        info->n_freq = cx.nf;
        info->n_eval = cx.n_eval;
    }

    for (c = 0; c < n_comp; c++) free(Sc[c]);
    free(Stot);
    free(unit);
    free(Ew);
    free(resid);
    free(R);
    free(Ri);
    free_context(&cx);
    return NMS_OK;
}

int nms_expected_periodogram(const double* t, double dt, double fs, data_kernel dk,
                             const noise_model* nm, int n_models, double** f, double** E) {
    int n = dk.n_data, p = dk.n_par, m, i, rc;
    double *R, *Ri, *resid, *Ew, *tmp;
    fit_context cx;

    *f = NULL;
    *E = NULL;
    if (p < 1 || n <= p) return -NMS_ERR_SHORT;
    for (m = 0; m < n_models; m++)
        if (!(nm[m].model == 'W' || (nm[m].model == 'P' && nm[m].n_pvec >= 1)))
            return -NMS_ERR_MODEL;
    R = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    Ri = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    resid = (double*)nms_alloc((size_t)n, sizeof(double));
    /* The residuals of the fit of dk.d are computed and not used: the
     * expectation depends on the design and the epochs only. */
    rc = setup_context(&cx, t, dt, fs, &dk, R, Ri, resid, &Ew, 1);
    free(R);
    free(Ri);
    free(resid);
    if (rc != NMS_OK) return -rc;
    *f = (double*)nms_alloc((size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
    *E = (double*)nms_alloc((size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
    tmp = (double*)nms_alloc((size_t)(cx.nf > 0 ? cx.nf : 1), sizeof(double));
    for (i = 0; i < cx.nf; i++) (*f)[i] = cx.jf[i] * fs / cx.L;
    for (m = 0; m < n_models; m++) {
        double s2 = nm[m].sigma[0] * nm[m].sigma[0];
        if (nm[m].model == 'W')
            memcpy(tmp, Ew, sizeof(double) * (size_t)cx.nf);
        else
            power_law_expected(&cx, nm[m].pvec[0], tmp, NULL);
        for (i = 0; i < cx.nf; i++) (*E)[i] += s2 * tmp[i];
    }
    rc = cx.nf;
    free(tmp);
    free(Ew);
    free_context(&cx);
    return rc;
}
