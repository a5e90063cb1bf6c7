/*
 * header_compat.c: timeseries.h in a C99 program beside Debian's BLAS and
 * LAPACK headers. Built three times:
 *   HEADER_BLAS_FIRST  <cblas.h>, <cblas_f77.h> (and <lapack.h> where
 *                      installed) before timeseries.h
 *   HEADER_BLAS_AFTER  the same headers after timeseries.h
 *   HEADER_NO_CLAPACK  NOISEMOD_NO_CLAPACK defined: the program's own,
 *                      different type names and BLAS prototypes
 * The C compiler rejects two declarations of dgemm_ or dcopy_ that do not
 * match, so building is the main check; running checks the library links.
 */
#if defined(__has_include)
#if __has_include(<lapack.h>)
#define HAVE_LAPACK_H 1
#endif
#endif

#if defined(HEADER_BLAS_FIRST)
#include <cblas.h>
#include <cblas_f77.h>
#ifdef HAVE_LAPACK_H
#include <lapack.h>
#endif
#include "timeseries.h"
#elif defined(HEADER_BLAS_AFTER)
#include "timeseries.h"
#include <cblas.h>
#include <cblas_f77.h>
#ifdef HAVE_LAPACK_H
#include <lapack.h>
#endif
#elif defined(HEADER_NO_CLAPACK)
#define NOISEMOD_NO_CLAPACK
#include "timeseries.h"
/* Names the program uses for its own purposes. */
typedef long integer;
typedef long double doublereal;
int dgemm_(const char* transa);
#else
#error "choose a variant"
#endif

#include <stdio.h>

int main(void) {
    const double P[2] = {4.0, 16.0};
    const double Pfull[2] = {1.0, 4.0};
    double r = 0.0;
    double ll = whittle_MLE(P, Pfull, 2, &r, 0);

#if defined(HEADER_NO_CLAPACK)
    if (sizeof(integer) != sizeof(long) || sizeof(doublereal) != sizeof(long double)) return 1;
#else
    {
        /* The declared BLAS entry points have the Fortran interface's types. */
        void (*gemm)(char*, char*, const int*, const int*, const int*, const double*, const double*,
                     const int*, const double*, const int*, const double*, double*, const int*,
                     size_t, size_t) = dgemm_;
        void (*copy)(const int*, const double*, const int*, double*, const int*) = dcopy_;
        double (*dot)(const int*, const double*, const int*, const double*, const int*) = ddot_;
        (void)gemm;
        (void)copy;
        (void)dot;
    }
    if (sizeof(integer) != 4 || sizeof(doublereal) != sizeof(double)) return 1;
#endif
    /* P = 4 Pfull: scale 2. */
    if (r != 2.0) return 1;
    printf("header compatible; scale %.1f, log-likelihood %.6f\n", r, ll);
    return 0;
}
