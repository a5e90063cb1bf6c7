/*
 * index_search.c: the spectral indices that maximise the debiased Whittle
 * likelihood, the amplitudes profiled at every trial. One index: a coarse
 * scan, then Brent's method between the neighbours of the best scan point;
 * several: a Nelder-Mead simplex.
 */
#include "index_search.h"

#include "amplitudes.h"

#include <math.h>
#include <string.h>

/* An index to 0.005 is far inside its uncertainty (0.05 or more even for
 * 20 years of daily data). */
#define INDEX_TOL 5e-3
/* Evaluation limits (each one expected periodogram): Brent reaches
 * INDEX_TOL from a bracket of 1.2 in about 10; a simplex over up to three
 * indices in well under 120. */
#define BRENT_MAX_EVAL 60
#define SIMPLEX_MAX_EVAL 120
/* Initial simplex edge in an index: a fifth of the span from white to
 * random walk. */
#define SIMPLEX_KAPPA_STEP 0.4
/* The coarse scan of a single index: six points 0.6 apart across the
 * searched range, so that a second, lesser maximum of a short series
 * cannot hold the search. */
#define N_SCAN 6
static const double scan_kappa[N_SCAN] = {-2.6, -2.0, -1.4, -0.8, -0.2, 0.5};

/* Minus the profiled debiased Whittle likelihood at trial indices x. */
static double debiased_kappa_cost(const double* x, void* ctx) {
    nms_index_search* st = (nms_index_search*)ctx;
    double penalty = 0.0;
    int i;
    int nf = st->sp->nf, pp = st->sp->p * st->sp->p;
    double cost;
    for (i = 0; i < st->n_est; i++) {
        const double k = nms_kappa_in_range(x[i], &penalty);
        nms_power_law_expected(st->sp, k, st->unit + (size_t)st->est[i] * nf,
                               st->trial_S + (size_t)i * pp);
    }
    cost =
        -nms_amplitude_ml(st->sp->I, st->unit, nf, st->n_comp, st->have_best, st->sigma) + penalty;
    if (!st->have_best || cost < st->best_cost) {
        st->have_best = 1;
        st->best_cost = cost;
        for (i = 0; i < st->n_est; i++)
            memcpy(st->best_unit + (size_t)i * nf, st->unit + (size_t)st->est[i] * nf,
                   sizeof(double) * (size_t)nf);
        memcpy(st->best_S, st->trial_S, sizeof(double) * (size_t)st->n_est * (size_t)pp);
    }
    return cost;
}

/* Brent's minimisation of fn in [a, b] from x, where fn is fx (parabolic
 * steps with golden section fall-back) to an absolute tolerance tol;
 * returns the minimiser. w and v are two more points already evaluated
 * (fw, fv; the next best and the one before), so that the first step can
 * be the parabola through all three. Used for a single searched index,
 * where it needs about half the evaluations of a one-dimensional simplex. */
static double brent_min(nms_objective fn, void* ctx, double a, double b, double x, double fx,
                        double w, double fw, double v, double fv, double tol, int max_eval) {
    const double cgold = 0.3819660112501051; /* (3 - sqrt 5) / 2, the golden section */
    /* e, the step before last, as long as the bracket: a parabolic first
     * step is allowed. */
    double d = 0.0, e = b - a;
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

void nms_search_indices(nms_index_search* st, double* kappa, double* Sc) {
    double x[NMS_MAX_COMP], step[NMS_MAX_COMP];
    int i;
    if (st->n_est == 0) return;
    st->have_best = 0;
    for (i = 0; i < st->n_est; i++) {
        x[i] = kappa[st->est[i]];
        step[i] = SIMPLEX_KAPPA_STEP;
    }
    if (st->n_est == 1) {
        double cost[N_SCAN], lo, hi;
        int b = 0, w, v;
        for (i = 0; i < N_SCAN; i++) {
            cost[i] = debiased_kappa_cost(&scan_kappa[i], st);
            if (cost[i] < cost[b]) b = i;
        }
        lo = b > 0 ? scan_kappa[b - 1] : NMS_KAPPA_LO;
        hi = b < N_SCAN - 1 ? scan_kappa[b + 1] : NMS_KAPPA_HI;
        /* The neighbours of the best scan point seed the parabola. */
        w = b > 0 ? b - 1 : b + 1;
        v = b < N_SCAN - 1 ? b + 1 : b - 1;
        if (cost[v] < cost[w]) {
            int t = v;
            v = w;
            w = t;
        }
        x[0] = brent_min(debiased_kappa_cost, st, lo, hi, scan_kappa[b], cost[b], scan_kappa[w],
                         cost[w], scan_kappa[v], cost[v], INDEX_TOL, BRENT_MAX_EVAL);
    } else {
        nms_simplex_min(debiased_kappa_cost, st, x, step, st->n_est, INDEX_TOL, SIMPLEX_MAX_EVAL);
    }
    /* The searches return their best trial: its spectra are kept. */
    for (i = 0; i < st->n_est; i++) {
        int c = st->est[i], nf = st->sp->nf, pp = st->sp->p * st->sp->p;
        kappa[c] = nms_kappa_clamp(x[i]);
        memcpy(st->unit + (size_t)c * nf, st->best_unit + (size_t)i * nf,
               sizeof(double) * (size_t)nf);
        memcpy(Sc + (size_t)c * pp, st->best_S + (size_t)i * pp, sizeof(double) * (size_t)pp);
    }
}
