/*
 * sort_offsets.c: the offsets that get a column in create_A_and_d.
 * Kept offsets are sorted, mapped to the first row at or after them by a
 * binary search, and an offset mapping to the row of an earlier one is
 * dropped (its column would repeat that one).
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <stdlib.h>

/* First row with t >= e (binary search). */
static int first_row_at(const time_series* ts, double e) {
    int lo = 0, hi = ts->n_data - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (ts->t[mid] < e)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* The same result without room for a sorted copy (memory ran out): the
 * offsets are taken in time order by repeated selection, O(n_offsets^2). */
static int sorted_in_place(time_series ts, int* timeIndex) {
    int kept = 0, k;
    double last = ts.t[0]; /* offsets at or before t[0] are dropped */
    for (;;) {
        double next = 0.0;
        int found = 0, row;
        for (k = 0; k < ts.n_offsets; k++) {
            double e = ts.offsets[k];
            if (e > last && e <= ts.t[ts.n_data - 1] && (!found || e < next)) {
                next = e;
                found = 1;
            }
        }
        if (!found) return kept;
        last = next;
        row = first_row_at(&ts, next);
        if (kept > 0 && timeIndex[kept - 1] == row) continue;
        timeIndex[kept++] = row;
    }
}

int sort_offsets(time_series ts, int component, int* timeIndex) {
    int k, used = 0, kept = 0;
    double* chosen;
    (void)component;

    if (ts.n_offsets <= 0 || ts.n_data <= 0) return 0;
    chosen = (double*)nms_alloc((size_t)ts.n_offsets, sizeof(double));
    if (chosen == NULL) return sorted_in_place(ts, timeIndex);
    for (k = 0; k < ts.n_offsets; k++) {
        double e = ts.offsets[k];
        /* NaN fails both comparisons and is dropped. */
        if (e > ts.t[0] && e <= ts.t[ts.n_data - 1]) chosen[used++] = e;
    }
    qsort(chosen, (size_t)used, sizeof(double), comp_double_asc);
    for (k = 0; k < used; k++) {
        int row = first_row_at(&ts, chosen[k]);
        if (kept > 0 && timeIndex[kept - 1] == row) continue;
        timeIndex[kept++] = row;
    }
    free(chosen);
    return kept;
}
