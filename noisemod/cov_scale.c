/*
 * cov_scale.c: white-noise plus power-law covariance from a unit power-law
 * covariance (contract in timeseries.h).
 */
#include "timeseries.h"

void cov_scale(const double* C_unit, int nrow, const double* params, double* C) {
    double wh2, pl2;
    size_t nr, e, i;

    if (nrow <= 0) return;
    nr = (size_t)nrow;

    wh2 = params[0] * params[0]; /* white-noise variance */
    pl2 = params[1] * params[1]; /* power-law variance */

    /* Each entry is read before it is written, so C may be C_unit. */
    for (e = 0; e < nr * nr; e++) C[e] = pl2 * C_unit[e];
    for (i = 0; i < nr; i++) C[i + nr * i] += wh2;
}
