/*
 * psd_wrapper.c: entry of the noise-parameter search (contract in
 * timeseries.h).
 */
#include "timeseries.h"

void psd_wrapper(noise_model* nm, int n_models, time_series ts, data_kernel dk, options op,
                 double* P, double* f, int n_psd) {
    int m, p, zero_flags = 0;

    /* A spectral parameter flagged 0 calls for the outer search. */
    for (m = 0; m < n_models; m++)
        for (p = 0; p < nm[m].n_pvec; p++)
            if (nm[m].pvec_flag[p] == 0) zero_flags++;

    /* The records go by value; the searches report through the arrays
       they refer to and op's streams, so their result is not needed. */
    if (zero_flags == 0)
        (void)whittle_inner_simplex(P, f, n_psd, ts.fs, dk, nm, n_models, op, 1);
    else
        (void)whittle_outer_simplex(P, f, n_psd, ts, dk, nm, n_models, op);
}
