// create_A_and_d: columns, codes, time origin, offsets and the call of
// sort_offsets. Expected values are hand anchors: sin/cos at simple
// fractions of a period, slopes from t - floor(t[0]).
#include "support.h"
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A series record over caller-owned vectors, and the kernel built from it,
// whose arrays are released after each test.
class CreateAAndD : public ::testing::Test {
  protected:
    void SetUp() override { support_reset(); }
    void TearDown() override { release(); }

    // One series (n_series = 1) at epochs t, values 100 + row.
    void series(const std::vector<double>& epochs, int n_series = 1) {
        t = epochs;
        data.assign(t.size() * n_series, 0.0);
        err.assign(t.size() * n_series, 0.0);
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = 100.0 + static_cast<double>(i);
            err[i] = 0.5 + static_cast<double>(i);
        }
        ts = time_series{};
        ts.n_data = static_cast<int>(t.size());
        ts.n_series = n_series;
        ts.t = t.data();
        ts.data = data.data();
        ts.formal_error = err.data();
        ts.fs = 1.0;
    }
    void offsets(const std::vector<double>& list) {
        offs = list;
        ts.n_offsets = static_cast<int>(offs.size());
        ts.offsets = offs.data();
    }
    void build(const std::vector<double>& periods, int component, int trend) {
        release();
        dk = create_A_and_d(ts, periods.data(), static_cast<int>(periods.size()), component, trend);
        built = true;
    }
    void release() {
        if (!built) return;
        std::free(dk.name_id);
        std::free(dk.alt_id);
        std::free(dk.MLE);
        std::free(dk.A);
        std::free(dk.d);
        std::free(dk.dd);
        std::free(dk.params);
        std::free(dk.covar);
        built = false;
    }
    double A(int row, int col) const { return dk.A[row + dk.n_data * col]; }

    std::vector<double> t, data, err, offs;
    time_series ts{};
    data_kernel dk{};
    bool built = false;
};

TEST_F(CreateAAndD, TrendChoosesTheSlopeColumn) {
    struct Case {
        int trend;
        int n_par;
        int sine_col;
    };
    // Only trend 1 adds a slope; 0, 2 and -1 put the first sine at column 1.
    const Case cases[] = {{0, 3, 1}, {1, 4, 2}, {2, 3, 1}, {-1, 3, 1}};
    series({2.0, 2.5, 3.0});
    for (const Case& c : cases) {
        SCOPED_TRACE("trend " + std::to_string(c.trend));
        build({4.0}, 0, c.trend);
        ASSERT_EQ(dk.n_par, c.n_par);
        ASSERT_EQ(dk.n_data, 3);
        EXPECT_EQ(dk.name_id[0], 0);
        EXPECT_EQ(dk.alt_id[0], -1);
        if (c.trend == 1) {
            EXPECT_EQ(dk.name_id[1], 1);
            EXPECT_EQ(dk.alt_id[1], -1);
        }
        EXPECT_EQ(dk.name_id[c.sine_col], 2);
        EXPECT_EQ(dk.name_id[c.sine_col + 1], 3);
        EXPECT_EQ(dk.alt_id[c.sine_col], 0);
        EXPECT_EQ(dk.alt_id[c.sine_col + 1], 0);
        // t - t0 = 0.5 is an eighth of the period 4: sin = cos = sqrt(2)/2.
        EXPECT_NEAR(A(1, c.sine_col), std::sqrt(0.5), 1e-15);
        EXPECT_NEAR(A(1, c.sine_col + 1), std::sqrt(0.5), 1e-15);
    }
}

TEST_F(CreateAAndD, SlopeStartsAtTheFloorOfTheFirstEpoch) {
    struct Case {
        const char* label;
        std::vector<double> t;
        std::vector<double> slope;
    };
    const Case cases[] = {
        {"t0 = 10", {10.5, 11.5}, {0.5, 1.5}},
        {"negative first epoch, t0 = -1", {-0.25, 0.75, 2.0}, {0.75, 1.75, 3.0}},
        {"whole first epoch", {7.0, 7.125}, {0.0, 0.125}},
        {"single epoch", {-3.5}, {0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        series(c.t);
        build({}, 0, 1);
        ASSERT_EQ(dk.n_par, 2);
        ASSERT_EQ(dk.n_data, static_cast<int>(c.t.size()));
        for (std::size_t i = 0; i < c.t.size(); ++i) {
            EXPECT_EQ(A(static_cast<int>(i), 0), 1.0);
            EXPECT_EQ(A(static_cast<int>(i), 1), c.slope[i]);
        }
    }
}

TEST_F(CreateAAndD, SineAndCosineOfEachPeriod) {
    // t0 = 3; t - t0 = 0, 1/6, 1/2, 1, 3/2, 2. Period 2: angles 0, pi/6,
    // pi/2, pi, 3pi/2, 2pi. Period 0.5: whole turns except at 1/6 (2pi/3).
    series({3.0, 3.0 + 1.0 / 6.0, 3.5, 4.0, 4.5, 5.0});
    build({2.0, 0.5}, 0, 0);
    ASSERT_EQ(dk.n_par, 5);
    const int ids[] = {0, 2, 3, 2, 3};
    const int alts[] = {-1, 0, 0, 1, 1};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(dk.name_id[c], ids[c]) << "column " << c;
        EXPECT_EQ(dk.alt_id[c], alts[c]) << "column " << c;
    }
    struct Row {
        double sin_2, cos_2, sin_half, cos_half;
    };
    const double h3 = std::sqrt(3.0) / 2.0;
    const Row rows[] = {
        {0.0, 1.0, 0.0, 1.0},  {0.5, h3, h3, -0.5},   {1.0, 0.0, 0.0, 1.0},
        {0.0, -1.0, 0.0, 1.0}, {-1.0, 0.0, 0.0, 1.0}, {0.0, 1.0, 0.0, 1.0},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(A(i, 0), 1.0);
        EXPECT_NEAR(A(i, 1), rows[i].sin_2, 1e-14);
        EXPECT_NEAR(A(i, 2), rows[i].cos_2, 1e-14);
        EXPECT_NEAR(A(i, 3), rows[i].sin_half, 1e-14);
        EXPECT_NEAR(A(i, 4), rows[i].cos_half, 1e-14);
    }
}

TEST_F(CreateAAndD, ChosenComponentAndZeroedSlots) {
    series({1.0, 2.0, 3.0, 4.0}, 3);
    build({5.0}, 2, 1);
    ASSERT_EQ(dk.n_data, 4);
    // Epoch i, component 2 lies at i*3 + 2: values 100 + that position.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dk.d[i], 100.0 + (3 * i + 2));
        EXPECT_EQ(dk.dd[i], 0.5 + (3 * i + 2));
    }
    for (int c = 0; c < dk.n_par; ++c) EXPECT_EQ(dk.params[c], 0.0);
    for (int e = 0; e < dk.n_par * dk.n_par; ++e) EXPECT_EQ(dk.covar[e], 0.0);
    EXPECT_EQ(dk.MLE[0], 0.0);
    EXPECT_EQ(support_sort_offsets.component, 2);
}

