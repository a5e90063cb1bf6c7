/*
 * fractional_diff.c: lower-triangular Toeplitz matrix of the power-law
 * filter (contract in timeseries.h).
 */
#include "timeseries.h"
#include "noisemod_internal.h"

#include <stdlib.h>

void fractional_diff(double* a, int n, double degree) {
    size_t nn, i, j;
    double* h;

    if (n <= 0) return;
    nn = (size_t)n;

    /* The filter's coefficients once, then shifted down column by column. */
    h = (double*)noisemod_calloc(nn, sizeof(double), "fractional_diff", "filter coefficients");
    power_law_tv(h, n, degree);

    /* Column i holds h_0 .. h_{n-1-i} from the diagonal down; the upper
       triangle is the caller's and stays as it was. */
    for (i = 0; i < nn; i++)
        for (j = i; j < nn; j++) a[nn * i + j] = h[j - i];

    free(h);
}
