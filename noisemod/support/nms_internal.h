/*
 * nms_internal.h: helpers shared by the members of the noisemod companion
 * library; not installed.
 */
#ifndef NMS_INTERNAL_H
#define NMS_INTERNAL_H

#include <stddef.h>

#include "noisemod_support.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Complex FFT of one length, both directions, unnormalised. Data are
 * interleaved (re, im) doubles; in may be out at the smooth lengths (at
 * least 2, no prime factor beyond 5: the powers of two and every length
 * nms_fft_good_size returns). nms_fft_new returns NULL when out of memory.
 * A plan may be used by several threads at once: the transforms of smooth
 * lengths work in a scratch buffer of the calling thread, allocated when
 * the thread first needs one that large and kept until it ends (should
 * that allocation fail, the transform uses the plan's own buffer, one
 * thread at a time, so a transform never fails); lengths with a prime
 * factor beyond 5 take turns on the plan's scratch buffer. */
typedef struct nms_fft nms_fft;
nms_fft* nms_fft_new(int n);
/* The instruction sets of the transform of smooth lengths. nms_fft_new
 * takes the widest the processor has; they give the same bits. */
enum { NMS_FFT_SCALAR, NMS_FFT_SSE2, NMS_FFT_AVX2 };
/* A plan of a smooth length n on one of them, for the tests and
 * benchmarks that set them side by side; NULL when n is below 2 or has a
 * prime factor beyond 5, the build or the processor lacks that set, or
 * out of memory. */
nms_fft* nms_fft_new_path(int n, int path);
void nms_fft_free(nms_fft* plan);
void nms_fft_forward(const nms_fft* plan, const double* in, double* out);
void nms_fft_inverse(const nms_fft* plan, const double* in, double* out);
/* Smallest product of 2, 3 and 5 that is even and at least n: the
 * periodogram grid, whose length sets the frequencies. */
int nms_fft_good_size(int n);
/* Smallest power of two at least n (and at least 2): the grids of linear
 * convolutions, whose length is free beyond n, where the transform does
 * 10 to 15 % fewer instructions than at the nearest smooth length (16384
 * against 15000, all radix 4 against radix 4, 2, 3 and 5). Beyond 2^30,
 * nms_fft_good_size(n). */
int nms_fft_convolution_size(int n);

/* Range of the spectral index searched by the estimators, kept a little
 * inside (-3, 1): it reaches beyond random walk (-2), and a fixed index
 * outside it is refused (NMS_ERR_MODEL). */
#define NMS_KAPPA_LO (-2.95)
#define NMS_KAPPA_HI 0.95

/* Penalty per unit of index that a simplex trial pays outside the range:
 * far larger than any likelihood difference across the range, so that the
 * search walks back in. */
#define NMS_KAPPA_OUTSIDE_PENALTY 1e3

/* A trial index of a simplex search, kept inside the searched range; what
 * lay outside is added to *penalty, so that the search walks back in. */
static inline double nms_kappa_in_range(double k, double* penalty) {
    if (k < NMS_KAPPA_LO) {
        *penalty += NMS_KAPPA_OUTSIDE_PENALTY * (NMS_KAPPA_LO - k);
        return NMS_KAPPA_LO;
    }
    if (k > NMS_KAPPA_HI) {
        *penalty += NMS_KAPPA_OUTSIDE_PENALTY * (k - NMS_KAPPA_HI);
        return NMS_KAPPA_HI;
    }
    return k;
}

static inline double nms_kappa_clamp(double k) {
    return k < NMS_KAPPA_LO ? NMS_KAPPA_LO : (k > NMS_KAPPA_HI ? NMS_KAPPA_HI : k);
}

/* Smallest positive model power: keeps a logarithm finite where a model
 * spectrum underflows (it is far below any power a series can show). */
#define NMS_TINY_POWER 1e-300

#define NMS_PI 3.14159265358979323846

/* Zero-filled allocation of count elements (at least one); NULL when
 * memory runs out. Callers report NMS_ERR_MEMORY. */
void* nms_alloc(size_t count, size_t size);

