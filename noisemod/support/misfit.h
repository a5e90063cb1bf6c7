/*
 * misfit.h: the tests of the fitted model against the residuals (see
 * nms_misfit in noisemod_support.h); not installed.
 */
#ifndef NMS_MISFIT_H
#define NMS_MISFIT_H

#include "noisemod_support.h"
#include "nms_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int n;               /* epochs */
    const int* k;        /* grid point of each epoch (n) */
    const double* t;     /* epochs (n) */
    double fs;           /* sampling frequency (cycles per year): fs grid points a year */
    const double* resid; /* OLS residuals (n) */
    int nf;              /* used frequencies */
    const double* freq;  /* their frequencies, increasing (cycles per year) */
    const double* I;     /* residual periodogram there */
    const double* E;     /* its expectation under the fitted model */
    int has_index;       /* 1 when an index was estimated: the steepest */
    double kappa, kappa_sd;
    int has_slope;                         /* 1 when the design has a slope column: */
    double b_ols, var_ols, b_gls, var_gls; /* its estimates and variances */
    /* work: per pair of consecutive epochs (n / 2 + 1 of each) and per
     * year of the grid (n_years of each, see nms_misfit_years) */
    double* pair_d;   /* difference of the residuals over the pair */
    double* pair_dev; /* its absolute deviation from its segment's median */
    double* sorted;   /* a segment's differences, sorted for the median */
    int* pair_first;  /* index of the pair's first epoch */
    int n_years;
    int* seg_begin;  /* first pair of each year, then of each segment */
    int* seg_count;  /* pairs of each year, then of each segment */
    double* seg_dev; /* mean absolute deviation of each segment */
} nms_misfit_input;

/* Years of the grid of N points with sampling frequency fs (cycles per
 * year): the size of the work arrays of nms_misfit_input. */
int nms_misfit_years(int N, double fs);

void nms_misfit_tests(const nms_misfit_input* in, nms_misfit* out);

/* Upper tail of the regularised incomplete gamma function, Q(a, x) =
 * P(Gamma(a, 1) >= x), a > 0. */
double nms_gamma_q(double a, double x);

#ifdef __cplusplus
}
#endif

#endif
