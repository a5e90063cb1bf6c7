// avevar: mean and sample variance (divisor n - 1) against hand values.
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Avevar, HandValues) {
    struct Case {
        const char* label;
        std::vector<double> data;
        double ave, var, tol;
    };
    const Case cases[] = {
        {"1 2 3 4", {1, 2, 3, 4}, 2.5, 5.0 / 3.0, 1e-15},
        {"constant", {7.25, 7.25, 7.25}, 7.25, 0.0, 0.0},
        {"two values", {-1.0, 1.0}, 0.0, 2.0, 0.0},
        // Large common offset: the mean 1e9 + 2.5 is exact, the deviations
        // exact, so the variance is 5/3 as for 1 2 3 4.
        {"large offset", {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4}, 1e9 + 2.5, 5.0 / 3.0, 1e-15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        double ave = -1.0, var = -1.0;
        avevar(c.data.data(), static_cast<int>(c.data.size()), &ave, &var);
        EXPECT_EQ(ave, c.ave);
        EXPECT_NEAR(var, c.var, c.tol);
    }
}

TEST(Avevar, TooFewValuesGiveNotANumber) {
    const double one = 3.5;
    double ave = 0.0, var = 0.0;
    avevar(&one, 1, &ave, &var);
    EXPECT_EQ(ave, 3.5);
    EXPECT_TRUE(std::isnan(var));
    for (int n : {0, -4}) {
        SCOPED_TRACE(n);
        ave = var = 0.0;
        avevar(&one, n, &ave, &var);
        EXPECT_TRUE(std::isnan(ave));
        EXPECT_TRUE(std::isnan(var));
    }
}

}  // namespace
