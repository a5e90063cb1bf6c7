/*
 * support.c: the routines supplied by a program that links noisemod, in a
 * form the tests can observe (see support.h).
 */
#include "support.h"

#include <stdlib.h>
#include <string.h>

/* Each record keeps only the arguments of the most recent call, plus a call count that keeps
   growing until support_reset zeroes everything. */
sort_offsets_call support_sort_offsets;
search_call support_inner;
search_call support_outer;

/* This is the scripted answer for sort_offsets. active stays 0, so the plain rule applies, until
   support_script_offsets sets it. */
static struct {
    int active;
    int rows[16];
    int n_rows;
    int used_off;
} script;

void support_reset(void) {
    memset(&support_sort_offsets, 0, sizeof support_sort_offsets);
    memset(&support_inner, 0, sizeof support_inner);
    memset(&support_outer, 0, sizeof support_outer);
    memset(&script, 0, sizeof script);
}

void support_script_offsets(const int* rows, int n_rows, int used_off) {
    int k;

    script.active = 1;
    /* Only 16 slots exist, so a longer script is cut off: n_rows 20 keeps rows[0..15]. */
    script.n_rows = n_rows < 16 ? n_rows : 16;
    for (k = 0; k < script.n_rows; k++) script.rows[k] = rows[k];
    script.used_off = used_off;
}

/*
 * Rule: the offsets that lie within the span of t (t[0] to t[n_data-1]),
 * in ascending order, each starting at the first row whose epoch is at or
 * after the offset. The component plays no part.
 */
int sort_offsets(time_series ts, int component, int* timeIndex) {
    int k, i, used = 0;
    double* chosen;

    support_sort_offsets.calls++;
    support_sort_offsets.ts = ts;
    support_sort_offsets.component = component;
    support_sort_offsets.timeIndex = timeIndex;
    /* This starts at 1 and drops to 0 if any of the first ts.n_offsets entries is nonzero. */
    support_sort_offsets.zero_on_entry = 1;
    for (k = 0; k < ts.n_offsets; k++)
        if (timeIndex[k] != 0) support_sort_offsets.zero_on_entry = 0;

    /* A script bypasses the rule completely and writes min(script.n_rows, ts.n_offsets) rows. */
    if (script.active) {
        for (k = 0; k < script.n_rows && k < ts.n_offsets; k++) timeIndex[k] = script.rows[k];
        return script.used_off;
    }

    /* With no offsets or no data, it returns 0 and leaves timeIndex untouched. */
    if (ts.n_offsets <= 0 || ts.n_data <= 0) return 0;
    chosen = (double*)malloc((size_t)ts.n_offsets * sizeof(double));
    if (chosen == NULL) abort();
    /* Offsets outside [t[0], t[n_data-1]] are dropped, so used can be less than ts.n_offsets. */
    for (k = 0; k < ts.n_offsets; k++)
        if (ts.offsets[k] >= ts.t[0] && ts.offsets[k] <= ts.t[ts.n_data - 1])
            chosen[used++] = ts.offsets[k];
    qsort(chosen, (size_t)used, sizeof(double), comp_double_asc);
    /* A linear scan finds the first epoch at or after each offset. For example, with t = {0,1,2,5}
       and offset 3, the row is 3. */
    for (k = 0; k < used; k++) {
        i = 0;
        while (i < ts.n_data && ts.t[i] < chosen[k]) i++;
        timeIndex[k] = i;
    }
    free(chosen);
    return used;
}

/* It records its arguments and returns 1.0, which differs from the outer search's 2.0. */
double whittle_inner_simplex(double* P, double* f, int n_psd, double fs, data_kernel dk,
                             noise_model* nm, int n_models, options op, int flag) {
    support_inner.calls++;
    support_inner.P = P;
    support_inner.f = f;
    support_inner.n_psd = n_psd;
    support_inner.fs = fs;
    support_inner.dk = dk;
    support_inner.nm = nm;
    support_inner.n_models = n_models;
    support_inner.op = op;
    support_inner.flag = flag;
    return 1.0;
}

/* Only the outer fields are written; fs and flag keep the values they had. */
double whittle_outer_simplex(double* P, double* f, int n_psd, time_series ts, data_kernel dk,
                             noise_model* nm, int n_models, options op) {
    support_outer.calls++;
    support_outer.P = P;
    support_outer.f = f;
    support_outer.n_psd = n_psd;
    support_outer.ts = ts;
    support_outer.dk = dk;
    support_outer.nm = nm;
    support_outer.n_models = n_models;
    support_outer.op = op;
    return 2.0;
}
