/*
 * gls.c: generalised least squares under white plus power-law noise
 * without forming the covariance (the method is documented at nms_gls in
 * noisemod_support.h).
 *
 * With A = Q R,  A' C^-1 A = R' W R,  W = Q' C^-1 Q,  A' C^-1 d = R' Q' C^-1 d,
 * so params = R^-1 W^-1 Q' C^-1 d and covar = R^-1 W^-1 R^-T. The p + 1
 * right-hand sides [Q d] are solved together, two per transform, and the
 * bilinear forms b_a' C^-1 b_b are taken in the second-order form
 *   x_a' b_b + x_b' b_a - x_a' C x_b,
 * whose error is the product of the two solutions' errors: the estimates
 * reach rounding level while the residuals are still about 1e-7.
 */
#include "gls.h"

#include <math.h>
#include <string.h>

#include "least_squares.h"

void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t len);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t len);

void nms_gls_layout(nms_layout* lay, nms_gls_arrays* g, int n, int p, int N, int L, int M,
                    int n_pl) {
    size_t M2 = 2 * (size_t)M, np = (size_t)n * (size_t)(p + 1);
    memset(g, 0, sizeof *g);
    g->n = n;
    g->p = p;
    g->N = N;
    g->L = L;
    g->M = M;
    g->n_pl = n_pl;
    nms_layout_add(lay, &g->h, (size_t)N, sizeof(double));
    nms_layout_add(lay, &g->H, M2 * (size_t)(n_pl > 0 ? n_pl : 1), sizeof(double));
    nms_layout_add(lay, &g->precond, (size_t)L, sizeof(double));
    nms_layout_add(lay, &g->pre_in, 2 * (size_t)L, sizeof(double));
    nms_layout_add(lay, &g->pre_spec, 2 * (size_t)L, sizeof(double));
    nms_layout_add(lay, &g->B, np, sizeof(double));
    nms_layout_add(lay, &g->X, np, sizeof(double));
    nms_layout_add(lay, &g->R, np, sizeof(double));
    nms_layout_add(lay, &g->Z, np, sizeof(double));
    nms_layout_add(lay, &g->P, np, sizeof(double));
    nms_layout_add(lay, &g->CP, np, sizeof(double));
    nms_layout_add(lay, &g->grid_in, M2, sizeof(double));
    nms_layout_add(lay, &g->spectrum, M2, sizeof(double));
    nms_layout_add(lay, &g->tq_spec, M2, sizeof(double));
    nms_layout_add(lay, &g->tq, M2, sizeof(double));
    nms_layout_add(lay, &g->ttq, M2, sizeof(double));
    nms_layout_add(lay, &g->W, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->Wi, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->qd, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->theta, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->G, (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->S, (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->step, (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->rz, (size_t)p + 1, sizeof(double));
    nms_layout_add(lay, &g->bnorm, (size_t)p + 1, sizeof(double));
    nms_layout_add(lay, &g->done, (size_t)p + 1, sizeof(int));
}

/* Columns a and b (b < 0: none) of V zero-filled on the grid, packed as
 * the real and imaginary parts of g->grid_in, and transformed into
 * g->spectrum. */
static void pair_spectrum(nms_gls_arrays* g, const double* V, int a, int b) {
    int i, n = g->n;
    memset(g->grid_in, 0, sizeof(double) * 2 * (size_t)g->M);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        g->grid_in[at] = V[i + (size_t)n * a];
        if (b >= 0) g->grid_in[at + 1] = V[i + (size_t)n * b];
    }
    nms_fft_forward(g->fM, g->grid_in, g->spectrum);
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
            double zr = g->spectrum[s], zi = g->spectrum[s + 1], hr = H[s], hi = -H[s + 1];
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

/* Columns a and b of out = P^-1 V, the circulant preconditioner on the
 * L grid (the wrap-around of a circulant costs only iterations, and the
 * shorter grid halves its transforms). */
static void precondition(nms_gls_arrays* g, const double* V, int a, int b, double* out) {
    int n = g->n, L = g->L, i, j;
    memset(g->pre_in, 0, sizeof(double) * 2 * (size_t)L);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        g->pre_in[at] = V[i + (size_t)n * a];
        if (b >= 0) g->pre_in[at + 1] = V[i + (size_t)n * b];
    }
    nms_fft_forward(g->fL, g->pre_in, g->pre_spec);
    for (j = 0; j < L; j++) {
        g->pre_spec[2 * (size_t)j] *= g->precond[j];
        g->pre_spec[2 * (size_t)j + 1] *= g->precond[j];
    }
    nms_fft_inverse(g->fL, g->pre_spec, g->pre_in);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        out[i + (size_t)n * a] = g->pre_in[at] / L;
        if (b >= 0) out[i + (size_t)n * b] = g->pre_in[at + 1] / L;
    }
}

static double dot_col(const double* U, const double* V, int n, int a) {
    double s = 0.0;
    int i;
    for (i = 0; i < n; i++) s += U[i + (size_t)n * a] * V[i + (size_t)n * a];
    return s;
}

/* Column a of U times column b of V. */
static double dot_cols(const double* U, int a, const double* V, int b, int n) {
    const double *u = U + (size_t)n * a, *v = V + (size_t)n * b;
    double s = 0.0;
    int i;
    for (i = 0; i < n; i++) s += u[i] * v[i];
    return s;
}

/* Partner of column a in its pair (-1 when a is the last of an odd count). */
static int partner(int a, int p) {
    return a + 1 < p ? a + 1 : -1;
}

/* Block conjugate gradients on all right-hand sides at once, from X = 0:
 * each iteration searches the block P of directions, made C-orthonormal
 * (P' C P = I by Cholesky), so that X += P (P' R) is the exact step and the
 * next block Z - P (CP' Z), Z = P^-1 R, is C-orthogonal to it. The Krylov
 * space grows by all right-hand sides at once, which needs fewer
 * iterations than separate recurrences. Stops when every column meets tol,
 * or when the block loses rank (a Cholesky pivot below BLOCK_RANK_TOL of
 * the largest diagonal), leaving the rest to separate recurrences. Returns
 * the iterations done. */
#define BLOCK_RANK_TOL 1e-12

static int block_cg(nms_gls_arrays* g, const nms_noise_cov* cov, double tol, int max_iter) {
    int n = g->n, m = g->p + 1, it, a, b, c, i;
    const size_t nm = (size_t)n * (size_t)m;
    memset(g->X, 0, sizeof(double) * nm);
    memcpy(g->R, g->B, sizeof(double) * nm);
    for (a = 0; a < m; a += 2) precondition(g, g->R, a, partner(a, m), g->P);
    for (it = 0; it < max_iter; it++) {
        double dmax = 0.0;
        int all_done = 1;
        for (a = 0; a < m; a += 2) cov_times(g, cov, g->P, a, partner(a, m), g->CP);
        /* S = P' C P and its Cholesky factor L (lower, in S). */
        for (a = 0; a < m; a++)
            for (b = 0; b <= a; b++) g->S[a + (size_t)m * b] = dot_cols(g->P, a, g->CP, b, n);
        for (a = 0; a < m; a++)
            if (g->S[a + (size_t)m * a] > dmax) dmax = g->S[a + (size_t)m * a];
        for (a = 0; a < m; a++) {
            double diag = g->S[a + (size_t)m * a];
            for (c = 0; c < a; c++) diag -= g->S[a + (size_t)m * c] * g->S[a + (size_t)m * c];
            if (!(diag > BLOCK_RANK_TOL * dmax)) return it; /* the block has lost rank */
            diag = sqrt(diag);
            g->S[a + (size_t)m * a] = diag;
            for (b = a + 1; b < m; b++) {
                double v = g->S[b + (size_t)m * a];
                for (c = 0; c < a; c++) v -= g->S[b + (size_t)m * c] * g->S[a + (size_t)m * c];
                g->S[b + (size_t)m * a] = v / diag;
            }
        }
        /* P <- P L^-T, CP <- CP L^-T, column by column (a forward
         * substitution; columns are contiguous). */
        for (a = 0; a < m; a++) {
            double *pa = g->P + (size_t)n * a, *ca = g->CP + (size_t)n * a;
            double inv = 1.0 / g->S[a + (size_t)m * a];
            for (c = 0; c < a; c++) {
                const double *pc = g->P + (size_t)n * c, *cc = g->CP + (size_t)n * c;
                double l = g->S[a + (size_t)m * c];
                for (i = 0; i < n; i++) {
                    pa[i] -= l * pc[i];
                    ca[i] -= l * cc[i];
                }
            }
            for (i = 0; i < n; i++) {
                pa[i] *= inv;
                ca[i] *= inv;
            }
        }
        /* step = P' R; X += P step; R -= CP step. */
        for (a = 0; a < m; a++)
            for (b = 0; b < m; b++) g->step[a + (size_t)m * b] = dot_cols(g->P, a, g->R, b, n);
        for (b = 0; b < m; b++) {
            double *xb = g->X + (size_t)n * b, *rb = g->R + (size_t)n * b;
            for (a = 0; a < m; a++) {
                const double *pa = g->P + (size_t)n * a, *ca = g->CP + (size_t)n * a;
                double w = g->step[a + (size_t)m * b];
                for (i = 0; i < n; i++) {
                    xb[i] += w * pa[i];
                    rb[i] -= w * ca[i];
                }
            }
        }
        for (b = 0; b < m; b++) all_done &= sqrt(dot_col(g->R, g->R, n, b)) <= tol * g->bnorm[b];
        if (all_done) return it + 1;
        /* Z = P^-1 R; the next block Z - P (CP' Z), written to Z. */
        for (a = 0; a < m; a += 2) precondition(g, g->R, a, partner(a, m), g->Z);
        for (a = 0; a < m; a++)
            for (b = 0; b < m; b++) g->step[a + (size_t)m * b] = dot_cols(g->CP, a, g->Z, b, n);
        for (b = 0; b < m; b++) {
            double* zb = g->Z + (size_t)n * b;
            for (a = 0; a < m; a++) {
                const double* pa = g->P + (size_t)n * a;
                double w = g->step[a + (size_t)m * b];
                for (i = 0; i < n; i++) zb[i] -= w * pa[i];
            }
        }
        memcpy(g->P, g->Z, sizeof(double) * nm);
    }
    return it;
}

int nms_gls_solve(nms_gls_arrays* g, const nms_noise_cov* cov, const double* Q, const double* Ri,
                  const double* d, double tol, int max_iter, double* params, double* covar,
                  nms_gls_info* info) {
    int n = g->n, p = g->p, m = p + 1, M = g->M, i, j, c, a, it = 0, block_it, info_lapack = 0;
    double *rz = g->rz, *bnorm = g->bnorm, worst = 0.0;
    int *done = g->done, all_done;
    const size_t nm = (size_t)n * (size_t)m;

    /* Spectra of the power laws' coefficients on M, and the
     * preconditioner 1 / (white_var + sum_c pl_var[c] |H_c|^2) on L. */
    for (j = 0; j < g->L; j++) g->precond[j] = cov->white_var;
    for (c = 0; c < cov->n_pl; c++) {
        double* H = g->H + 2 * (size_t)M * c;
        nms_power_law_coeffs(g->h, g->N, cov->kappa[c]);
        memset(g->grid_in, 0, sizeof(double) * 2 * (size_t)M);
        for (i = 0; i < g->N; i++) g->grid_in[2 * (size_t)i] = g->h[i];
        nms_fft_forward(g->fM, g->grid_in, H);
        memset(g->pre_in, 0, sizeof(double) * 2 * (size_t)g->L);
        for (i = 0; i < g->N; i++) g->pre_in[2 * (size_t)i] = g->h[i];
        nms_fft_forward(g->fL, g->pre_in, g->pre_spec);
        for (j = 0; j < g->L; j++) {
            double re = g->pre_spec[2 * (size_t)j], im = g->pre_spec[2 * (size_t)j + 1];
            g->precond[j] += cov->pl_var[c] * (re * re + im * im);
        }
    }
    for (j = 0; j < g->L; j++) g->precond[j] = 1.0 / g->precond[j];

    /* B = [Q d]. The block recurrence first, then separate recurrences
     * for what it left: Z = P^-1 R, P = Z. */
    memcpy(g->B, Q, sizeof(double) * (size_t)n * (size_t)p);
    memcpy(g->B + (size_t)n * (size_t)p, d, sizeof(double) * (size_t)n);
    for (a = 0; a < m; a++) {
        bnorm[a] = sqrt(dot_col(g->B, g->B, n, a));
        if (!(bnorm[a] > 0.0)) bnorm[a] = 1.0; /* a zero column: its residual stays 0 */
    }
    block_it = block_cg(g, cov, tol, max_iter);
    for (a = 0; a < m; a++) done[a] = sqrt(dot_col(g->R, g->R, n, a)) <= tol * bnorm[a];
    for (a = 0; a < m; a += 2) precondition(g, g->R, a, partner(a, m), g->Z);
    memcpy(g->P, g->Z, sizeof(double) * nm);
    for (a = 0; a < m; a++) rz[a] = dot_col(g->R, g->Z, n, a);
    for (it = block_it; it < max_iter; it++) {
        all_done = 1;
        for (a = 0; a < m; a++) all_done &= done[a];
        if (all_done) break;
        for (a = 0; a < m; a += 2) {
            int b = partner(a, m);
            if (done[a] && (b < 0 || done[b])) continue;
            cov_times(g, cov, g->P, a, b, g->CP);
        }
        for (a = 0; a < m; a++) {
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
        for (a = 0; a < m; a += 2) {
            int b = partner(a, m);
            if (done[a] && (b < 0 || done[b])) continue;
            precondition(g, g->R, a, b, g->Z);
        }
        for (a = 0; a < m; a++) {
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
    /* C X, and from it the true residuals B - C X. */
    all_done = 1;
    for (a = 0; a < m; a += 2) cov_times(g, cov, g->X, a, partner(a, m), g->CP);
    for (a = 0; a < m; a++) {
        double r2 = 0.0;
        for (i = 0; i < n; i++) {
            double r = g->B[i + (size_t)n * a] - g->CP[i + (size_t)n * a];
            r2 += r * r;
        }
        r2 = sqrt(r2) / bnorm[a];
        if (r2 > worst) worst = r2;
        if (!done[a]) all_done = 0;
    }

    /* G_ab = x_a' b_b + x_b' b_a - x_a' C x_b: b_a' C^-1 b_b with an error
     * that is the product of the errors of x_a and x_b (in the C norm), so
     * second order in the residuals. W = Q' C^-1 Q is its Q block, qd =
     * Q' C^-1 d its last column. */
    for (a = 0; a < m; a++)
        for (c = 0; c <= a; c++) {
            double s = 0.0;
            for (i = 0; i < n; i++) {
                size_t ia = i + (size_t)n * a, ic = i + (size_t)n * c;
                s += g->X[ia] * g->B[ic] + g->X[ic] * g->B[ia] - g->X[ia] * g->CP[ic];
            }
            g->G[a + (size_t)m * c] = g->G[c + (size_t)m * a] = s;
        }
    for (a = 0; a < p; a++) {
        for (c = 0; c < p; c++) g->W[a + (size_t)p * c] = g->G[a + (size_t)m * c];
        g->qd[a] = g->G[a + (size_t)m * p];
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
