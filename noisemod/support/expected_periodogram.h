/*
 * expected_periodogram.h: the exact expected periodogram of least-squares
 * residuals under white and power-law noise on a gapped grid; not
 * installed. See expected_periodogram.c for the mathematics.
 */
#ifndef NMS_EXPECTED_PERIODOGRAM_H
#define NMS_EXPECTED_PERIODOGRAM_H

#include "noisemod_support.h"
#include "nms_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frequencies where the fit leaves less than this share of the largest
 * white-noise power (next to the fitted periods and the lowest ones) carry
 * almost no information, and there the small expectation is least
 * accurate: the likelihood leaves them out. */
#define NMS_MIN_POWER_SHARE 1e-2

typedef struct {
    /* Fixed for one series and design. */
    int n, p;          /* epochs, columns */
    int N, L, M;       /* grid points, periodogram length, convolution length */
    nms_workspace* ws; /* runs the parts of an evaluation side by side */
    int nf;            /* frequencies used */
    double fs;         /* sampling frequency (cycles per year) */
    double norm;       /* 2 / (fs n), the periodogram's normalisation */
    const int* k;      /* grid point of each epoch (n) */
    const double* Q;   /* orthonormal columns of the design (n x p) */
    nms_fft *fL, *fM;
    int* jf;       /* index j on the L grid of each used frequency (nf) */
    double* I;     /* periodogram of the OLS residuals at jf (nf) */
    double* Ew;    /* expected periodogram under unit white noise at jf (nf) */
    double* Qhat;  /* spectra of the columns of Q on the L grid (2L each, p) */
    double* Qpair; /* spectra of q_c + i q_(c+1) on the M grid (2M each, c even) */
    double* pairs; /* observed pairs at lag tau (N) */
    double* cum;   /* observed epochs before grid point j (N + 1) */
    double* Ghat;  /* spectrum of the observation mask on the M grid (2M) */
    int n_eval;    /* power-law expected periodograms computed */

    /* Arrays of the evaluations, each with one meaning. */
    double* h;         /* fractional-summation coefficients (N) */
    double* R0;        /* variance at each grid point, cumulative sum of h^2 (N) */
    double* Wobs;      /* sum of R0 over the observed points before j (N + 1) */
    double* H;         /* spectrum of h (2M) */
    double* Hcum;      /* spectrum of cum * h (2M) */
    double* FgR;       /* spectrum of R0 at the observed points (2M) */
    double* FR;        /* spectrum of R0 (2M) */
    double* lag_RZ;    /* R(tau) + i Z(tau), see power_law_expected (2M) */
    double* lag_c12;   /* c1(tau) + i c2(tau) (2M) */
    double* lag_c3;    /* c3(tau) (2M) */
    double* b;         /* diagonal sums of G T T' G by lag, wrapped on L (2L) */
    double* B;         /* spectrum of b (2L) */
    double* U;         /* G T T' Q on the observed rows (n x p) */
    double* Uhat;      /* spectra of the columns of U on the L grid (2L each, p) */
    double* Sl;        /* Q' T T' Q (p x p) */
    double* q_at;      /* the spectra of Q's columns at one frequency: re, then im (2p) */
    double* pair_in;   /* two real sequences packed for one transform (2M) */
    double* pair_spec; /* their joint spectrum (2M) */
    double* prod;      /* product of spectra on the M grid (2M) */
    /* Scratch of one column pair, one set per thread (the first set also
     * serves the setup): */
    double* tq_spec; /* spectrum of T' q, then of T T' q (2M) */
    double* tq;      /* T' q, then T T' q, on the grid (2M) */
    double* u_grid;  /* a pair of columns of U zero-filled on the L grid (2L) */
    double* u_spec;  /* its spectrum (2L) */
} nms_spectral;

/* Adds the arrays of a spectral context for n epochs, p columns, grid
 * lengths N, L, M and the threads of ws to two layouts: fixed, the arrays
 * fixed for one series and design (the periodogram among them), and eval,
 * those of the evaluations only, free for other use once the noise
 * search is done. */
void nms_spectral_layout(nms_layout* fixed, nms_layout* eval, nms_spectral* sp, nms_workspace* ws,
                         int n, int p, int N, int L, int M);

/* Fills the fixed part: k, Q and the OLS residuals given; frequencies
 * j = 1 .. (L-1)/2, all of them when keep_all, else those where the fit
 * leaves power (NMS_MIN_POWER_SHARE). */
void nms_spectral_setup(nms_spectral* sp, const int* k, const double* Q, const double* resid,
                        double fs, int keep_all);

/* Expected periodogram (normalised like nms_periodogram) of the residuals
 * under unit-amplitude power-law noise of index kappa, at the used
 * frequencies, into E (nf); S = Q' C Q (p x p) when S is not NULL. */
void nms_power_law_expected(nms_spectral* sp, double kappa, double* E, double* S);

/* Model spectrum of unit-amplitude power-law noise at the used
 * frequencies (plain Whittle). */
void nms_power_law_plain(const nms_spectral* sp, double kappa, double* E);

#ifdef __cplusplus
}
#endif

#endif
