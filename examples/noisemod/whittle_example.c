/*
 * whittle_example.c: a plain C program using the noisemod library.
 *
 * It builds the design matrix of a short quarterly series (intercept,
 * slope, annual sine and cosine, one offset), then fits the spectral index
 * of a power-law noise model to a spectrum through psd_wrapper, whose
 * inner search here is a small grid over the index scored by whittle_MLE.
 * It supplies the three routines the library calls: sort_offsets,
 * whittle_inner_simplex and whittle_outer_simplex.
 *
 * Build against an installed library:
 *   cc -std=c99 whittle_example.c -I<prefix>/include -L<prefix>/lib \
 *      -lnoisemod -lm -o whittle_example
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "timeseries.h"

/* Offsets inside the span of t, ascending; each starts at the first epoch
   at or after it. */
int sort_offsets(time_series ts, int component, int* timeIndex) {
    double* chosen;
    int k, i, used = 0;

    (void)component;
    if (ts.n_offsets <= 0 || ts.n_data <= 0) return 0;
    chosen = malloc((size_t)ts.n_offsets * sizeof(double));
    if (chosen == NULL) abort();
    for (k = 0; k < ts.n_offsets; k++)
        if (ts.offsets[k] >= ts.t[0] && ts.offsets[k] <= ts.t[ts.n_data - 1])
            chosen[used++] = ts.offsets[k];
    qsort(chosen, (size_t)used, sizeof(double), comp_double_asc);
    for (k = 0; k < used; k++) {
        for (i = 0; i < ts.n_data && ts.t[i] < chosen[k]; i++)
            ;
        timeIndex[k] = i;
    }
    free(chosen);
    return used;
}

/* Grid search over the spectral index kappa of the model P(f) = f^kappa:
   keeps the index with the largest Whittle likelihood and reports it
   through the model's pvec and the kernel's MLE slot. */
double whittle_inner_simplex(double* P, double* f, int n_psd, double fs, data_kernel dk,
                             noise_model* nm, int n_models, options op, int flag) {
    double* Pfull = malloc((size_t)n_psd * sizeof(double));
    double best = -HUGE_VAL, best_kappa = 0.0, best_scale = 0.0;
    int step, j;

    (void)fs;
    (void)n_models;
    (void)flag;
    if (Pfull == NULL) abort();
    for (step = 0; step <= 12; step++) {
        double kappa = -3.0 + 0.25 * step, scale, ll;
        for (j = 0; j < n_psd; j++) Pfull[j] = pow(f[j], kappa);
        ll = whittle_MLE(P, Pfull, n_psd, &scale, 0);
        if (ll > best) {
            best = ll;
            best_kappa = kappa;
            best_scale = scale;
        }
    }
    free(Pfull);
    nm[0].pvec[0] = best_kappa;
    dk.MLE[0] = best;
    fprintf(op.fpout, "spectral index %.2f, scale %.6f, log-likelihood %.6f\n", best_kappa,
            best_scale, best);
    return best;
}

/* Not reached here: every spectral parameter carries a non-zero flag. */
double whittle_outer_simplex(double* P, double* f, int n_psd, time_series ts, data_kernel dk,
                             noise_model* nm, int n_models, options op) {
    (void)P;
    (void)f;
    (void)n_psd;
    (void)ts;
    (void)dk;
    (void)nm;
    (void)n_models;
    fprintf(op.fpout, "outer search not provided\n");
    return 0.0;
}

/* Prints a value, with the rounding residue of sin(pi) shown as 0. */
static void put(double v) {
    printf(" %9.4f", fabs(v) < 1e-12 ? 0.0 : v);
}

int main(void) {
    /* Quarterly epochs in years, one component, an offset at 2020.6. */
    double t[6] = {2020.0, 2020.25, 2020.5, 2020.75, 2021.0, 2021.25};
    double data[6] = {1.0, 3.5, 2.0, 7.5, 4.0, 9.5};
    double err[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    double offs[1] = {2020.6};
    double periods[1] = {1.0};
    time_series ts = {0};
    data_kernel dk;
    int i, c;

    /* A spectrum of flicker noise (P proportional to 1/f) of scale 2. */
    double f[4] = {1.0, 2.0, 4.0, 8.0};
    double P[4] = {4.0, 2.0, 1.0, 0.5};
    int flags[1] = {1};
    double pvec[1] = {0.0};
    noise_model nm = {0};
    options op = {0};

    ts.n_data = 6;
    ts.n_series = 1;
    ts.n_offsets = 1;
    ts.t = t;
    ts.data = data;
    ts.formal_error = err;
    ts.offsets = offs;
    ts.n_psd = 4;
    ts.f = f;
    ts.P = P;
    ts.fs = 4.0;

    dk = create_A_and_d(ts, periods, 1, 0, 1);
    printf("noisemod %s: design matrix %d x %d\n", version, dk.n_data, dk.n_par);
    for (c = 0; c < dk.n_par; c++) printf(" %9s", par_names[dk.name_id[c]]);
    printf("\n");
    for (i = 0; i < dk.n_data; i++) {
        for (c = 0; c < dk.n_par; c++) put(dk.A[i + dk.n_data * c]);
        printf("   d = %.2f\n", dk.d[i]);
    }

    nm.model = 'P';
    nm.n_pvec = 1;
    nm.pvec_flag = flags;
    nm.pvec = pvec;
    op.fpout = stdout;
    psd_wrapper(&nm, 1, ts, dk, op, P, f, 4);
    printf("fitted index %.2f, kernel MLE %.6f\n", nm.pvec[0], dk.MLE[0]);

    free(dk.name_id);
    free(dk.alt_id);
    free(dk.MLE);
    free(dk.A);
    free(dk.d);
    free(dk.dd);
    free(dk.params);
    free(dk.covar);
    return 0;
}
