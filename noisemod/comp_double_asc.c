/*
 * comp_double_asc.c: ascending comparison of doubles for qsort (contract
 * in timeseries.h).
 */
#include "timeseries.h"

int comp_double_asc(const void* p_1, const void* p_2) {
    double a = *(const double*)p_1;
    double b = *(const double*)p_2;

    /* Both comparisons are false for equal values and for any NaN. */
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
}