TEST_F(CreateAAndD, OffsetsChosenBySortOffsets) {
    // Rule of the test's sort_offsets: offsets within [t0, t_end], sorted,
    // each from the first epoch at or after it. 9.5 lies outside.
    series({1.0, 2.0, 3.0, 4.0, 5.0});
    offsets({3.5, 9.5, 1.5, 4.0});
    build({}, 0, 1);
    ASSERT_EQ(support_sort_offsets.calls, 1);
    EXPECT_EQ(support_sort_offsets.zero_on_entry, 1);
    EXPECT_EQ(support_sort_offsets.ts.n_offsets, 4);
    EXPECT_EQ(support_sort_offsets.ts.t, t.data());
    EXPECT_EQ(support_sort_offsets.component, 0);

    ASSERT_EQ(dk.n_par, 2 + 3);
    struct Col {
        int first_row;
    };
    const Col cols[] = {{1}, {3}, {3}};  // 1.5 -> row 1, 3.5 -> row 3, 4.0 -> row 3
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("offset column " + std::to_string(k));
        const int col = 2 + k;
        EXPECT_EQ(dk.name_id[col], 4);
        EXPECT_EQ(dk.alt_id[col], cols[k].first_row);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(A(i, col), i < cols[k].first_row ? 0.0 : 1.0);
    }
}

TEST_F(CreateAAndD, OffsetStepsAtRowZeroAndAtTheEnd) {
    // Row 0 gives a copy of the intercept, row n_data a column of zeros;
    // both are returned as built.
    series({0.5, 1.5, 2.5});
    offsets({0.0, 0.0, 0.0});
    const int rows[] = {0, 3, 2};
    support_script_offsets(rows, 3, 3);
    build({1.0}, 0, 0);
    ASSERT_EQ(dk.n_par, 1 + 2 + 3);
    const double expected[3][3] = {{1, 1, 1}, {0, 0, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("offset column " + std::to_string(k));
        EXPECT_EQ(dk.name_id[3 + k], 4);
        EXPECT_EQ(dk.alt_id[3 + k], rows[k]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(A(i, 3 + k), expected[k][i]);
    }
}

TEST_F(CreateAAndD, NoEpochsGiveAnEmptyKernelWithoutReadingT) {
    series({});
    ts.t = nullptr;  // must not be read
    build({2.0}, 0, 1);
    EXPECT_EQ(dk.n_data, 0);
    EXPECT_EQ(dk.n_par, 4);
    ASSERT_NE(dk.A, nullptr);  // still an allocation the caller can free
    ASSERT_NE(dk.d, nullptr);
    EXPECT_EQ(dk.name_id[2], 2);
    EXPECT_EQ(dk.name_id[3], 3);
}

using CreateAAndDDeathTest = CreateAAndD;

TEST_F(CreateAAndDDeathTest, ComponentOutsideTheRecordStops) {
    series({1.0, 2.0}, 2);
    const int components[] = {2, -1};
    for (int c : components) {
        SCOPED_TRACE(c);
        EXPECT_DEATH(create_A_and_d(ts, nullptr, 0, c, 0),
                     "noisemod: create_A_and_d: component -?[0-9]+ outside 0 to 1");
    }
}

TEST_F(CreateAAndDDeathTest, SortOffsetsResultOutOfRangeStops) {
    series({1.0, 2.0});
    offsets({1.5});
    const int rows[] = {1};
    const int bad[] = {2, -1};
    for (int used : bad) {
        SCOPED_TRACE(used);
        support_script_offsets(rows, 1, used);
        EXPECT_DEATH(create_A_and_d(ts, nullptr, 0, 0, 0),
                     "noisemod: create_A_and_d: sort_offsets returned -?[0-9]+ offset "
                     "columns, expected 0 to 1");
    }
}

}  // namespace
