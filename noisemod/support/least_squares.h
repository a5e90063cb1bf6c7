/*
 * least_squares.h: least squares and covariances shared by the noise fit
 * and the GLS solve; not installed. Matrices are column-major.
 */
#ifndef NMS_LEAST_SQUARES_H
#define NMS_LEAST_SQUARES_H

#include "noisemod_support.h"
#include "nms_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* LAPACK work per column for the QR and for forming Q: the blocked
 * routines need the column count times their block size (32 in the
 * reference LAPACK, at most 64 in the tuned ones). */
#define NMS_QR_WORK_PER_COLUMN 64

/* QR of the observed design: Q (n x p) and R (p x p, upper); tau p values
 * and work NMS_QR_WORK_PER_COLUMN * p. NMS_OK or NMS_ERR_SINGULAR. */
int nms_qr_design(const data_kernel* dk, double* Q, double* R, double* tau, double* work);

/* Inverse Ri of the upper-triangular R (p x p). */
void nms_invert_upper(const double* R, double* Ri, int p);

/* covar = Ri S Ri' (p x p). */
void nms_sandwich(const double* Ri, const double* S, int p, double* covar);

/* params = Ri Q' d (qd: p values of work); resid = d - A params. */
void nms_solve_ls(const data_kernel* dk, const double* Q, const double* Ri, double* qd,
                  double* params, double* resid);

/* resid = d - A params. */
void nms_residuals(const data_kernel* dk, const double* params, double* resid);

#ifdef __cplusplus
}
#endif

#endif