/* Unit spectrum (amplitude 1) of one component at frequency f: white
 * (model 'W') 2 / fs, power law ('P', index kappa)
 * 2 fs^(kappa/2) (2 sin(pi f / fs))^kappa / fs. */
double nms_unit_spectrum(char model, double kappa, double f, double fs);

/* Nelder-Mead minimisation of fn over dim variables from x (written back
 * with the minimum); step gives the initial simplex edge per variable.
 * Returns the minimum found. */
typedef double (*nms_objective)(const double* x, void* ctx);
double nms_simplex_min(nms_objective fn, void* ctx, double* x, const double* step, int dim,
                       double tol, int max_eval);

/* Amplitudes of n_comp components (the first taken as reference) that
 * maximise whittle_MLE of P against sum_c sigma_c^2 unit[c*n_psd + j];
 * model is work of n_psd values. Returns the maximum. */
double nms_ratio_search(const double* P, const double* unit, int n_psd, int n_comp, double tol,
                        double* sigma, double* model);

/* Grid index of each epoch, k[i] = round((t[i] - t[0]) / dt); returns the
 * number of grid points t[0] .. t[n-1], or -1 when an epoch lies more than
 * a quarter step off the grid or does not advance by at least one step. */
int nms_grid(const double* t, int n, double dt, int* k);

/* out = X H, or X conj(H) when conjugate, for m complex numbers
 * (interleaved re, im); out may be X. */
void nms_times_spectrum(const double* X, const double* H, int conjugate, int m, double* out);

/* The fractional-summation coefficients of index kappa: h_k of
 * (1 - z)^(kappa/2), n of them. */
void nms_power_law_coeffs(double* h, int n, double kappa);

/* ------------------------------------------------------------ workspace */

/* A fit lays out its arrays in the workspace in stages, each stage one
 * block: the grid indices (sized by the number of epochs, before the grid
 * is known), then the arrays that live through the fit, then the working
 * arrays of one phase: first those of the noise search's evaluations, then,
 * in the same memory, those of the GLS solve. */
enum { NMS_STAGE_GRID = 0, NMS_STAGE_FIT = 1, NMS_STAGE_WORK = 2, NMS_N_STAGES = 3 };

#define NMS_MAX_SLOTS 80
typedef struct {
    void** dest[NMS_MAX_SLOTS];
    size_t bytes[NMS_MAX_SLOTS];
    int n;
} nms_layout;

/* Asks for count elements of size bytes, to be pointed to by *dest. */
void nms_layout_add(nms_layout* lay, void* dest, size_t count, size_t size);
/* Places the layout in the stage's block (grown when too small; contents
 * undefined) and sets every pointer. NMS_OK or NMS_ERR_MEMORY. */
int nms_workspace_place(nms_workspace* ws, int stage, const nms_layout* lay);
/* Bytes the layout takes in a block. */
size_t nms_layout_bytes(const nms_layout* lay);
/* Makes the stage's block hold at least bytes (contents undefined), for
 * layouts placed there one after another. NMS_OK or NMS_ERR_MEMORY. */
int nms_workspace_reserve(nms_workspace* ws, int stage, size_t bytes);
/* The plan for length n, made when no held plan has that length; NULL when
 * out of memory. */
nms_fft* nms_workspace_plan(nms_workspace* ws, int n);

/* Threads of the workspace (nms_workspace_set_threads): a fit lays out one
 * set of scratch arrays per thread, and a task finds its set by the
 * number of the thread that runs it (0 .. threads-1). */
int nms_workspace_threads(const nms_workspace* ws);
/* Runs fn(ctx, task, thread) for task = 0 .. n_tasks-1, side by side on
 * the workspace's threads (the caller's among them, as number 0), and
 * returns when all are done. Tasks must be independent. With one thread,
 * or when no other thread can be started, they run in order on the
 * caller's. */
typedef void (*nms_task_fn)(void* ctx, int task, int thread);
void nms_workspace_parallel(nms_workspace* ws, int n_tasks, nms_task_fn fn, void* ctx);

#ifdef __cplusplus
}
#endif

#endif
