// A failed allocation inside the library ends the program with one line
// naming the function, instead of a write through a null pointer.
#include "noisemod_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

// In the sanitizer build, let calloc return a null pointer for an
// impossible request, as the C library does, instead of stopping first.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

TEST(NoisemodAllocationDeathTest, ReportsAndAborts) {
    // SIZE_MAX/2 elements of 4 bytes overflow size_t: calloc refuses them.
    EXPECT_DEATH(noisemod_calloc(SIZE_MAX / 2, 4, "fractional_diff", "filter coefficients"),
                 "noisemod: fractional_diff: cannot allocate filter coefficients");
}

TEST(NoisemodAllocation, ZeroCountGivesAFreeablePointer) {
    void* p = noisemod_calloc(0, sizeof(double), "create_A_and_d", "d");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*static_cast<double*>(p), 0.0);
    std::free(p);
}

}  // namespace
