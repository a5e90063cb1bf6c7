/*
 * whittle_MLE.c: Whittle log-likelihood with the scale in closed form
 * (contract in timeseries.h).
 */
#include "timeseries.h"

#include <math.h>

double whittle_MLE(const double* P, const double* Pfull, int n_psd, double* r, int end_flag) {
    double c1 = 0.0, c2 = 0.0, N, ratio, result;
    int j;

    (void)end_flag; /* part of the calling form; has no effect */

    /* c1 = sum ln Pfull, c2 = sum P / Pfull, over every point passed. */
    for (j = 0; j < n_psd; j++) {
        c1 += log(Pfull[j]);
        c2 += P[j] / Pfull[j];
    }

    /* sigma^2 = c2 / N maximises the likelihood; no points give 0/0. */
    N = n_psd > 0 ? (double)n_psd : 0.0;
    ratio = c2 / N;
    result = -(N * log(ratio) + c1 + N);

    *r = sqrt(ratio);
    return result;
}
