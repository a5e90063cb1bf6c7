/*
 * simplex.c: the Nelder-Mead minimiser and the two noise-parameter searches
 * that psd_wrapper calls (plain Whittle likelihood against the model
 * spectrum of white plus power-law noise).
 *
 * Amplitudes: for fixed indices the model is S_j = s^2 sum_c w_c U_cj with
 * U_c the unit spectrum of component c. whittle_MLE gives the scale s in
 * closed form; the weights are w_0 = 1 / (1 + sum exp(x_c)) for white noise
 * and w_c = exp(x_c) / (1 + sum exp(x_c)) for the others, so the simplex
 * searches the unbounded log-ratios x_c and no amplitude can turn negative.
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NMS_MAX_DIM 8
/* A log-ratio beyond +-40 puts a component e^40 (about 1e17) times above
 * another: past the double-precision resolution of their sum, so a wider
 * step only walks on a flat likelihood. */
#define LOG_RATIO_LIMIT 40.0
/* Default simplex tolerance of the two supplied searches, in log-ratios
 * and indices: far inside the uncertainty of either. */
#define SEARCH_TOL 1e-4
/* Evaluation limits: a ratio search of up to three log-ratios converges in
 * well under 400 evaluations from an edge of 2; the outer index search
 * (each evaluation a whole ratio search) in under 200. */
#define RATIO_MAX_EVAL 400
#define OUTER_MAX_EVAL 200
/* Initial simplex edges: 2 in a log-ratio (a factor e^2 in variance), 0.3
 * in an index (a sixth of the span from flicker to random walk). */
#define RATIO_STEP 2.0
#define OUTER_KAPPA_STEP 0.3

double nms_simplex_min(nms_objective fn, void* ctx, double* x, const double* step, int dim,
                       double tol, int max_eval) {
    double v[NMS_MAX_DIM + 1][NMS_MAX_DIM], fv[NMS_MAX_DIM + 1];
    double c[NMS_MAX_DIM], xr[NMS_MAX_DIM], xe[NMS_MAX_DIM];
    int i, j, n_eval = 0;

    if (dim <= 0) return fn(x, ctx);
    for (i = 0; i <= dim; i++) {
        for (j = 0; j < dim; j++) v[i][j] = x[j] + (i == j + 1 ? step[j] : 0.0);
        fv[i] = fn(v[i], ctx);
        n_eval++;
    }
    for (;;) {
        int lo = 0, hi = 0, nh = 0;
        double fr, fe;
        for (i = 1; i <= dim; i++) {
            if (fv[i] < fv[lo]) lo = i;
            if (fv[i] > fv[hi]) hi = i;
        }
        nh = lo;
        for (i = 0; i <= dim; i++)
            if (i != hi && fv[i] >= fv[nh]) nh = i;
        /* Stop when the values and the simplex have shrunk below tol. */
        {
            double size = 0.0;
            for (i = 0; i <= dim; i++)
                for (j = 0; j < dim; j++) {
                    double d = fabs(v[i][j] - v[lo][j]);
                    if (d > size) size = d;
                }
            if (size <= tol || n_eval >= max_eval) break;
        }
        for (j = 0; j < dim; j++) {
            c[j] = 0.0;
            for (i = 0; i <= dim; i++)
                if (i != hi) c[j] += v[i][j];
            c[j] /= dim;
        }
        for (j = 0; j < dim; j++) xr[j] = c[j] + (c[j] - v[hi][j]);
        fr = fn(xr, ctx);
        n_eval++;
        if (fr < fv[lo]) {
            for (j = 0; j < dim; j++) xe[j] = c[j] + 2.0 * (c[j] - v[hi][j]);
            fe = fn(xe, ctx);
            n_eval++;
            if (fe < fr) {
                memcpy(v[hi], xe, sizeof(double) * (size_t)dim);
                fv[hi] = fe;
            } else {
                memcpy(v[hi], xr, sizeof(double) * (size_t)dim);
                fv[hi] = fr;
            }
        } else if (fr < fv[nh]) {
            memcpy(v[hi], xr, sizeof(double) * (size_t)dim);
            fv[hi] = fr;
        } else {
            /* Contract towards the better of the worst and the reflection. */
            int outside = fr < fv[hi];
            for (j = 0; j < dim; j++)
                xe[j] = outside ? c[j] + 0.5 * (xr[j] - c[j]) : c[j] + 0.5 * (v[hi][j] - c[j]);
            fe = fn(xe, ctx);
            n_eval++;
            if (fe < (outside ? fr : fv[hi])) {
                memcpy(v[hi], xe, sizeof(double) * (size_t)dim);
                fv[hi] = fe;
            } else {
                for (i = 0; i <= dim; i++) {
                    if (i == lo) continue;
                    for (j = 0; j < dim; j++) v[i][j] = v[lo][j] + 0.5 * (v[i][j] - v[lo][j]);
                    fv[i] = fn(v[i], ctx);
                    n_eval++;
                }
            }
        }
    }
    {
        int lo = 0;
        for (i = 1; i <= dim; i++)
            if (fv[i] < fv[lo]) lo = i;
        memcpy(x, v[lo], sizeof(double) * (size_t)dim);
        return fv[lo];
    }
}

