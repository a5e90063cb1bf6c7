// timeseries.h in C++ after Debian's BLAS/LAPACK headers: the BLAS
// prototypes must declare the very same functions, or this does not compile.
#if defined(__has_include)
#if __has_include(<lapack.h>)
#include <lapack.h>
#endif
#endif
#include <cblas.h>
#include <cblas_f77.h>

#include "timeseries.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(TimeseriesHeader, DeclaredAfterDebianHeaders) {
    static_assert(std::is_same<integer, int>::value, "Fortran INTEGER of Debian's BLAS");
    static_assert(std::is_same<doublereal, double>::value, "double precision");
    using gemm_t = void (*)(char*, char*, const F77_INT*, const F77_INT*, const F77_INT*,
                            const double*, const double*, const F77_INT*, const double*,
                            const F77_INT*, const double*, double*, const F77_INT*, size_t, size_t);
    static_assert(std::is_same<decltype(&dgemm_), gemm_t>::value, "dgemm_ as cblas_f77.h");
    EXPECT_EQ(sizeof(doublecomplex), 2 * sizeof(double));
}

}  // namespace
