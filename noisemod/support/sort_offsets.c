/*
 * sort_offsets.c: the offsets that get a column in create_A_and_d.
 * Kept offsets are sorted, mapped to the first row at or after them by a
 * binary search, and an offset mapping to the row of an earlier one is
 * dropped (its column would repeat that one).
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <stdlib.h>

int sort_offsets(time_series ts, int component, int* timeIndex) {
    int k, used = 0, kept = 0;
    double* chosen;
    (void)component;

    if (ts.n_offsets <= 0 || ts.n_data <= 0) return 0;
    chosen = (double*)nms_alloc((size_t)ts.n_offsets, sizeof(double));
    for (k = 0; k < ts.n_offsets; k++) {
        double e = ts.offsets[k];
        /* NaN fails both comparisons and is dropped. */
        if (e > ts.t[0] && e <= ts.t[ts.n_data - 1]) chosen[used++] = e;
    }
    qsort(chosen, (size_t)used, sizeof(double), comp_double_asc);
    for (k = 0; k < used; k++) {
        int lo = 0, hi = ts.n_data - 1;
        while (lo < hi) { /* first row with t >= chosen[k] */
            int mid = lo + (hi - lo) / 2;
            if (ts.t[mid] < chosen[k])
                lo = mid + 1;
            else
                hi = mid;
        }
        if (kept > 0 && timeIndex[kept - 1] == lo) continue;
        timeIndex[kept++] = lo;
    }
    free(chosen);
    return kept;
}
