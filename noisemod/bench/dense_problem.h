// The linear model of a simulated series (intercept, trend, annual and
// semi-annual terms, its offset) as a problem of the dense REML reference.
#ifndef NOISEMOD_BENCH_DENSE_PROBLEM_H
#define NOISEMOD_BENCH_DENSE_PROBLEM_H

#include "dense_reml.h"
#include "simulate.h"

inline dense::Problem dense_problem_of(const sim::Series& s) {
    const int n = static_cast<int>(s.t.size());
    time_series ts = nms_time_series_alloc(n, 1, 1);
    for (int i = 0; i < n; ++i) {
        ts.t[i] = s.t[i];
        ts.data[i] = s.y[i];
    }
    ts.offsets[0] = s.offset_day;
    double periods[2] = {365.25, 182.625};
    data_kernel dk = create_A_and_d(ts, periods, 2, 0, 1);
    dense::Problem pr;
    pr.n = n;
    pr.p = dk.n_par;
    pr.N = static_cast<int>(s.t.back()) + 1;
    pr.fs = sim::FS;
    for (double t : s.t) pr.k.push_back(static_cast<int>(t));
    pr.y.assign(dk.d, dk.d + n);
    pr.A.assign(dk.A, dk.A + static_cast<std::size_t>(n) * dk.n_par);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
    return pr;
}

#endif
