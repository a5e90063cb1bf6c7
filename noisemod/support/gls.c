/*
 * gls.c: generalised least squares under white plus power-law noise
 * without forming the covariance (the method is documented at nms_gls in
 * noisemod_support.h).
 *
 * Only C^-1 Q is solved for (p right-hand sides): with A = Q R,
 *   A' C^-1 A = R' W R,  W = Q' C^-1 Q,  and  A' C^-1 d = R' (C^-1 Q)' d,
 * so params = R^-1 W^-1 (C^-1 Q)' d and covar = R^-1 W^-1 R^-T.
 */
#include "gls.h"

#include <math.h>
#include <string.h>

#include "least_squares.h"

void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t len);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t len);

void nms_gls_layout(nms_layout* lay, nms_gls_arrays* g, int n, int p, int N, int M, int n_pl) {
    size_t M2 = 2 * (size_t)M, np = (size_t)n * (size_t)p;
    memset(g, 0, sizeof *g);
    g->n = n;
    g->p = p;
    g->N = N;
    g->M = M;
    g->n_pl = n_pl;
    nms_layout_add(lay, &g->h, (size_t)N, sizeof(double));
    nms_layout_add(lay, &g->H, M2 * (size_t)(n_pl > 0 ? n_pl : 1), sizeof(double));
    nms_layout_add(lay, &g->precond, (size_t)M, sizeof(double));
    nms_layout_add(lay, &g->X, np, sizeof(double));
    nms_layout_add(lay, &g->R, np, sizeof(double));
    nms_layout_add(lay, &g->Z, np, sizeof(double));
    nms_layout_add(lay, &g->P, np, sizeof(double));
    nms_layout_add(lay, &g->CP, np, sizeof(double));
    nms_layout_add(lay, &g->grid_in, M2, sizeof(double));
    nms_layout_add(lay, &g->spec, M2, sizeof(double));
    nms_layout_add(lay, &g->tq_spec, M2, sizeof(double));
    nms_layout_add(lay, &g->tq, M2, sizeof(double));
    nms_layout_add(lay, &g->ttq, M2, sizeof(double));
    nms_layout_add(lay, &g->W, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->Wi, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->qd, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->theta, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->rz, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->bnorm, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->done, (size_t)p, sizeof(int));
}

/* Columns a and b (b < 0: none) of V zero-filled on the grid, packed as
 * the real and imaginary parts of g->grid_in, and transformed into
 * g->spec. */
static void pair_spectrum(nms_gls_arrays* g, const double* V, int a, int b) {
    int i, n = g->n;
    memset(g->grid_in, 0, sizeof(double) * 2 * (size_t)g->M);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        g->grid_in[at] = V[i + (size_t)n * a];
        if (b >= 0) g->grid_in[at + 1] = V[i + (size_t)n * b];
    }
    nms_fft_forward(g->fM, g->grid_in, g->spec);
}

/* Columns a and b of out = C V. */
static void cov_times(nms_gls_arrays* g, const nms_noise_cov* cov, const double* V, int a, int b,
                      double* out) {
    int n = g->n, N = g->N, M = g->M, i, j, c;
    for (i = 0; i < n; i++) {
        out[i + (size_t)n * a] = cov->white_var * V[i + (size_t)n * a];
        if (b >= 0) out[i + (size_t)n * b] = cov->white_var * V[i + (size_t)n * b];
    }
    if (cov->n_pl == 0) return;
    pair_spectrum(g, V, a, b);
    for (c = 0; c < cov->n_pl; c++) {
        const double* H = g->H + 2 * (size_t)M * c;
        double scale = cov->pl_var[c] / ((double)M * M);
        for (j = 0; j < M; j++) { /* times conj(H): T' */
            size_t s = 2 * (size_t)j;
            double zr = g->spec[s], zi = g->spec[s + 1], hr = H[s], hi = -H[s + 1];
            g->tq_spec[s] = zr * hr - zi * hi;
            g->tq_spec[s + 1] = zr * hi + zi * hr;
        }
        nms_fft_inverse(g->fM, g->tq_spec, g->tq);
        /* T' x on grid points 0 .. N-1 only; beyond lies the wrapped part
         * of the circular correlation. */
        memset(g->tq + 2 * (size_t)N, 0, sizeof(double) * 2 * (size_t)(M - N));
        nms_fft_forward(g->fM, g->tq, g->tq_spec);
        for (j = 0; j < M; j++) { /* times H: T */
            size_t s = 2 * (size_t)j;
            double zr = g->tq_spec[s], zi = g->tq_spec[s + 1], hr = H[s], hi = H[s + 1];
            double re = zr * hr - zi * hi, im = zr * hi + zi * hr;
            g->tq_spec[s] = re;
            g->tq_spec[s + 1] = im;
        }
        nms_fft_inverse(g->fM, g->tq_spec, g->ttq);
        for (i = 0; i < n; i++) {
            size_t at = 2 * (size_t)g->k[i];
            out[i + (size_t)n * a] += scale * g->ttq[at];
            if (b >= 0) out[i + (size_t)n * b] += scale * g->ttq[at + 1];
        }
    }
}

