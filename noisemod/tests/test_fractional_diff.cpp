// fractional_diff: lower-triangular Toeplitz filter matrix, column-major;
// entries against binomial_ref.h, upper triangle left as the caller had it.
#include "binomial_ref.h"
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kUpper = -777.0;  // marks entries that must stay unwritten

// Entry (row, col) at row + n × col must equal coefficient row − col of the reference; above the
// diagonal the -777 marks must survive.
TEST(FractionalDiff, LowerTriangleHoldsShiftedCoefficients) {
    struct Case {
        double degree;
        int n;
    };
    // Integer, half and arbitrary degrees; n = 40 and 120 check that long filters stay within
    // relative error.
    const Case cases[] = {{0.0, 4},  {1.0, 5}, {2.0, 5},   {-1.0, 6},
                          {-0.5, 6}, {0.5, 7}, {0.37, 40}, {-0.5, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE("degree " + std::to_string(c.degree) + ", n " + std::to_string(c.n));
        const int n = c.n;
        std::vector<double> a(static_cast<std::size_t>(n) * n, kUpper);
        fractional_diff(a.data(), n, c.degree);
        for (int col = 0; col < n; ++col) {
            for (int row = 0; row < n; ++row) {
                const double v = a[row + static_cast<std::size_t>(n) * col];
                if (row < col) {
                    ASSERT_EQ(v, kUpper) << "row " << row << " col " << col;
                } else {
                    // The tolerance is relative; the 1e-300 term keeps it usable where the
                    // reference is exactly zero, e.g. degree 1 beyond lag 1.
                    const double ref = binomial_filter_ref(c.degree, row - col);
                    ASSERT_NEAR(v, ref, 1e-12 * std::fabs(ref) + 1e-300)
                        << "row " << row << " col " << col;
                }
            }
        }
    }
}

TEST(FractionalDiff, RunningSumAndFirstDifference) {
    // degree -1 sums: y = A x gives the running sums of x; degree 1 undoes
    // it (first difference). x = 1, 2, 3, 4.
    const int n = 4;
    const double x[n] = {1, 2, 3, 4};
    struct Case {
        double degree;
        double y[n];
    };
    const Case cases[] = {{-1.0, {1, 3, 6, 10}}, {1.0, {1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degree);
        std::vector<double> a(n * n, 0.0);
        fractional_diff(a.data(), n, c.degree);
        for (int j = 0; j < n; ++j) {
            double y = 0.0;
            // a[j + n × i] is row j, column i, so this is y = A x; for degree -1 row 2 gives 1 + 2
            // + 3 = 6, and for degree 1 it gives 3 − 2 = 1.
            for (int i = 0; i < n; ++i) y += a[j + n * i] * x[i];
            EXPECT_EQ(y, c.y[j]) << "row " << j;
        }
    }
}

TEST(FractionalDiff, OrderOneAndEmpty) {
    const double degrees[] = {0.0, -0.5, 3.7};
    for (double d : degrees) {
        SCOPED_TRACE(d);
        // Only a[0] is inside an order-one matrix; a[1] is a guard.
        double a[2] = {5.0, 5.0};
        fractional_diff(a, 1, d);
        // Coefficient 0 is 1 for every degree, so the 1 × 1 matrix is always 1.
        EXPECT_EQ(a[0], 1.0);
        EXPECT_EQ(a[1], 5.0);
        fractional_diff(a, 0, d);  // n <= 0 writes nothing
        fractional_diff(a, -2, d);
        EXPECT_EQ(a[0], 1.0);
        EXPECT_EQ(a[1], 5.0);
    }
}

}  // namespace