double nms_unit_spectrum(char model, double kappa, double f, double fs) {
    if (model == 'P')
        return 2.0 * pow(fs, 0.5 * kappa) * pow(2.0 * sin(NMS_PI * f / fs), kappa) / fs;
    return 2.0 / fs;
}

/* Unit spectrum of one record. */
static double unit_spectrum(const noise_model* m, double f, double fs) {
    if (m->model == 'P' && m->n_pvec > 0) return nms_unit_spectrum('P', m->pvec[0], f, fs);
    return nms_unit_spectrum('W', 0.0, f, fs);
}

double nms_model_spectrum(double f, double fs, const noise_model* nm, int n_models) {
    double s = 0.0;
    int m;
    for (m = 0; m < n_models; m++)
        s += nm[m].sigma[0] * nm[m].sigma[0] * unit_spectrum(&nm[m], f, fs);
    return s;
}

/* The likelihood of given log-ratios, as needed by both searches (the
 * outer index search and the amplitude search of the debiased fit). */
typedef struct {
    const double* P;
    int n_psd;
    int n_comp;
    const double* unit; /* n_comp x n_psd unit spectra */
    double* model;      /* n_psd work */
    double scale;       /* last scale returned by whittle_MLE */
} ratio_problem;

static void weights(const double* x, int n_comp, double* w) {
    double sum = 1.0;
    int c;
    for (c = 1; c < n_comp; c++) {
        double xc = x[c - 1] > LOG_RATIO_LIMIT
                        ? LOG_RATIO_LIMIT
                        : (x[c - 1] < -LOG_RATIO_LIMIT ? -LOG_RATIO_LIMIT : x[c - 1]);
        w[c] = exp(xc);
        sum += w[c];
    }
    w[0] = 1.0;
    for (c = 0; c < n_comp; c++) w[c] /= sum;
}

static double ratio_cost(const double* x, void* ctx) {
    ratio_problem* pr = (ratio_problem*)ctx;
    double w[NMS_MAX_DIM + 1];
    int c, j;
    weights(x, pr->n_comp, w);
    for (j = 0; j < pr->n_psd; j++) {
        double s = 0.0;
        for (c = 0; c < pr->n_comp; c++)
            s += w[c] * pr->unit[(size_t)c * (size_t)pr->n_psd + (size_t)j];
        pr->model[j] = s > NMS_TINY_POWER ? s : NMS_TINY_POWER;
    }
    return -whittle_MLE(pr->P, pr->model, pr->n_psd, &pr->scale, 0);
}

/* Orders the records white first; returns 0 when the set is not usable. */
static int component_order(const noise_model* nm, int n_models, int* order) {
    int m, n = 1, white = -1;
    if (n_models < 1 || n_models > NMS_MAX_DIM) return 0;
    for (m = 0; m < n_models; m++) {
        if (nm[m].model == 'W') {
            if (white >= 0) return 0;
            white = m;
        } else if (nm[m].model == 'P' && nm[m].n_pvec >= 1) {
            order[n++] = m;
        } else {
            return 0;
        }
    }
    if (white < 0) return 0;
    order[0] = white;
    return n;
}

double nms_ratio_search(const double* P, const double* unit, int n_psd, int n_comp, double tol,
                        double* sigma, double* model) {
    double x[NMS_MAX_DIM], step[NMS_MAX_DIM], w[NMS_MAX_DIM + 1], best;
    ratio_problem pr;
    int c;

    pr.P = P;
    pr.n_psd = n_psd;
    pr.n_comp = n_comp;
    pr.unit = unit;
    pr.model = model;
    /* Start from equal shares, then a second start from the best point
     * guards against a simplex stuck on the flat end of a log-ratio. */
    for (c = 0; c < n_comp - 1; c++) {
        x[c] = 0.0;
        step[c] = RATIO_STEP;
    }
    nms_simplex_min(ratio_cost, &pr, x, step, n_comp - 1, tol, RATIO_MAX_EVAL);
    best = -nms_simplex_min(ratio_cost, &pr, x, step, n_comp - 1, tol, RATIO_MAX_EVAL);
    ratio_cost(x, &pr); /* the scale at the optimum */
    weights(x, n_comp, w);
    for (c = 0; c < n_comp; c++) sigma[c] = pr.scale * sqrt(w[c]);
    return best;
}