/* Columns a and b of out = P^-1 V, the circulant preconditioner. */
static void precondition(nms_gls_arrays* g, const double* V, int a, int b, double* out) {
    int n = g->n, M = g->M, i, j;
    pair_spectrum(g, V, a, b);
    for (j = 0; j < M; j++) {
        g->spec[2 * (size_t)j] *= g->precond[j];
        g->spec[2 * (size_t)j + 1] *= g->precond[j];
    }
    nms_fft_inverse(g->fM, g->spec, g->ttq);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        out[i + (size_t)n * a] = g->ttq[at] / M;
        if (b >= 0) out[i + (size_t)n * b] = g->ttq[at + 1] / M;
    }
}

static double dot_col(const double* U, const double* V, int n, int a) {
    double s = 0.0;
    int i;
    for (i = 0; i < n; i++) s += U[i + (size_t)n * a] * V[i + (size_t)n * a];
    return s;
}

/* Partner of column a in its pair (-1 when a is the last of an odd count). */
static int partner(int a, int p) {
    return a + 1 < p ? a + 1 : -1;
}

int nms_gls_solve(nms_gls_arrays* g, const nms_noise_cov* cov, const double* Q, const double* Ri,
                  const double* d, double tol, int max_iter, double* params, double* covar,
                  nms_gls_info* info) {
    int n = g->n, p = g->p, M = g->M, i, j, c, a, it = 0, info_lapack = 0;
    double *rz = g->rz, *bnorm = g->bnorm, worst = 0.0;
    int *done = g->done, all_done;
    const size_t np = (size_t)n * (size_t)p;

    /* Spectra of the power laws' coefficients and the preconditioner
     * 1 / (white_var + sum_c pl_var[c] |H_c|^2). */
    for (j = 0; j < M; j++) g->precond[j] = cov->white_var;
    for (c = 0; c < cov->n_pl; c++) {
        double* H = g->H + 2 * (size_t)M * c;
        nms_power_law_coeffs(g->h, g->N, cov->kappa[c]);
        memset(g->grid_in, 0, sizeof(double) * 2 * (size_t)M);
        for (i = 0; i < g->N; i++) g->grid_in[2 * (size_t)i] = g->h[i];
        nms_fft_forward(g->fM, g->grid_in, H);
        for (j = 0; j < M; j++)
            g->precond[j] += cov->pl_var[c] * (H[2 * (size_t)j] * H[2 * (size_t)j] +
                                               H[2 * (size_t)j + 1] * H[2 * (size_t)j + 1]);
    }
    for (j = 0; j < M; j++) g->precond[j] = 1.0 / g->precond[j];

    /* X = 0, R = Q, Z = P^-1 R, P = Z. */
    memset(g->X, 0, sizeof(double) * np);
    memcpy(g->R, Q, sizeof(double) * np);
    for (a = 0; a < p; a += 2) precondition(g, g->R, a, partner(a, p), g->Z);
    memcpy(g->P, g->Z, sizeof(double) * np);
    for (a = 0; a < p; a++) {
        rz[a] = dot_col(g->R, g->Z, n, a);
        bnorm[a] = sqrt(dot_col(Q, Q, n, a));
        done[a] = 0;
    }
    for (it = 0; it < max_iter; it++) {
        all_done = 1;
        for (a = 0; a < p; a++) all_done &= done[a];
        if (all_done) break;
        for (a = 0; a < p; a += 2) {
            int b = partner(a, p);
            if (done[a] && (b < 0 || done[b])) continue;
            cov_times(g, cov, g->P, a, b, g->CP);
        }
        for (a = 0; a < p; a++) {
            double alpha, rnorm;
            if (done[a]) continue;
            alpha = rz[a] / dot_col(g->P, g->CP, n, a);
            for (i = 0; i < n; i++) {
                size_t e = i + (size_t)n * a;
                g->X[e] += alpha * g->P[e];
                g->R[e] -= alpha * g->CP[e];
            }
            rnorm = sqrt(dot_col(g->R, g->R, n, a));
            if (rnorm <= tol * bnorm[a]) done[a] = 1;
        }
        for (a = 0; a < p; a += 2) {
            int b = partner(a, p);
            if (done[a] && (b < 0 || done[b])) continue;
            precondition(g, g->R, a, b, g->Z);
        }
        for (a = 0; a < p; a++) {
            double rz_new, beta;
            if (done[a]) continue;
            rz_new = dot_col(g->R, g->Z, n, a);
            beta = rz_new / rz[a];
            rz[a] = rz_new;
            for (i = 0; i < n; i++) {
                size_t e = i + (size_t)n * a;
                g->P[e] = g->Z[e] + beta * g->P[e];
            }
        }
    }
    /* The true residuals Q - C X, recomputed. */
    all_done = 1;
    for (a = 0; a < p; a += 2) cov_times(g, cov, g->X, a, partner(a, p), g->CP);
    for (a = 0; a < p; a++) {
        double r2 = 0.0;
        for (i = 0; i < n; i++) {
            double r = Q[i + (size_t)n * a] - g->CP[i + (size_t)n * a];
            r2 += r * r;
        }
        r2 = sqrt(r2) / bnorm[a];
        if (r2 > worst) worst = r2;
        if (!done[a]) all_done = 0;
    }

    /* W = Q' X (symmetrised), its inverse, X' d. */
    for (a = 0; a < p; a++) {
        for (c = 0; c <= a; c++) {
            double s1 = 0.0, s2 = 0.0;
            for (i = 0; i < n; i++) {
                s1 += Q[i + (size_t)n * a] * g->X[i + (size_t)n * c];
                s2 += Q[i + (size_t)n * c] * g->X[i + (size_t)n * a];
            }
            g->W[a + (size_t)p * c] = g->W[c + (size_t)p * a] = 0.5 * (s1 + s2);
        }
        g->qd[a] = 0.0;
        for (i = 0; i < n; i++) g->qd[a] += g->X[i + (size_t)n * a] * d[i];
    }
    memcpy(g->Wi, g->W, sizeof(double) * (size_t)p * (size_t)p);
    dpotrf_("L", &p, g->Wi, &p, &info_lapack, 1);
    if (info_lapack != 0) return NMS_ERR_SINGULAR;
    dpotri_("L", &p, g->Wi, &p, &info_lapack, 1);
    if (info_lapack != 0) return NMS_ERR_SINGULAR;
    for (a = 0; a < p; a++)
        for (c = a + 1; c < p; c++) g->Wi[a + (size_t)p * c] = g->Wi[c + (size_t)p * a];
    nms_sandwich(Ri, g->Wi, p, covar);
    /* theta = Wi qd, the estimate in the basis of Q; params = Ri theta. */
    for (a = 0; a < p; a++) {
        double s = 0.0;
        for (c = 0; c < p; c++) s += g->Wi[a + (size_t)p * c] * g->qd[c];
        g->theta[a] = s;
    }
    for (a = 0; a < p; a++) {
        double s = 0.0;
        for (c = a; c < p; c++) s += Ri[a + (size_t)p * c] * g->theta[c];
        params[a] = s;
    }
    if (info != NULL) {
        info->iterations = it;
        info->residual = worst;
        info->converged = all_done;
    }
    return NMS_OK;
}
