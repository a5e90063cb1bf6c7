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
nms_fft* nms_fft_new(int n);
void nms_fft_free(nms_fft* plan);
void nms_fft_forward(const nms_fft* plan, const double* in, double* out);
void nms_fft_inverse(const nms_fft* plan, const double* in, double* out);
/* Smallest product of 2, 3 and 5 that is even and at least n. */
int nms_fft_good_size(int n);

/* Range of the spectral index searched by the estimators, kept a little
 * inside (-3, 1): it reaches beyond random walk (-2), and a fixed index
 * outside it is refused (NMS_ERR_MODEL). */
#define NMS_KAPPA_LO (-2.95)
#define NMS_KAPPA_HI 0.95

/* A trial index of a simplex search, kept inside the searched range; what
 * lay outside is added to *penalty (1000 per unit of index), so that the
 * search walks back in. */
static inline double nms_kappa_in_range(double k, double* penalty) {
    if (k < NMS_KAPPA_LO) {
        *penalty += 1e3 * (NMS_KAPPA_LO - k);
        return NMS_KAPPA_LO;
    }
    if (k > NMS_KAPPA_HI) {
        *penalty += 1e3 * (k - NMS_KAPPA_HI);
        return NMS_KAPPA_HI;
    }
    return k;
}

/* malloc/calloc that end the program with a message when memory runs out. */
void* nms_alloc(size_t count, size_t size);

/* Nelder-Mead minimisation of fn over dim variables from x (written back
 * with the minimum); step gives the initial simplex edge per variable.
 * Returns the minimum found. */
typedef double (*nms_objective)(const double* x, void* ctx);
double nms_simplex_min(nms_objective fn, void* ctx, double* x, const double* step, int dim,
                       double tol, int max_eval);

/* Amplitudes of n_comp components (the first white) maximising whittle_MLE
 * of P against sum_c sigma_c^2 unit[c*n_psd + j]; returns the maximum. */
double nms_ratio_search(const double* P, const double* unit, int n_psd, int n_comp, double tol,
                        double* sigma);

/* Grid index of each epoch, k[i] = round((t[i] - t[0]) / dt); returns the
 * number of grid points t[0] .. t[n-1], or -1 when an epoch lies more than
 * a quarter step off the grid or does not advance by at least one step. */
int nms_grid(const double* t, int n, double dt, int* k);

/* The fractional-summation coefficients of index kappa: h_k of
 * (1 - z)^(kappa/2), n of them. */
void nms_power_law_coeffs(double* h, int n, double kappa);

#ifdef __cplusplus
}
#endif

#endif
