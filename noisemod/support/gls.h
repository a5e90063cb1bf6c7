/*
 * gls.h: generalised least squares under white plus power-law noise by
 * block preconditioned conjugate gradients with FFT products; not
 * installed.
 */
#ifndef NMS_GLS_H
#define NMS_GLS_H

#include "noisemod_support.h"
#include "nms_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NMS_GLS_MAX_PL (NMS_MAX_NOISE_RECORDS - 1)

/* The noise covariance: white_var I + sum_c pl_var[c] (T_c T_c')[obs, obs],
 * T_c the fractional summation of index kappa[c] on the grid. */
typedef struct {
    double white_var;
    int n_pl;
    double pl_var[NMS_GLS_MAX_PL]; /* sigma_c^2 (1/fs)^(-kappa_c/2) */
    double kappa[NMS_GLS_MAX_PL];
} nms_noise_cov;

typedef struct {
    int n, p, N, L, M, n_pl;
    nms_workspace* ws;          /* runs the pairs of columns side by side */
    const int* k;               /* grid point of each epoch (n) */
    nms_fft* fL;                /* plan of length L >= N, the preconditioner's grid */
    nms_fft* fM;                /* plan of length M >= 2N, the products' */
    double* h;                  /* coefficients of one power law (N) */
    double* H;                  /* spectra of the power laws' coefficients on M (2M each) */
    double* precond;            /* inverse of the circulant spectrum on L (L) */
    double* pre_in;             /* a pair of vectors zero-filled on L (2L per thread) */
    double* pre_spec;           /* their spectrum (2L per thread) */
    double* B;                  /* right-hand sides [Q d] (n x (p + 1)) */
    double *X, *R, *Z, *P, *CP; /* CG vectors, n x (p + 1) each */
    /* Scratch of one pair of columns, 2M per thread each: */
    double* grid_in;  /* a pair of vectors zero-filled on the grid */
    double* spectrum; /* their spectrum */
    double* tq;       /* T' x, then T T' x, on the grid */
    double* W;        /* Q' C^-1 Q and its inverse (p x p) */
    double* Wi;
    double* qd;    /* X' d (p) */
    double* theta; /* the estimate in the basis of Q (p) */
    double* G;     /* the bilinear forms B' C^-1 B ((p + 1) x (p + 1)) */
    double* S;     /* P' C P of a block and its Cholesky factor ((p + 1)^2) */
    double* step;  /* a block's step P' R, then CP' Z ((p + 1)^2) */
    double* part;  /* partial sums of the row blocks (row blocks x (p + 1)^2) */
    double* rz;    /* r'z of each right-hand side (p + 1) */
    double* bnorm; /* norm of each right-hand side (p + 1) */
    int* done;     /* 1 once a right-hand side has converged (p + 1) */
} nms_gls_arrays;

/* Adds the arrays for n epochs, p columns, grid N, preconditioner grid L,
 * convolution grid M, n_pl power laws and the threads of ws to the
 * layout. */
void nms_gls_layout(nms_layout* lay, nms_gls_arrays* g, nms_workspace* ws, int n, int p, int N,
                    int L, int M, int n_pl);

/* The GLS estimates for the data d under cov, given the grid k (in g), the
 * orthonormal columns Q (n x p) of A = Q R and Ri = R^-1: params and
 * covar (A' C^-1 A)^-1. Returns NMS_OK; info gets the iterations. */
int nms_gls_solve(nms_gls_arrays* g, const nms_noise_cov* cov, const double* Q, const double* Ri,
                  const double* d, double tol, int max_iter, double* params, double* covar,
                  nms_gls_info* info);

#ifdef __cplusplus
}
#endif

#endif
