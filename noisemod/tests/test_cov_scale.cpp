// cov_scale: C = params[1]^2 C_unit + params[0]^2 I, also in place.
#include "timeseries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each entry is params[1]² × unit + params[0]² on the diagonal; for identity and params (2, 3) the
// diagonal is 9 + 4 = 13, for "order one" 16 × 0.5 + 9 = 17.
TEST(CovScale, WhitePlusPowerLaw) {
    struct Case {
        const char* label;
        int nrow;
        std::vector<double> unit, params, expected;
    };
    const Case cases[] = {
        {"identity, params (2, 3)", 2, {1, 0, 0, 1}, {2, 3}, {13, 0, 0, 13}},
        {"all ones, params (2, 3)", 2, {1, 1, 1, 1}, {2, 3}, {13, 9, 9, 13}},
        {"no power law",
         3,
         {5, -1, 2, -1, 4, 0.5, 2, 0.5, 8},
         {0.5, 0},
         {0.25, 0, 0, 0, 0.25, 0, 0, 0, 0.25}},
        // Column-major, not symmetric: entry (1,0) = 2, (0,1) = 3.
        {"order of storage", 2, {1, 2, 3, 4}, {1, 2}, {5, 8, 12, 17}},
        {"order one", 1, {0.5}, {-3, 4}, {17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The guard after nrow × nrow entries must keep its -99.
        std::vector<double> C(c.unit.size() + 1, -99.0);  // one guard entry
        cov_scale(c.unit.data(), c.nrow, c.params.data(), C.data());
        for (std::size_t e = 0; e < c.expected.size(); ++e)
            EXPECT_EQ(C[e], c.expected[e]) << "entry " << e;
        EXPECT_EQ(C.back(), -99.0) << "wrote past nrow*nrow";

        // Output and input share storage, so each entry must be read before it is overwritten.
        std::vector<double> same = c.unit;  // C and C_unit the same array
        cov_scale(same.data(), c.nrow, c.params.data(), same.data());
        for (std::size_t e = 0; e < c.expected.size(); ++e)
            EXPECT_EQ(same[e], c.expected[e]) << "in place, entry " << e;
    }
}

TEST(CovScale, EmptyOrderWritesNothing) {
    const double unit[1] = {1.0};
    const double params[2] = {1.0, 1.0};
    // Orders 0 and -1 must leave the single output entry untouched.
    for (int n : {0, -1}) {
        double C[1] = {-5.0};
        cov_scale(unit, n, params, C);
        EXPECT_EQ(C[0], -5.0);
    }
}

}  // namespace
