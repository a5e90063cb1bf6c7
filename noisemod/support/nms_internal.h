/*
 * nms_internal.h: helpers shared by the members of the noisemod companion
 * library; not installed.
 */
#ifndef NMS_INTERNAL_H
#define NMS_INTERNAL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Complex FFT of one length, both directions, unnormalised. Data are
 * interleaved (re, im) doubles. */
typedef struct nms_fft nms_fft;
nms_fft *nms_fft_new(int n);
void nms_fft_free(nms_fft *plan);
void nms_fft_forward(const nms_fft *plan, const double *in, double *out);
void nms_fft_inverse(const nms_fft *plan, const double *in, double *out);
/* Smallest product of 2, 3 and 5 that is even and at least n. */
int nms_fft_good_size(int n);

/* malloc/calloc that end the program with a message when memory runs out. */
void *nms_alloc(size_t count, size_t size);

/* Nelder-Mead minimisation of fn over dim variables from x (written back
 * with the minimum); step gives the initial simplex edge per variable.
 * Returns the minimum found. */
typedef double (*nms_objective)(const double *x, void *ctx);
double nms_simplex_min(nms_objective fn, void *ctx, double *x,
                       const double *step, int dim, double tol,
                       int max_eval);

/* Amplitudes of n_comp components (the first white) maximising whittle_MLE
 * of P against sum_c sigma_c^2 unit[c*n_psd + j]; returns the maximum. */
double nms_ratio_search(const double *P, const double *unit, int n_psd,
                        int n_comp, double tol, double *sigma);

/* Grid index of each epoch, k[i] = round((t[i] - t[0]) / dt); returns the
 * number of grid points t[0] .. t[n-1], or -1 when an epoch lies more than
 * a quarter step off the grid or does not advance by at least one step. */
int nms_grid(const double *t, int n, double dt, int *k);

/* The fractional-summation coefficients of index kappa: h_k of
 * (1 - z)^(kappa/2), n of them. */
void nms_power_law_coeffs(double *h, int n, double kappa);

#ifdef __cplusplus
}
#endif

#endif
