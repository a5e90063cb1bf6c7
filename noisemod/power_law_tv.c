/*
 * power_law_tv.c: coefficients of the binomial series of (1 - z)^degree
 * (contract in timeseries.h).
 */
#include "timeseries.h"

void power_law_tv(double* tv, int n, double degree) {
    int k;

    if (n <= 0) return;
    /*
     * h_k = h_{k-1} * ((k-1) - degree) / k: the ratio is rounded to double
     * before the product, term by term in increasing k. For a whole
     * non-negative degree the factor at k = degree+1 is exactly 0, so the
     * series ends there.
     */
    tv[0] = 1.0;
    for (k = 1; k < n; k++) tv[k] = tv[k - 1] * (((double)(k - 1) - degree) / (double)k);
}
