/*
 * create_A_and_d.c: design matrix and data vector of one series (contract
 * in timeseries.h). Columns: intercept, optional slope, a sine and cosine
 * pair per period, one unit step per offset chosen by sort_offsets.
 */
#include "timeseries.h"
#include "noisemod_internal.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

/* 2 pi to double precision; the angle is (2 pi * dt) / period. */
#define TWO_PI 6.283185307179586

static const char* const FUNC = "create_A_and_d";

data_kernel create_A_and_d(time_series ts, const double* periods, int n_periods, int component,
                           int trend) {
    data_kernel dk;
    size_t n_data, n_offsets, n_per, nip, offset_start, n_par, i, k;
    int* timeIndex;
    int used_off;
    double t0;

    /* Negative counts describe no rows, offsets or periods. */
    n_data = ts.n_data > 0 ? (size_t)ts.n_data : 0;
    n_offsets = ts.n_offsets > 0 ? (size_t)ts.n_offsets : 0;
    n_per = n_periods > 0 ? (size_t)n_periods : 0;

    /* A component outside the record would read beyond data. */
    if (component < 0 || component >= ts.n_series)
        noisemod_fail(FUNC, "component %d outside 0 to %d", component, ts.n_series - 1);

    /* Offset selection by the linking program. */
    timeIndex = (int*)noisemod_calloc(n_offsets, sizeof(int), FUNC, "offset row index");
    used_off = sort_offsets(ts, component, timeIndex);
    if (used_off < 0 || (size_t)used_off > n_offsets)
        noisemod_fail(FUNC,
                      "sort_offsets returned %d offset columns, "
                      "expected 0 to %d",
                      used_off, (int)n_offsets);

    /* Column counts: intercept (and slope), periodic pairs, offsets. */
    nip = trend == 1 ? 2 : 1;
    offset_start = nip + 2 * n_per;
    n_par = offset_start + (size_t)used_off;
    if (n_per > (size_t)INT_MAX || n_par > (size_t)INT_MAX)
        noisemod_fail(FUNC, "%d periods give more columns than an int counts", n_periods);

    /* Every array zero-filled: params, covar and MLE stay zero. */
    dk.name_id = (int*)noisemod_calloc(n_par, sizeof(int), FUNC, "name_id");
    dk.alt_id = (int*)noisemod_calloc(n_par, sizeof(int), FUNC, "alt_id");
    dk.d = (double*)noisemod_calloc(n_data, sizeof(double), FUNC, "d");
    dk.dd = (double*)noisemod_calloc(n_data, sizeof(double), FUNC, "dd");
    if (n_data != 0 && n_par > (size_t)-1 / n_data)
        noisemod_fail(FUNC, "design matrix of %zu x %zu is too large", n_data, n_par);
    dk.A = (double*)noisemod_calloc(n_data * n_par, sizeof(double), FUNC, "design matrix A");
    dk.params = (double*)noisemod_calloc(n_par, sizeof(double), FUNC, "params");
    if (n_par > (size_t)-1 / n_par)
        noisemod_fail(FUNC, "covariance of %zu parameters is too large", n_par);
    dk.covar = (double*)noisemod_calloc(n_par * n_par, sizeof(double), FUNC, "covar");
    dk.MLE = (double*)noisemod_calloc(1, sizeof(double), FUNC, "MLE");

    /* The chosen series and its formal errors. */
    for (i = 0; i < n_data; i++) {
        size_t at = i * (size_t)ts.n_series + (size_t)component;
        dk.d[i] = ts.data[at];
        dk.dd[i] = ts.formal_error[at];
    }

    /* Time origin: the whole time unit at or before the first epoch. */
    t0 = n_data > 0 ? floor(ts.t[0]) : 0.0;

    /* Intercept. */
    dk.name_id[0] = NOISEMOD_INTERCEPT;
    dk.alt_id[0] = -1;
    for (i = 0; i < n_data; i++) dk.A[i] = 1.0;

    /* Slope, per time unit of t. */
    if (nip == 2) {
        dk.name_id[1] = NOISEMOD_SLOPE;
        dk.alt_id[1] = -1;
        for (i = 0; i < n_data; i++) dk.A[i + n_data] = ts.t[i] - t0;
    }

    /* Sine and cosine of each period, sine first. */
    for (k = 0; k < n_per; k++) {
        size_t cs = nip + 2 * k, cc = cs + 1;
        dk.name_id[cs] = NOISEMOD_SINE;
        dk.alt_id[cs] = (int)k;
        dk.name_id[cc] = NOISEMOD_COSINE;
        dk.alt_id[cc] = (int)k;
        for (i = 0; i < n_data; i++) {
            double angle = TWO_PI * (ts.t[i] - t0) / periods[k];
            dk.A[i + n_data * cs] = sin(angle);
            dk.A[i + n_data * cc] = cos(angle);
        }
    }

    /* Offsets: a unit step from the row sort_offsets gave on. */
    for (k = 0; k < (size_t)used_off; k++) {
        size_t col = offset_start + k;
        int first = timeIndex[k];
        dk.name_id[col] = NOISEMOD_OFFSET;
        dk.alt_id[col] = first;
        for (i = first > 0 ? (size_t)first : 0; i < n_data; i++) dk.A[i + n_data * col] = 1.0;
    }

    free(timeIndex);
    dk.n_par = (int)n_par;
    dk.n_data = (int)n_data;
    return dk;
}
