/*
 * least_squares.c: ordinary least squares by QR on the observed rows, the
 * inverse of R and the covariances R^-1 S R^-T built on it.
 */
#include "least_squares.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* LAPACK Householder QR (Fortran binding, every argument by pointer): R is left in the upper
   triangle of a, the reflectors below it, and their scalars in tau. */
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
/* Builds the explicit n x p Q from the reflectors and tau that dgeqrf_ left, overwriting a. */
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);

/* A column whose part independent of the earlier ones is below this share
 * of its own norm is a rounding residue: the columns are dependent. */
#define DEPENDENT_COLUMN 1e-9

int nms_qr_design(const data_kernel* dk, double* Q, double* R, double* tau, double* work) {
    int n = dk->n_data, p = dk->n_par, info = 0, lwork = NMS_QR_WORK_PER_COLUMN * p, i, j;

    /* dgeqrf_ overwrites its input, and the column norms below still need the untouched A. */
    memcpy(Q, dk->A, sizeof(double) * (size_t)n * (size_t)p);
    dgeqrf_(&n, &p, Q, &n, tau, work, &lwork, &info);
    if (info != 0) return NMS_ERR_SINGULAR;
    /* Only the upper triangle is copied, so R is zeroed first; the copy must come before dorgqr_
       overwrites the reflectors. */
    memset(R, 0, sizeof(double) * (size_t)p * (size_t)p);
    for (j = 0; j < p; j++)
        for (i = 0; i <= j; i++) R[i + (size_t)p * j] = Q[i + (size_t)n * j];
    dorgqr_(&n, &p, &p, Q, &n, tau, work, &lwork, &info);
    if (info != 0) return NMS_ERR_SINGULAR;
    for (j = 0; j < p; j++) {
        double norm = 0.0;
        for (i = 0; i < n; i++) norm += dk->A[i + (size_t)n * j] * dk->A[i + (size_t)n * j];
        /* |R_jj| is the length of column j's part orthogonal to the earlier columns: for columns
           (1,1,1) and (2,2,2) it is rounding-sized against sqrt(12). The negated comparison also
           rejects a zero column (0 > 0 fails) and NaN. */
        if (!(fabs(R[j + (size_t)p * j]) > DEPENDENT_COLUMN * sqrt(norm))) return NMS_ERR_SINGULAR;
    }
    return NMS_OK;
}

void nms_invert_upper(const double* R, double* Ri, int p) {
    int i, j, k;
    memset(Ri, 0, sizeof(double) * (size_t)p * (size_t)p);
    for (j = 0; j < p; j++) {
        Ri[j + (size_t)p * j] = 1.0 / R[j + (size_t)p * j];
        for (i = j - 1; i >= 0; i--) {
            double s = 0.0;
            for (k = i + 1; k <= j; k++) s += R[i + (size_t)p * k] * Ri[k + (size_t)p * j];
            Ri[i + (size_t)p * j] = -s / R[i + (size_t)p * i];
        }
    }
}

void nms_sandwich(const double* Ri, const double* S, int p, double* covar) {
    int i, j, k, l;
    /* Only the lower triangle is summed and then mirrored, which assumes S is symmetric. */
    for (i = 0; i < p; i++)
        for (j = 0; j <= i; j++) {
            double s = 0.0;
            for (k = 0; k < p; k++)
                for (l = 0; l < p; l++)
                    s += Ri[i + (size_t)p * k] * S[k + (size_t)p * l] * Ri[j + (size_t)p * l];
            covar[i + (size_t)p * j] = s;
            covar[j + (size_t)p * i] = s;
        }
}

void nms_residuals(const data_kernel* dk, const double* params, double* resid) {
    int n = dk->n_data, p = dk->n_par, i, j;
    for (i = 0; i < n; i++) {
        double s = dk->d[i];
        for (j = 0; j < p; j++) s -= dk->A[i + (size_t)n * j] * params[j];
        resid[i] = s;
    }
}

void nms_solve_ls(const data_kernel* dk, const double* Q, const double* Ri, double* qd,
                  double* params, double* resid) {
    int n = dk->n_data, p = dk->n_par, i, j;
    /* With A = Q R the least-squares solution is R^-1 Q' d: qd = Q' d first. */
    for (j = 0; j < p; j++) {
        double s = 0.0;
        for (i = 0; i < n; i++) s += Q[i + (size_t)n * j] * dk->d[i];
        qd[j] = s;
    }
    for (i = 0; i < p; i++) {
        double s = 0.0;
        /* Ri is upper triangular, so row i starts at column i. */
        for (j = i; j < p; j++) s += Ri[i + (size_t)p * j] * qd[j];
        params[i] = s;
    }
    nms_residuals(dk, params, resid);
}

int nms_least_squares(data_kernel dk, double* resid) {
    int n = dk.n_data, p = dk.n_par, i, rc;
    double *Q, *R, *Ri, *r, *S, *tau, *work, *qd, rss = 0.0;

    /* n - p is the divisor of s^2 below, so at least one spare observation is required. */
    if (p < 1 || n <= p) return NMS_ERR_SHORT;
    Q = (double*)nms_alloc((size_t)n * (size_t)p, sizeof(double));
    R = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    Ri = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    S = (double*)nms_alloc((size_t)p * (size_t)p, sizeof(double));
    r = (double*)nms_alloc((size_t)n, sizeof(double));
    tau = (double*)nms_alloc((size_t)p, sizeof(double));
    qd = (double*)nms_alloc((size_t)p, sizeof(double));
    work = (double*)nms_alloc((size_t)NMS_QR_WORK_PER_COLUMN * (size_t)p, sizeof(double));
    /* Any failed allocation skips the work; every buffer is freed below on all paths. */
    if (!Q || !R || !Ri || !S || !r || !tau || !qd || !work)
        rc = NMS_ERR_MEMORY;
    else
        rc = nms_qr_design(&dk, Q, R, tau, work);
    if (rc == NMS_OK) {
        nms_invert_upper(R, Ri, p);
        /* dk is a copy, but its params and covar pointers reach the caller's arrays. */
        nms_solve_ls(&dk, Q, Ri, qd, dk.params, r);
        for (i = 0; i < n; i++) rss += r[i] * r[i];
        /* covar = s^2 Ri Ri', s^2 = r'r / (n - p) */
        for (i = 0; i < p; i++) S[i + (size_t)p * i] = rss / (n - p);
        nms_sandwich(Ri, S, p, dk.covar);
        if (resid != NULL) memcpy(resid, r, sizeof(double) * (size_t)n);
    }
    free(Q);
    free(R);
    free(Ri);
    free(S);
    free(r);
    free(tau);
    free(qd);
    free(work);
    return rc;
}
