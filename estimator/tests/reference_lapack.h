// Declarations of the LAPACK and BLAS routines (double precision, Fortran
// calling convention) that only the dense reference of the tests calls; the
// program's own are in lapack.h. All arguments are passed by address;
// matrices are column-major; each character argument is followed, at the
// end of the argument list, by its hidden length as a size_t.
#ifndef KELVOR_TEST_REFERENCE_LAPACK_H
#define KELVOR_TEST_REFERENCE_LAPACK_H

#include <cstddef>

extern "C" {

// C = alpha op(A) op(B) + beta C
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transa_len,
            std::size_t transb_len);

// LU factorisation with partial pivoting, and the inverse from it.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);

// Generalised linear-model problem: minimise ||y|| subject to d = A x + B y.
void dggglm_(const int* n, const int* m, const int* p, double* a, const int* lda, double* b,
             const int* ldb, double* d, double* x, double* y, double* work, const int* lwork,
             int* info);

}  // extern "C"

#endif
