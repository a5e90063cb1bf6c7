// power_law_tv: coefficients of (1 - z)^degree against exact rationals and
// the lgamma form of the binomial coefficient (binomial_ref.h).
#include "binomial_ref.h"
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The exact values satisfy h_k = h_{k−1}(k − 1 − degree)/k; for degree -0.5, h_2 = 0.5 × 1.5 / 2 =
// 0.375, and integer degrees end in zeros after degree + 1 terms.
TEST(PowerLawTv, HandValues) {
    struct Case {
        double degree;
        std::vector<double> h;  // exact
    };
    const Case cases[] = {
        {0.0, {1, 0, 0, 0, 0}},
        {1.0, {1, -1, 0, 0, 0}},
        {2.0, {1, -2, 1, 0, 0, 0}},
        {-1.0, {1, 1, 1, 1, 1, 1}},
        {-0.5, {1, 0.5, 0.375, 0.3125, 35.0 / 128, 63.0 / 256}},
        {0.5, {1, -0.5, -0.125, -0.0625, -5.0 / 128, -7.0 / 256}},
        {3.0, {1, -3, 3, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("degree " + std::to_string(c.degree));
        // The entry after the n coefficients is a guard that must keep 99.
        std::vector<double> tv(c.h.size() + 1, 99.0);  // one guard entry
        power_law_tv(tv.data(), static_cast<int>(c.h.size()), c.degree);
        for (std::size_t k = 0; k < c.h.size(); ++k)
            EXPECT_NEAR(tv[k], c.h[k], 1e-15) << "k = " << k;
        EXPECT_EQ(tv.back(), 99.0) << "wrote past n";
    }
}

// Fractional degrees decay slowly, so 300 terms test that the coefficients stay accurate as k
// grows.
TEST(PowerLawTv, AgreesWithGammaFormOverManyTerms) {
    const double degrees[] = {0.0, 1.0, 2.0, -1.0, -0.5, 0.5, 0.37, -1.3, 2.5};
    const int n = 300;
    for (double d : degrees) {
        SCOPED_TRACE("degree " + std::to_string(d));
        std::vector<double> tv(n);
        power_law_tv(tv.data(), n, d);
        for (int k = 0; k < n; ++k) {
            const double ref = binomial_filter_ref(d, k);
            // A relative tolerance, with 1e-300 so that exact zeros at integer degrees must come
            // out as zero.
            EXPECT_NEAR(tv[k], ref, 1e-12 * std::fabs(ref) + 1e-300) << "k = " << k;
        }
    }
}

TEST(PowerLawTv, SingleCoefficientAndEmpty) {
    const double degrees[] = {0.0, 0.5, -0.5, 7.25};
    for (double d : degrees) {
        SCOPED_TRACE(d);
        double tv[2] = {42.0, 42.0};
        // One coefficient is always h_0 = 1; tv[1] is a guard.
        power_law_tv(tv, 1, d);
        EXPECT_EQ(tv[0], 1.0);
        EXPECT_EQ(tv[1], 42.0);
        power_law_tv(tv, 0, d);  // n <= 0 writes nothing
        power_law_tv(tv, -3, d);
        EXPECT_EQ(tv[1], 42.0);
    }
    double none = 7.0;
    // A one-entry buffer with n = 0 must stay untouched.
    power_law_tv(&none, 0, 0.5);
    EXPECT_EQ(none, 7.0);
}

}  // namespace
