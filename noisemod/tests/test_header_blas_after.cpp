// timeseries.h in C++ before Debian's BLAS/LAPACK headers (see
// test_header_blas_first.cpp for the other order).
#include "timeseries.h"

#include <cblas.h>
#include <cblas_f77.h>
#if defined(__has_include)
#if __has_include(<lapack.h>)
#include <lapack.h>
#endif
#endif

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The static assertions require timeseries.h's dcopy_ and dscal_ to have exactly the pointer types
// the Debian cblas_f77.h prototypes give, so both declarations name one function.
TEST(TimeseriesHeader, DeclaredBeforeDebianHeaders) {
    using copy_t = void (*)(const F77_INT*, const double*, const F77_INT*, double*, const F77_INT*);
    static_assert(std::is_same<decltype(&dcopy_), copy_t>::value, "dcopy_ as cblas_f77.h");
    using scal_t = void (*)(const F77_INT*, const double*, double*, const F77_INT*);
    static_assert(std::is_same<decltype(&dscal_), scal_t>::value, "dscal_ as cblas_f77.h");
    // The Fortran integer type must be four bytes.
    EXPECT_EQ(sizeof(integer), 4u);
}

}  // namespace