double whittle_inner_simplex(double* P, double* f, int n_psd, double fs, data_kernel dk,
                             noise_model* nm, int n_models, options op, int flag) {
    int order[NMS_MAX_DIM + 1], n_comp, c, j;
    double sigma[NMS_MAX_DIM + 1], best;
    double tol = op.tol != NULL ? op.tol[0] : SEARCH_TOL;
    double *unit, *model;
    (void)dk;

    n_comp = component_order(nm, n_models, order);
    if (n_comp == 0 || n_psd < 1) return NAN;
    /* Out of memory: NaN, as for a model it cannot use. */
    unit = (double*)nms_alloc((size_t)(n_comp + 1) * (size_t)n_psd, sizeof(double));
    if (unit == NULL) return NAN;
    model = unit + (size_t)n_comp * (size_t)n_psd;
    for (c = 0; c < n_comp; c++)
        for (j = 0; j < n_psd; j++)
            unit[(size_t)c * (size_t)n_psd + (size_t)j] = unit_spectrum(&nm[order[c]], f[j], fs);
    best = nms_ratio_search(P, unit, n_psd, n_comp, tol, sigma, model);
    if (flag == 1)
        for (c = 0; c < n_comp; c++) nm[order[c]].sigma[0] = sigma[c];
    if (op.verbose > 0 && op.fpout != NULL)
        fprintf(op.fpout, "whittle_inner_simplex: log-likelihood %.6f\n", best);
    free(unit);
    return best;
}

typedef struct {
    double *P, *f;
    int n_psd;
    double fs;
    data_kernel dk;
    noise_model* nm;
    int n_models;
    options op;
    int idx[NMS_MAX_DIM];
    int n_idx;
} kappa_problem;

static double outer_kappa_cost(const double* x, void* ctx) {
    kappa_problem* kp = (kappa_problem*)ctx;
    double penalty = 0.0;
    int i;
    for (i = 0; i < kp->n_idx; i++) {
        const double k = nms_kappa_in_range(x[i], &penalty);
        kp->nm[kp->idx[i]].pvec[0] = k;
    }
    return -whittle_inner_simplex(kp->P, kp->f, kp->n_psd, kp->fs, kp->dk, kp->nm, kp->n_models,
                                  kp->op, 0) +
           penalty;
}

double whittle_outer_simplex(double* P, double* f, int n_psd, time_series ts, data_kernel dk,
                             noise_model* nm, int n_models, options op) {
    kappa_problem kp;
    double x[NMS_MAX_DIM], step[NMS_MAX_DIM];
    double tol = op.tol != NULL ? op.tol[0] : SEARCH_TOL;
    int m, i;

    kp.P = P;
    kp.f = f;
    kp.n_psd = n_psd;
    kp.fs = ts.fs;
    kp.dk = dk;
    kp.nm = nm;
    kp.n_models = n_models;
    kp.op = op;
    kp.op.verbose = 0;
    kp.n_idx = 0;
    for (m = 0; m < n_models && kp.n_idx < NMS_MAX_DIM; m++)
        if (nm[m].model == 'P' && nm[m].n_pvec >= 1 && nm[m].pvec_flag[0] == NMS_PARAM_ESTIMATED) {
            kp.idx[kp.n_idx] = m;
            x[kp.n_idx] = nm[m].pvec[0];
            if (!(x[kp.n_idx] >= NMS_KAPPA_LO && x[kp.n_idx] <= NMS_KAPPA_HI)) x[kp.n_idx] = -1.0;
            step[kp.n_idx] = OUTER_KAPPA_STEP;
            kp.n_idx++;
        }
    nms_simplex_min(outer_kappa_cost, &kp, x, step, kp.n_idx, tol, OUTER_MAX_EVAL);
    for (i = 0; i < kp.n_idx; i++) nm[kp.idx[i]].pvec[0] = nms_kappa_clamp(x[i]);
    return whittle_inner_simplex(P, f, n_psd, ts.fs, dk, nm, n_models, op, 1);
}
