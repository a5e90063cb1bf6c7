/*
 * avevar.c: mean and sample variance by the corrected two-pass formula
 * (contract in timeseries.h).
 */
#include "timeseries.h"

void avevar(const double* data, int n, double* ave, double* var) {
    double sum = 0.0, mean, s, ss = 0.0, ep = 0.0, nd;
    int j;

    /* No values: both results are 0/0. */
    nd = n > 0 ? (double)n : 0.0;

    for (j = 0; j < n; j++) sum += data[j];
    mean = sum / nd;

    /*
     * Sum of squared deviations, less the square of their sum over n: that
     * term is zero in exact arithmetic and cancels the rounding error left
     * in the mean.
     */
    for (j = 0; j < n; j++) {
        s = data[j] - mean;
        ep += s;
        ss += s * s;
    }
    *ave = mean;
    *var = (ss - ep * ep / nd) / (nd - 1.0);
}
