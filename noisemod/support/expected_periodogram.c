/*
 * expected_periodogram.c: the expected periodogram of the least-squares
 * residuals under white and power-law noise.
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
 *
 * Two real sequences share one complex transform (one in the real part,
 * one in the imaginary part, separated by symmetry afterwards), which
 * halves the transforms of real data.
 */
#include "expected_periodogram.h"

#include <math.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void nms_spectral_layout(nms_layout* fixed, nms_layout* eval, nms_spectral* sp, nms_workspace* ws,
                         int n, int p, int N, int L, int M) {
    size_t L2 = 2 * (size_t)L, M2 = 2 * (size_t)M, pairs = (size_t)(p + 1) / 2;
    size_t jmax = (size_t)(L - 1) / 2, T = (size_t)nms_workspace_threads(ws);
    memset(sp, 0, sizeof *sp);
    sp->ws = ws;
    sp->n = n;
    sp->p = p;
    sp->N = N;
    sp->L = L;
    sp->M = M;
    nms_layout_add(fixed, &sp->jf, jmax, sizeof(int));
    nms_layout_add(fixed, &sp->I, jmax, sizeof(double));
    nms_layout_add(fixed, &sp->Ew, jmax, sizeof(double));
    nms_layout_add(fixed, &sp->Qhat, L2 * (size_t)p, sizeof(double));
    nms_layout_add(fixed, &sp->Qpair, M2 * pairs, sizeof(double));
    nms_layout_add(fixed, &sp->pairs, (size_t)N, sizeof(double));
    nms_layout_add(fixed, &sp->cum, (size_t)N + 1, sizeof(double));
    nms_layout_add(fixed, &sp->Ghat, M2, sizeof(double));
    nms_layout_add(eval, &sp->h, (size_t)N, sizeof(double));
    nms_layout_add(eval, &sp->R0, (size_t)N, sizeof(double));
    nms_layout_add(eval, &sp->Wobs, (size_t)N + 1, sizeof(double));
    nms_layout_add(eval, &sp->H, M2, sizeof(double));
    nms_layout_add(eval, &sp->Hcum, M2, sizeof(double));
    nms_layout_add(eval, &sp->FgR, M2, sizeof(double));
    nms_layout_add(eval, &sp->FR, M2, sizeof(double));
    nms_layout_add(eval, &sp->lag_RZ, M2, sizeof(double));
    nms_layout_add(eval, &sp->lag_c12, M2, sizeof(double));
    nms_layout_add(eval, &sp->lag_c3, M2, sizeof(double));
    nms_layout_add(eval, &sp->b, L2, sizeof(double));
    nms_layout_add(eval, &sp->B, L2, sizeof(double));
    nms_layout_add(eval, &sp->U, (size_t)n * (size_t)p, sizeof(double));
    nms_layout_add(eval, &sp->Uhat, L2 * (size_t)p, sizeof(double));
    nms_layout_add(eval, &sp->Sl, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(eval, &sp->q_at, 2 * (size_t)p, sizeof(double));
    nms_layout_add(eval, &sp->pair_in, M2, sizeof(double));
    nms_layout_add(eval, &sp->pair_spec, M2, sizeof(double));
    nms_layout_add(eval, &sp->prod, M2, sizeof(double));
    nms_layout_add(eval, &sp->tq_spec, M2 * T, sizeof(double));
    nms_layout_add(eval, &sp->tq, M2 * T, sizeof(double));
    nms_layout_add(eval, &sp->u_grid, L2 * T, sizeof(double));
    nms_layout_add(eval, &sp->u_spec, L2 * T, sizeof(double));
}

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

void nms_times_spectrum(const double* X, const double* H, int conjugate, int m, double* out) {
    int j;
#ifdef __SSE2__
    /* (zr, zi) (hr, hi) as zr hr + (-zi) hi, zr hi + zi hr: each product
     * and sum rounded as in the scalar form below (a product by -1 is
     * exact). */
    const __m128d flip = conjugate ? _mm_set_pd(-1.0, 1.0) : _mm_set_pd(1.0, -1.0);
    for (j = 0; j < m; j++) {
        const __m128d z = _mm_loadu_pd(X + 2 * (size_t)j), h = _mm_loadu_pd(H + 2 * (size_t)j);
        const __m128d hr = _mm_unpacklo_pd(h, h), hi = _mm_unpackhi_pd(h, h);
        const __m128d zs = _mm_shuffle_pd(z, z, 1); /* (zi, zr) */
        _mm_storeu_pd(out + 2 * (size_t)j,
                      _mm_add_pd(_mm_mul_pd(z, hr), _mm_mul_pd(_mm_mul_pd(zs, hi), flip)));
    }
#else
    double sign = conjugate ? -1.0 : 1.0;
    for (j = 0; j < m; j++) {
        size_t a = 2 * (size_t)j;
        double zr = X[a], zi = X[a + 1], hr = H[a], hi = sign * H[a + 1];
        out[a] = zr * hr - zi * hi;
        out[a + 1] = zr * hi + zi * hr;
    }
#endif
}

void nms_spectral_setup(nms_spectral* sp, const int* k, const double* Q, const double* resid,
                        double fs, int keep_all) {
    int n = sp->n, p = sp->p, N = sp->N, L = sp->L, M = sp->M, i, j, c;
    int jmax = (L - 1) / 2;
    double emax = 0.0;

    sp->k = k;
    sp->Q = Q;
    sp->fs = fs;
    sp->norm = 2.0 / (fs * n);
    sp->n_eval = 0;
    sp->nf = 0;

    /* Observed pairs by lag (the autocorrelation of the mask) and the
     * cumulative count of epochs. */
    for (i = 0, j = 0; j <= N; j++) {
        while (i < n && k[i] < j) i++;
        sp->cum[j] = i;
    }
    memset(sp->pair_in, 0, sizeof(double) * 2 * (size_t)M);
    for (i = 0; i < n; i++) sp->pair_in[2 * (size_t)k[i]] = 1.0;
    nms_fft_forward(sp->fM, sp->pair_in, sp->Ghat);
    for (j = 0; j < M; j++) {
        size_t a = 2 * (size_t)j;
        sp->prod[a] = sp->Ghat[a] * sp->Ghat[a] + sp->Ghat[a + 1] * sp->Ghat[a + 1];
        sp->prod[a + 1] = 0.0;
    }
    nms_fft_inverse(sp->fM, sp->prod, sp->pair_spec);
    for (i = 0; i < N; i++) sp->pairs[i] = floor(sp->pair_spec[2 * (size_t)i] / M + 0.5);

    /* Spectra of the columns of Q on the M grid and on the padded
     * periodogram grid, two at a time. */
    for (c = 0; c < p; c += 2) {
        int two = c + 1 < p;
        memset(sp->pair_in, 0, sizeof(double) * 2 * (size_t)M);
        for (i = 0; i < n; i++) {
            sp->pair_in[2 * (size_t)k[i]] = Q[i + (size_t)n * c];
            if (two) sp->pair_in[2 * (size_t)k[i] + 1] = Q[i + (size_t)n * (c + 1)];
        }
        nms_fft_forward(sp->fM, sp->pair_in, sp->Qpair + (size_t)M * c);
        memset(sp->u_grid, 0, sizeof(double) * 2 * (size_t)L);
        for (i = 0; i < n; i++) {
            sp->u_grid[2 * (size_t)k[i]] = Q[i + (size_t)n * c];
            if (two) sp->u_grid[2 * (size_t)k[i] + 1] = Q[i + (size_t)n * (c + 1)];
        }
        nms_fft_forward(sp->fL, sp->u_grid, sp->u_spec);
        split_pair(sp->u_spec, L, sp->Qhat + 2 * (size_t)L * c,
                   two ? sp->Qhat + 2 * (size_t)L * (c + 1) : NULL);
    }

    /* White noise: E = e'(G - Q Q')e = n - sum |Qhat_k|^2; the residual
     * periodogram from the same grid. */
    memset(sp->u_grid, 0, sizeof(double) * 2 * (size_t)L);
    for (i = 0; i < n; i++) sp->u_grid[2 * (size_t)k[i]] = resid[i];
    nms_fft_forward(sp->fL, sp->u_grid, sp->u_spec);
    for (j = 1; j <= jmax; j++) {
        size_t a = 2 * (size_t)j;
        double e = n;
        for (c = 0; c < p; c++) {
            const double* q = sp->Qhat + 2 * (size_t)L * c;
            e -= q[a] * q[a] + q[a + 1] * q[a + 1];
        }
        sp->Ew[j - 1] = e; /* by j for now, compacted below */
        if (e > emax) emax = e;
    }
    for (j = 1; j <= jmax; j++) {
        double e = sp->Ew[j - 1];
        if (keep_all || e > NMS_MIN_POWER_SHARE * emax) {
            size_t a = 2 * (size_t)j;
            const double* X = sp->u_spec;
            sp->jf[sp->nf] = j;
            sp->I[sp->nf] = sp->norm * (X[a] * X[a] + X[a + 1] * X[a + 1]);
            sp->Ew[sp->nf] = sp->norm * e; /* nf <= j - 1: not yet read */
            sp->nf++;
        }
    }
}

/* The variances R0 (cumulative sums of h^2) and the spectra H of h and
 * Hcum of cum * h, from one transform; sp->h holds the coefficients. */
static void coefficient_spectra(nms_spectral* sp) {
    int N = sp->N, M = sp->M, i;
    double acc = 0.0;
    for (i = 0; i < N; i++) {
        acc += sp->h[i] * sp->h[i];
        sp->R0[i] = acc;
    }
    memset(sp->pair_in, 0, sizeof(double) * 2 * (size_t)M);
    for (i = 0; i < N; i++) {
        sp->pair_in[2 * (size_t)i] = sp->h[i];
        sp->pair_in[2 * (size_t)i + 1] = sp->cum[i] * sp->h[i];
    }
    nms_fft_forward(sp->fM, sp->pair_in, sp->pair_spec);
    split_pair(sp->pair_spec, M, sp->H, sp->Hcum);
}

/* Diagonal sums b(tau) of G T T' G into sp->b (wrapped on the L grid) and
 * its spectrum into sp->B. (T T')_{s,s+tau} = Rc_tau(s), the sum of
 * h_k h_{k+tau} over k <= s, grows along the series; its part
 * R0(s)/2 + R0(s+tau)/2 (R0 = Rc_0, the variance) is summed exactly over
 * the observed pairs by correlations, and only the slowly varying rest,
 * minus half the variance of the increment over tau, is placed by the
 * share of observed epochs. That rest is constant for a random walk, which
 * makes the sum exact there as it is without gaps. Needs
 * coefficient_spectra first. */
static void lag_sums(nms_spectral* sp) {
    int N = sp->N, L = sp->L, M = sp->M, n = sp->n, i, j;
    const int* k = sp->k;
    double acc = 0.0;

    /* Spectra of g*R0 and R0. */
    memset(sp->pair_in, 0, sizeof(double) * 2 * (size_t)M);
    for (i = 0; i < N; i++) sp->pair_in[2 * (size_t)i + 1] = sp->R0[i];
    for (i = 0; i < n; i++) sp->pair_in[2 * (size_t)k[i]] = sp->R0[k[i]];
    nms_fft_forward(sp->fM, sp->pair_in, sp->pair_spec);
    split_pair(sp->pair_spec, M, sp->FgR, sp->FR);
    /* R + iZ: R(tau) = sum h_k h_{k+tau}, Z(tau) = sum cum_k h_k h_{k+tau};
     * c1 + i c2: c1 = sum g_s R0(s+tau), c2 = sum g_s R0(s) g_{s+tau};
     * c3 = sum g_s g_{s+tau} R0(s+tau). */
    conj_products(sp->H, sp->H, sp->Hcum, sp->H, M, sp->prod);
    nms_fft_inverse(sp->fM, sp->prod, sp->lag_RZ);
    conj_products(sp->Ghat, sp->FR, sp->FgR, sp->Ghat, M, sp->prod);
    nms_fft_inverse(sp->fM, sp->prod, sp->lag_c12);
    conj_products(sp->Ghat, sp->FgR, NULL, NULL, M, sp->prod);
    nms_fft_inverse(sp->fM, sp->prod, sp->lag_c3);
    /* Wobs[j]: sum of R0 over the observed points before grid point j. */
    acc = 0.0;
    for (i = 0, j = 0; j <= N; j++) {
        sp->Wobs[j] = acc;
        if (j < N && i < n && k[i] == j) {
            acc += sp->R0[j];
            i++;
        }
    }
    memset(sp->b, 0, sizeof(double) * 2 * (size_t)L);
    for (i = 0; i < N; i++) {
        double Rt = sp->lag_RZ[2 * (size_t)i] / M, Zt = sp->lag_RZ[2 * (size_t)i + 1] / M;
        double c1 = sp->lag_c12[2 * (size_t)i] / M, c2 = sp->lag_c12[2 * (size_t)i + 1] / M;
        double c3 = sp->lag_c3[2 * (size_t)i] / M;
        double starts = sp->cum[N - i];
        double rest = starts > 0.0 ? sp->pairs[i] / starts *
                                         (Rt * starts - Zt - 0.5 * sp->Wobs[N - i] - 0.5 * c1)
                                   : 0.0;
        double bt = rest + 0.5 * (c2 + c3);
        sp->b[2 * (size_t)i] += bt;
        if (i > 0) sp->b[2 * (size_t)(L - i)] += bt;
    }
    nms_fft_forward(sp->fL, sp->b, sp->B);
}

/* Columns c and c + 1 (when there) of U = G T T' Q on the observed rows
 * and their spectra on the L grid, from q_c + i q_{c+1}, whose spectrum on
 * the M grid does not depend on kappa; with the scratch of one thread.
 * sp->H holds the spectrum of h. */
static void covariance_times_pair(nms_spectral* sp, int c, int thread) {
    int n = sp->n, p = sp->p, N = sp->N, L = sp->L, M = sp->M, i, two = c + 1 < p;
    const int* k = sp->k;
    double* tq_spec = sp->tq_spec + 2 * (size_t)M * (size_t)thread;
    double* tq = sp->tq + 2 * (size_t)M * (size_t)thread;
    double* u_grid = sp->u_grid + 2 * (size_t)L * (size_t)thread;
    double* u_spec = sp->u_spec + 2 * (size_t)L * (size_t)thread;
    nms_times_spectrum(sp->Qpair + (size_t)M * c, sp->H, 1, M, tq_spec); /* T' */
    nms_fft_inverse(sp->fM, tq_spec, tq);
    /* T' q for grid points 0 .. N-1; what lies beyond is the wrapped
     * correlation, not part of it. */
    for (i = 0; i < 2 * N; i++) tq[i] /= M;
    memset(tq + 2 * (size_t)N, 0, sizeof(double) * 2 * (size_t)(M - N));
    nms_fft_forward(sp->fM, tq, tq_spec);
    nms_times_spectrum(tq_spec, sp->H, 0, M, tq_spec); /* T */
    nms_fft_inverse(sp->fM, tq_spec, tq);              /* T T' q */
    memset(u_grid, 0, sizeof(double) * 2 * (size_t)L);
    for (i = 0; i < n; i++) {
        size_t g = 2 * (size_t)k[i];
        sp->U[i + (size_t)n * c] = tq[g] / M;
        u_grid[g] = tq[g] / M;
        if (two) {
            sp->U[i + (size_t)n * (c + 1)] = tq[g + 1] / M;
            u_grid[g + 1] = tq[g + 1] / M;
        }
    }
    nms_fft_forward(sp->fL, u_grid, u_spec);
    split_pair(u_spec, L, sp->Uhat + 2 * (size_t)L * c,
               two ? sp->Uhat + 2 * (size_t)L * (c + 1) : NULL);
}

/* The parts of one evaluation that depend on the coefficient spectra
 * only: task 0 the lag sums, task 1 + i the column pair 2i. */
static void evaluation_part(void* ctx, int task, int thread) {
    nms_spectral* sp = (nms_spectral*)ctx;
    if (task == 0)
        lag_sums(sp);
    else
        covariance_times_pair(sp, 2 * (task - 1), thread);
}

void nms_power_law_expected(nms_spectral* sp, double kappa, double* E, double* S) {
    int n = sp->n, p = sp->p, L = sp->L, i, j, c;
    /* Unit amplitude is sigma_pl^2 (1/fs)^(-kappa/2) T T'. */
    double v = pow(sp->fs, 0.5 * kappa);

    sp->n_eval++;
    nms_power_law_coeffs(sp->h, sp->N, kappa);
    coefficient_spectra(sp);
    nms_workspace_parallel(sp->ws, 1 + (p + 1) / 2, evaluation_part, sp);
    /* Sl = Q' U. */
    for (c = 0; c < p; c++)
        for (j = 0; j <= c; j++) {
            double s = 0.0;
            for (i = 0; i < n; i++) s += sp->Q[i + (size_t)n * c] * sp->U[i + (size_t)n * j];
            sp->Sl[c + (size_t)p * j] = s;
            sp->Sl[j + (size_t)p * c] = s;
        }
    for (i = 0; i < sp->nf; i++) {
        size_t a = 2 * (size_t)sp->jf[i];
        double e = sp->B[a], quad = 0.0;
        double *qr = sp->q_at, *qi = sp->q_at + p;
        int l;
        /* The cross term, and sum_cl Sl_cl Re(q_c conj q_l) over the
         * lower triangle (Sl is symmetric), from the spectra at this
         * frequency gathered once. */
        for (c = 0; c < p; c++) {
            const double* q = sp->Qhat + 2 * (size_t)L * c;
            const double* u = sp->Uhat + 2 * (size_t)L * c;
            qr[c] = q[a];
            qi[c] = q[a + 1];
            e -= 2.0 * (q[a] * u[a] + q[a + 1] * u[a + 1]);
        }
        for (c = 0; c < p; c++) {
            const double* Sc = sp->Sl + (size_t)p * c;
            double off = 0.0;
            for (l = 0; l < c; l++) off += Sc[l] * (qr[c] * qr[l] + qi[c] * qi[l]);
            quad += Sc[c] * (qr[c] * qr[c] + qi[c] * qi[c]) + 2.0 * off;
        }
        E[i] = e + quad > 0.0 ? sp->norm * v * (e + quad) : 0.0;
    }
    if (S != NULL)
        for (i = 0; i < p * p; i++) S[i] = v * sp->Sl[i];
}

void nms_power_law_plain(const nms_spectral* sp, double kappa, double* E) {
    int i;
    for (i = 0; i < sp->nf; i++)
        E[i] = nms_unit_spectrum('P', kappa, sp->jf[i] * sp->fs / sp->L, sp->fs);
}
