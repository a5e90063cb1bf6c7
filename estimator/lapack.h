// Declarations of the LAPACK routines (double precision, Fortran calling
// convention) that kelvor calls; those that only the tests' dense reference
// calls are in tests/reference_lapack.h. All arguments are passed by address;
// matrices are column-major; each character argument is followed, at the
// end of the argument list, by its hidden length as a size_t.
#ifndef KELVOR_LAPACK_H
#define KELVOR_LAPACK_H

#include <cstddef>

extern "C" {

// QR factorisation A = Q R of an m x n matrix.
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);

// Applies Q or Q^T from dgeqrf to a matrix C.
void dormqr_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info, std::size_t side_len,
             std::size_t trans_len);

// Solves a triangular system A X = B.
void dtrtrs_(const char* uplo, const char* trans, const char* diag, const int* n, const int* nrhs,
             const double* a, const int* lda, double* b, const int* ldb, int* info,
             std::size_t uplo_len, std::size_t trans_len, std::size_t diag_len);

// Cholesky factorisation of a symmetric positive definite matrix, and the
// inverse from that factor (one triangle).
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);

// Eigenvalues (ascending) and eigenvectors of a symmetric matrix.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobz_len, std::size_t uplo_len);

}  // extern "C"

#endif
