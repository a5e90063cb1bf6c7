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

/* The block algebra of an iteration runs over ROW_BLOCKS blocks of rows
 * side by side. A sum over rows is taken per block and the blocks' sums
 * added in block order, so that the results do not depend on the number
 * of threads. */
#define ROW_BLOCKS 8

void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t len);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t len);

void nms_gls_layout(nms_layout* lay, nms_gls_arrays* g, nms_workspace* ws, int n, int p, int N,
                    int L, int M, int n_pl) {
    const size_t T = (size_t)nms_workspace_threads(ws);
    size_t M2 = 2 * (size_t)M, np = (size_t)n * (size_t)(p + 1);
    memset(g, 0, sizeof *g);
    g->ws = ws;
    g->n = n;
    g->p = p;
    g->N = N;
    g->L = L;
    g->M = M;
    g->n_pl = n_pl;
    nms_layout_add(lay, &g->h, (size_t)N, sizeof(double));
    nms_layout_add(lay, &g->H, M2 * (size_t)(n_pl > 0 ? n_pl : 1), sizeof(double));
    nms_layout_add(lay, &g->precond, (size_t)L, sizeof(double));
    nms_layout_add(lay, &g->pre_in, 2 * (size_t)L * T, sizeof(double));
    nms_layout_add(lay, &g->pre_spec, 2 * (size_t)L * T, sizeof(double));
    nms_layout_add(lay, &g->B, np, sizeof(double));
    nms_layout_add(lay, &g->X, np, sizeof(double));
    nms_layout_add(lay, &g->R, np, sizeof(double));
    nms_layout_add(lay, &g->Z, np, sizeof(double));
    nms_layout_add(lay, &g->P, np, sizeof(double));
    nms_layout_add(lay, &g->CP, np, sizeof(double));
    nms_layout_add(lay, &g->grid_in, M2 * T, sizeof(double));
    nms_layout_add(lay, &g->spectrum, M2 * T, sizeof(double));
    nms_layout_add(lay, &g->tq, M2 * T, sizeof(double));
    nms_layout_add(lay, &g->W, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->Wi, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->qd, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->theta, (size_t)p, sizeof(double));
    nms_layout_add(lay, &g->G, (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->S, (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->step, (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->part, ROW_BLOCKS * (size_t)(p + 1) * (size_t)(p + 1), sizeof(double));
    nms_layout_add(lay, &g->rz, (size_t)p + 1, sizeof(double));
    nms_layout_add(lay, &g->bnorm, (size_t)p + 1, sizeof(double));
    nms_layout_add(lay, &g->done, (size_t)p + 1, sizeof(int));
}

/* The scratch set of one thread. */
typedef struct {
    double *grid_in, *spectrum, *tq, *pre_in, *pre_spec;
} scratch;

static scratch scratch_of(const nms_gls_arrays* g, int thread) {
    const size_t M2 = 2 * (size_t)g->M * (size_t)thread, L2 = 2 * (size_t)g->L * (size_t)thread;
    scratch w;
    w.grid_in = g->grid_in + M2;
    w.spectrum = g->spectrum + M2;
    w.tq = g->tq + M2;
    w.pre_in = g->pre_in + L2;
    w.pre_spec = g->pre_spec + L2;
    return w;
}

/* Columns a and b (b < 0: none) of V zero-filled on a grid of len points,
 * packed as the real and imaginary parts of one transform. */
static void pack_pair(const nms_gls_arrays* g, const double* V, int a, int b, double* grid,
                      int len) {
    int i, n = g->n;
    memset(grid, 0, sizeof(double) * 2 * (size_t)len);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        grid[at] = V[i + (size_t)n * a];
        if (b >= 0) grid[at + 1] = V[i + (size_t)n * b];
    }
}

/* Columns a and b of out = C V, with the scratch of one thread. */
static void cov_times(const nms_gls_arrays* g, const nms_noise_cov* cov, const double* V, int a,
                      int b, double* out, int thread) {
    int n = g->n, N = g->N, M = g->M, i, c;
    scratch w = scratch_of(g, thread);
    for (i = 0; i < n; i++) {
        out[i + (size_t)n * a] = cov->white_var * V[i + (size_t)n * a];
        if (b >= 0) out[i + (size_t)n * b] = cov->white_var * V[i + (size_t)n * b];
    }
    if (cov->n_pl == 0) return;
    pack_pair(g, V, a, b, w.grid_in, M);
    nms_fft_forward(g->fM, w.grid_in, w.spectrum);
    /* Per power law: the spectrum of T' x in grid_in (free once
     * transformed), T' x in tq, its spectrum back in grid_in, times H, and
     * T T' x in tq. */
    for (c = 0; c < cov->n_pl; c++) {
        const double* H = g->H + 2 * (size_t)M * c;
        double scale = cov->pl_var[c] / ((double)M * M);
        nms_times_spectrum(w.spectrum, H, 1, M, w.grid_in); /* T' */
        nms_fft_inverse(g->fM, w.grid_in, w.tq);
        /* T' x on grid points 0 .. N-1 only; beyond lies the wrapped part
         * of the circular correlation. */
        memset(w.tq + 2 * (size_t)N, 0, sizeof(double) * 2 * (size_t)(M - N));
        nms_fft_forward(g->fM, w.tq, w.grid_in);
        nms_times_spectrum(w.grid_in, H, 0, M, w.grid_in); /* T */
        nms_fft_inverse(g->fM, w.grid_in, w.tq);
        for (i = 0; i < n; i++) {
            size_t at = 2 * (size_t)g->k[i];
            out[i + (size_t)n * a] += scale * w.tq[at];
            if (b >= 0) out[i + (size_t)n * b] += scale * w.tq[at + 1];
        }
    }
}

/* Columns a and b of out = P^-1 V, the circulant preconditioner on the
 * L grid (the wrap-around of a circulant costs only iterations, and the
 * shorter grid halves its transforms), with the scratch of one thread. */
static void precondition(const nms_gls_arrays* g, const double* V, int a, int b, double* out,
                         int thread) {
    int n = g->n, L = g->L, i, j;
    scratch w = scratch_of(g, thread);
    pack_pair(g, V, a, b, w.pre_in, L);
    nms_fft_forward(g->fL, w.pre_in, w.pre_spec);
    for (j = 0; j < L; j++) {
        w.pre_spec[2 * (size_t)j] *= g->precond[j];
        w.pre_spec[2 * (size_t)j + 1] *= g->precond[j];
    }
    nms_fft_inverse(g->fL, w.pre_spec, w.pre_in);
    for (i = 0; i < n; i++) {
        size_t at = 2 * (size_t)g->k[i];
        out[i + (size_t)n * a] = w.pre_in[at] / L;
        if (b >= 0) out[i + (size_t)n * b] = w.pre_in[at + 1] / L;
    }
}

/* Partner of column a in its pair (-1 when a is the last of an odd count). */
static int partner(int a, int p) {
    return a + 1 < p ? a + 1 : -1;
}

/* One product over all pairs of columns of V, the pairs side by side:
 * out = C V (cov not NULL) or P^-1 V; pairs whose two columns are done
 * (done not NULL) are left out. */
typedef struct {
    const nms_gls_arrays* g;
    const nms_noise_cov* cov;
    const double* V;
    double* out;
    const int* done;
    int m;
} pairs_task;

static void pair_product(void* ctx, int task, int thread) {
    const pairs_task* t = (const pairs_task*)ctx;
    int a = 2 * task, b = partner(a, t->m);
    if (t->done != NULL && t->done[a] && (b < 0 || t->done[b])) return;
    if (t->cov != NULL)
        cov_times(t->g, t->cov, t->V, a, b, t->out, thread);
    else
        precondition(t->g, t->V, a, b, t->out, thread);
}

static void all_pairs(nms_gls_arrays* g, const nms_noise_cov* cov, const double* V, double* out,
                      const int* done) {
    pairs_task t;
    t.g = g;
    t.cov = cov;
    t.V = V;
    t.out = out;
    t.done = done;
    t.m = g->p + 1;
    nms_workspace_parallel(g->ws, (t.m + 1) / 2, pair_product, &t);
}

static double dot_col(const double* U, const double* V, int n, int a) {
    double s = 0.0;
    int i;
    for (i = 0; i < n; i++) s += U[i + (size_t)n * a] * V[i + (size_t)n * a];
    return s;
}

enum {
    FORM_S,    /* partial P' C P (lower triangle) */
    NORMALISE, /* P <- P L^-T, CP <- CP L^-T; partial P' R */
    UPDATE,    /* X += P step, R -= CP step; partial squared norms of R */
    FORM_CZ,   /* partial CP' Z */
    NEXT_BLOCK /* Z <- Z - P step */
};

typedef struct {
    nms_gls_arrays* g;
    int what;
} algebra_task;

/* Sum of u[i] v[i] over rows lo .. hi-1, in four interleaved partial sums
 * (added pairwise at the end): four chains of additions instead of one
 * keep the floating-point adder busy, in a fixed order. */
static double dot_rows(const double* u, const double* v, size_t lo, size_t hi) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    size_t i = lo;
    for (; i + 4 <= hi; i += 4) {
        s0 += u[i] * v[i];
        s1 += u[i + 1] * v[i + 1];
        s2 += u[i + 2] * v[i + 2];
        s3 += u[i + 3] * v[i + 3];
    }
    for (; i < hi; i++) s0 += u[i] * v[i];
    return (s0 + s1) + (s2 + s3);
}

static void algebra_rows(void* ctx, int blk, int thread) {
    const algebra_task* t = (const algebra_task*)ctx;
    nms_gls_arrays* g = t->g;
    const int n = g->n, m = g->p + 1;
    const size_t lo = (size_t)n * (size_t)blk / ROW_BLOCKS;
    const size_t hi = (size_t)n * (size_t)(blk + 1) / ROW_BLOCKS;
    double* part = g->part + (size_t)blk * (size_t)m * (size_t)m;
    int a, b, c;
    size_t i;
    (void)thread;
#define COL(V, a) ((V) + (size_t)n * (size_t)(a))
    switch (t->what) {
        case FORM_S:
            for (a = 0; a < m; a++)
                for (b = 0; b <= a; b++)
                    part[a + (size_t)m * b] = dot_rows(COL(g->P, a), COL(g->CP, b), lo, hi);
            break;
        case NORMALISE:
            /* Column by column, a forward substitution with L (in S). */
            for (a = 0; a < m; a++) {
                double *pa = COL(g->P, a), *ca = COL(g->CP, a);
                const double inv = 1.0 / g->S[a + (size_t)m * a];
                for (c = 0; c < a; c++) {
                    const double *pc = COL(g->P, c), *cc = COL(g->CP, c);
                    const double l = g->S[a + (size_t)m * c];
                    for (i = lo; i < hi; i++) {
                        pa[i] -= l * pc[i];
                        ca[i] -= l * cc[i];
                    }
                }
                for (i = lo; i < hi; i++) {
                    pa[i] *= inv;
                    ca[i] *= inv;
                }
            }
            for (a = 0; a < m; a++)
                for (b = 0; b < m; b++)
                    part[a + (size_t)m * b] = dot_rows(COL(g->P, a), COL(g->R, b), lo, hi);
            break;
        case UPDATE:
            for (b = 0; b < m; b++) {
                double *xb = COL(g->X, b), *rb = COL(g->R, b);
                for (a = 0; a < m; a++) {
                    const double *pa = COL(g->P, a), *ca = COL(g->CP, a);
                    const double w = g->step[a + (size_t)m * b];
                    for (i = lo; i < hi; i++) {
                        xb[i] += w * pa[i];
                        rb[i] -= w * ca[i];
                    }
                }
                part[b] = dot_rows(rb, rb, lo, hi);
            }
            break;
        case FORM_CZ:
            for (a = 0; a < m; a++)
                for (b = 0; b < m; b++)
                    part[a + (size_t)m * b] = dot_rows(COL(g->CP, a), COL(g->Z, b), lo, hi);
            break;
        case NEXT_BLOCK:
            for (b = 0; b < m; b++) {
                double* zb = COL(g->Z, b);
                for (a = 0; a < m; a++) {
                    const double* pa = COL(g->P, a);
                    const double w = g->step[a + (size_t)m * b];
                    for (i = lo; i < hi; i++) zb[i] -= w * pa[i];
                }
            }
            break;
    }
#undef COL
}

/* Runs one stage of the block algebra over all row blocks; the blocks'
 * partial sums (count of them per block) are added into out in block
 * order. */
static void algebra(nms_gls_arrays* g, int what, double* out, int count) {
    algebra_task t;
    const int m = g->p + 1;
    int blk, e;
    t.g = g;
    t.what = what;
    nms_workspace_parallel(g->ws, ROW_BLOCKS, algebra_rows, &t);
    if (out == NULL) return;
    for (e = 0; e < count; e++) out[e] = 0.0;
    for (blk = 0; blk < ROW_BLOCKS; blk++)
        for (e = 0; e < count; e++) out[e] += g->part[(size_t)blk * (size_t)m * (size_t)m + e];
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
    int n = g->n, m = g->p + 1, it, a, b, c;
    const size_t nm = (size_t)n * (size_t)m;
    memset(g->X, 0, sizeof(double) * nm);
    memcpy(g->R, g->B, sizeof(double) * nm);
    all_pairs(g, NULL, g->R, g->P, NULL);
    for (it = 0; it < max_iter; it++) {
        double dmax = 0.0;
        int all_done = 1;
        all_pairs(g, cov, g->P, g->CP, NULL);
        /* S = P' C P and its Cholesky factor L (lower, in S). */
        algebra(g, FORM_S, g->S, m * m);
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
        /* P <- P L^-T, CP <- CP L^-T; step = P' R; X += P step;
         * R -= CP step. */
        algebra(g, NORMALISE, g->step, m * m);
        algebra(g, UPDATE, g->rz, m);
        for (b = 0; b < m; b++) all_done &= sqrt(g->rz[b]) <= tol * g->bnorm[b];
        if (all_done) return it + 1;
        /* Z = P^-1 R; the next block Z - P (CP' Z), written to Z. */
        all_pairs(g, NULL, g->R, g->Z, NULL);
        algebra(g, FORM_CZ, g->step, m * m);
        algebra(g, NEXT_BLOCK, NULL, 0);
        {
            double* swap = g->P; /* the new block is Z; the old one is done with */
            g->P = g->Z;
            g->Z = swap;
        }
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
    all_pairs(g, NULL, g->R, g->Z, NULL);
    memcpy(g->P, g->Z, sizeof(double) * nm);
    for (a = 0; a < m; a++) rz[a] = dot_col(g->R, g->Z, n, a);
    for (it = block_it; it < max_iter; it++) {
        all_done = 1;
        for (a = 0; a < m; a++) all_done &= done[a];
        if (all_done) break;
        all_pairs(g, cov, g->P, g->CP, done);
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
        all_pairs(g, NULL, g->R, g->Z, done);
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
    all_pairs(g, cov, g->X, g->CP, NULL);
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
