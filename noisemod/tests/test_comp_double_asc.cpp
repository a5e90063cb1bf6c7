// comp_double_asc: the ascending comparison, and qsort with it.
#include "timeseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(CompDoubleAsc, ComparesTwoValues) {
    struct Case {
        double a, b;
        int expected;
    };
    const Case cases[] = {
        {1.0, 2.0, -1}, {2.0, 1.0, 1},       {3.0, 3.0, 0},    {0.0, -0.0, 0},
        {-0.0, 0.0, 0}, {-kInf, -1e308, -1}, {kInf, 1e308, 1}, {-5e-324, 5e-324, -1},
        {kNaN, 1.0, 0}, {1.0, kNaN, 0},      {kNaN, kNaN, 0},  {kNaN, kInf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(comp_double_asc(&c.a, &c.b), c.expected);
    }
}

TEST(CompDoubleAsc, SortsAscendingWithQsort) {
    std::vector<double> v = {3.5, -1.0, 0.0, 1e-300, -0.0, 2.0, -kInf, 2.0, -7.25, kInf};
    std::vector<double> want = v;
    std::sort(want.begin(), want.end());
    std::qsort(v.data(), v.size(), sizeof(double), comp_double_asc);
    ASSERT_EQ(v.size(), want.size());
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], want[i]) << "position " << i;
    // -0.0 and 0.0 compare equal: both sit between -1 and 1e-300.
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(v[4], 0.0);
}

TEST(CompDoubleAsc, QsortWithNaNKeepsEveryValue) {
    // A NaN compares equal to everything, so no sorted order is defined;
    // qsort must still return the same values, none lost or duplicated.
    std::vector<double> v = {4.0, kNaN, -2.0, 9.0, kNaN, 0.5, -0.0, 1.0};
    std::qsort(v.data(), v.size(), sizeof(double), comp_double_asc);
    std::vector<double> numbers;
    int nans = 0;
    for (double x : v) {
        if (std::isnan(x))
            ++nans;
        else
            numbers.push_back(x);
    }
    EXPECT_EQ(nans, 2);
    std::sort(numbers.begin(), numbers.end());
    const std::vector<double> want = {-2.0, -0.0, 0.5, 1.0, 4.0, 9.0};
    EXPECT_EQ(numbers, want);
}

}  // namespace
