// The companion library's records, offset selection, least squares and
// model spectrum.
#include "noisemod_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

// ------------------------------------------------------------ records

TEST(SupportRecords, TimeSeriesAllocatedZeroedAndFreedToZero) {
    // The loop below reads 15 = 5 × 3 entries of data and formal_error, one per epoch and series,
    // and expects each to start at zero.
    time_series ts = nms_time_series_alloc(5, 3, 2);
    EXPECT_EQ(ts.n_data, 5);
    EXPECT_EQ(ts.n_series, 3);
    EXPECT_EQ(ts.n_offsets, 2);
    // n_psd is not an argument of the allocation and is expected to start at zero.
    EXPECT_EQ(ts.n_psd, 0);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(ts.data[i], 0.0);
        EXPECT_EQ(ts.formal_error[i], 0.0);
    }
    ts.t[4] = 1.0;  // every array is writable over its length
    ts.offsets[1] = 2.0;
    // Freeing is expected to null the arrays and zero the counts; that is what turns the second
    // free at the end into a no-op on null pointers.
    nms_time_series_free(&ts);
    EXPECT_EQ(ts.t, nullptr);
    EXPECT_EQ(ts.data, nullptr);
    EXPECT_EQ(ts.n_data, 0);
    nms_time_series_free(&ts);  // a freed record can be freed again
}

TEST(SupportRecords, NoiseModelsCarryTheirFlags) {
    noise_model w = nms_white_model();
    noise_model p = nms_power_law_model(-1.5, NMS_PARAM_ESTIMATED);
    noise_model q = nms_power_law_model(-2.0, NMS_PARAM_FIXED);
    EXPECT_EQ(w.model, 'W');
    EXPECT_EQ(w.n_pvec, 0);
    // The white model has no parameter vector, only a noise level whose flag marks it as
    // estimated.
    EXPECT_EQ(w.sigma_flag[0], NMS_PARAM_ESTIMATED);
    EXPECT_EQ(p.model, 'P');
    EXPECT_EQ(p.n_pvec, 1);
    EXPECT_EQ(p.pvec[0], -1.5);
    EXPECT_EQ(p.pvec_flag[0], 0) << "an estimated index is the flag that selects the outer search";
    // A fixed index carries flag 1, the opposite of the estimated case above.
    EXPECT_EQ(q.pvec_flag[0], 1);
    // names[0] indexes par_names, so the power law's single parameter is labelled by the shared
    // name table.
    EXPECT_STREQ(par_names[p.names[0]], "Spectral_index");
    // All three kinds go through the same free, including the white model whose n_pvec was already
    // zero.
    for (noise_model* m : {&w, &p, &q}) {
        nms_noise_model_free(m);
        EXPECT_EQ(m->sigma, nullptr);
        EXPECT_EQ(m->n_pvec, 0);
    }
}

TEST(SupportRecords, ErrorTextsAreDistinct) {
    std::vector<std::string> seen;
    // 99 is not one of the named codes; it must still get a non-empty text that differs from every
    // other, checked against all texts seen so far.
    for (int code : {NMS_OK, NMS_ERR_GRID, NMS_ERR_SHORT, NMS_ERR_SINGULAR, NMS_ERR_MODEL, 99}) {
        std::string text = nms_error_text(code);
        EXPECT_FALSE(text.empty());
        for (const std::string& s : seen) EXPECT_NE(s, text);
        seen.push_back(text);
    }
}

// ------------------------------------------------------ sort_offsets

struct OffsetCase {
    const char* name;
    std::vector<double> offsets;
    // Rows are indices into the epochs 10, 11, 12, 15, 16, listed in the order sort_offsets is
    // expected to write them.
    std::vector<int> rows;  // expected timeIndex entries, in order
};

// Lets the test framework print a failing case by its name.
void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << c.name;
}

// Epochs 10, 11, 12, 15, 16 (a gap from 12 to 15).
class SortOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(SortOffsets, KeepsOffsetsInsideTheSpanInTimeOrder) {
    const OffsetCase& c = GetParam();
    time_series ts = nms_time_series_alloc(5, 1, static_cast<int>(c.offsets.size()));
    const double t[5] = {10, 11, 12, 15, 16};
    for (int i = 0; i < 5; ++i) ts.t[i] = t[i];
    for (std::size_t k = 0; k < c.offsets.size(); ++k) ts.offsets[k] = c.offsets[k];
    // One entry more than the offsets, so index.data() has storage even in the case with no
    // offsets.
    std::vector<int> index(c.offsets.size() + 1, 0);
    // Each kept offset becomes the row of the first epoch at or after it, e.g. 11.2 lies between
    // 11 and 12 and gives row 2; the return value is how many were kept.
    int used = sort_offsets(ts, 0, index.data());
    // A fatal check, so the loop below never reads index entries past the count returned.
    ASSERT_EQ(used, static_cast<int>(c.rows.size())) << c.name;
    for (int k = 0; k < used; ++k) EXPECT_EQ(index[k], c.rows[k]) << c.name << " entry " << k;
    nms_time_series_free(&ts);
}

// Worked case "sorted by time": 11.0 falls on epoch 11 (row 1), 12.5 in the gap before 15 (row 3),
// 15.5 before 16 (row 4), giving 1, 3, 4 whatever the input order.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortOffsets,
    ::testing::Values(OffsetCase{"none", {}, {}},
                      OffsetCase{"sorted by time", {15.5, 11.0, 12.5}, {1, 3, 4}},
                      OffsetCase{"between epochs maps to the next row", {11.2}, {2}},
                      OffsetCase{"at or before the first epoch dropped", {10.0, 9.0, -1e9}, {}},
                      OffsetCase{"after the last epoch dropped, at it kept", {16.5, 16.0}, {4}},
                      OffsetCase{"repeated epoch dropped", {11.0, 11.0}, {1}},
                      OffsetCase{
                          "two offsets in one gap share a row: one kept", {13.0, 14.0, 15.0}, {3}},
                      OffsetCase{"not a number dropped", {NAN, 12.0}, {2}}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) {
        // Parameterised test names may hold only letters, digits and underscores, so every other
        // character of the case name becomes '_'.
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

// With epochs 100 to 105, 104.5 maps to row 5 and 102.0 to row 2, while 100.0 is dropped; n_par is
// 4, being intercept, slope and the two kept offsets, in row order.
TEST(SortOffsetsInDesign, OffsetColumnsFollowTheKeptOffsets) {
    time_series ts = nms_time_series_alloc(6, 1, 3);
    for (int i = 0; i < 6; ++i) ts.t[i] = 100 + i;
    ts.offsets[0] = 104.5;  // row 5
    ts.offsets[1] = 100.0;  // first epoch: its column would be the intercept
    ts.offsets[2] = 102.0;  // row 2
    // No periods, component 0, trend 1, so the only extra columns are the offsets.
    data_kernel dk = create_A_and_d(ts, nullptr, 0, 0, 1);
    ASSERT_EQ(dk.n_par, 4);
    EXPECT_EQ(dk.alt_id[2], 2);
    EXPECT_EQ(dk.alt_id[3], 5);
    // A is column-major with n_data = 6 rows: row 1 of column 2 lies before the step at row 2 and
    // must be 0.
    EXPECT_EQ(dk.A[1 + 6 * 2], 0.0);
    EXPECT_EQ(dk.A[2 + 6 * 2], 1.0);
    nms_data_kernel_free(&dk);
    EXPECT_EQ(dk.A, nullptr);
    nms_time_series_free(&ts);
}

// ------------------------------------------------------ least squares

TEST(LeastSquares, LineWithKnownResidualsAndCovariance) {
    // y = 3 + 0.5 t + e with e = +1, -1, -1, +1 repeated: orthogonal to
    // neither column exactly, so compare with the normal equations.
    const int n = 12;
    // Twelve epochs t = 0 to 11, one series, no offsets.
    time_series ts = nms_time_series_alloc(n, 1, 0);
    std::vector<double> e(n);
    for (int i = 0; i < n; ++i) {
        ts.t[i] = i;
        // For i % 4 = 0, 1, 2, 3 the error is +1, -1, -1, +1.
        e[i] = (i % 4 == 0 || i % 4 == 3) ? 1.0 : -1.0;
        ts.data[i] = 3.0 + 0.5 * i + e[i];
    }
    data_kernel dk = create_A_and_d(ts, nullptr, 0, 0, 1);
    std::vector<double> resid(n);
    // On success the fit leaves params and covar in the kernel and writes the n residuals to
    // resid.
    ASSERT_EQ(nms_least_squares(dk, resid.data()), NMS_OK);
    // Normal equations by hand.
    double s0 = n, s1 = 0, s2 = 0, sy = 0, sty = 0;
    // For t = 0..11: s1 = 66 and s2 = 506.
    for (int i = 0; i < n; ++i) {
        s1 += i;
        s2 += double(i) * i;
        sy += ts.data[i];
        sty += i * ts.data[i];
    }
    // det = 12 × 506 − 66² = 6072 − 4356 = 1716.
    double det = s0 * s2 - s1 * s1;
    // Cramer's rule on the 2×2 normal equations gives intercept b0 and slope b1.
    double b0 = (s2 * sy - s1 * sty) / det, b1 = (s0 * sty - s1 * sy) / det;
    EXPECT_NEAR(dk.params[0], b0, 1e-12);
    EXPECT_NEAR(dk.params[1], b1, 1e-12);
    double rss = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(resid[i], ts.data[i] - b0 - b1 * i, 1e-12);
        rss += resid[i] * resid[i];
    }
    // The residual variance uses n − 2 = 10 degrees of freedom, one per fitted parameter.
    double s2hat = rss / (n - 2);
    // The covariance is s2hat times the inverse normal matrix, whose diagonal is s2/det and
    // s0/det; entries 1 and 2 are the off-diagonal pair, which must be equal.
    EXPECT_NEAR(dk.covar[0], s2hat * s2 / det, 1e-12);
    EXPECT_NEAR(dk.covar[3], s2hat * s0 / det, 1e-12);
    EXPECT_NEAR(dk.covar[1], -s2hat * s1 / det, 1e-12);
    EXPECT_EQ(dk.covar[1], dk.covar[2]);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
}

TEST(LeastSquares, DependentColumnsAndTooFewRowsAreRefused) {
    time_series ts = nms_time_series_alloc(6, 1, 0);
    for (int i = 0; i < 6; ++i) ts.t[i] = i;
    double period = 1.0;  // sine of whole days is zero: a dependent column
    // Trend 1 plus one period gives four columns; with period 1 the sine at whole-number epochs is
    // sin(2πt) = 0.
    data_kernel dk = create_A_and_d(ts, &period, 1, 0, 1);
    EXPECT_EQ(nms_least_squares(dk, nullptr), NMS_ERR_SINGULAR);
    nms_data_kernel_free(&dk);
    dk = create_A_and_d(ts, nullptr, 0, 0, 1);
    dk.n_data = 2;  // as many rows as parameters
    // Intercept and slope are two parameters, so two rows leave no degrees of freedom and the fit
    // is refused as too short.
    EXPECT_EQ(nms_least_squares(dk, nullptr), NMS_ERR_SHORT);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
}

// ------------------------------------------------------ model spectrum

TEST(ModelSpectrum, WhiteAndPowerLawLevels) {
    const double fs = 365.25;
    // Index -1 is fixed here but overwritten by the loop below; sigma[0] is each model's level.
    noise_model nm[2] = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_FIXED)};
    nm[0].sigma[0] = 2.0;
    nm[1].sigma[0] = 0.0;
    // With the power law at level 0, only white noise remains: 2σ²/fs = 8/365.25, the same at any
    // frequency.
    EXPECT_NEAR(nms_model_spectrum(10.0, fs, nm, 2), 2 * 4.0 / fs, 1e-15);
    // Power law alone: 2 s^2 fs^(k/2) (2 sin(pi f/fs))^k / fs.
    nm[0].sigma[0] = 0.0;
    nm[1].sigma[0] = 5.0;
    for (double kappa : {-0.5, -1.0, -2.0}) {
        nm[1].pvec[0] = kappa;
        double f = 3.0;
        double expect =
            2 * 25.0 * std::pow(fs, kappa / 2) * std::pow(2 * std::sin(M_PI * f / fs), kappa) / fs;
        // Comparing the ratio to 1 makes the tolerance relative, as the level varies widely with
        // kappa.
        EXPECT_NEAR(nms_model_spectrum(f, fs, nm, 2) / expect, 1.0, 1e-12) << kappa;
        // Low frequencies: 2 (2 pi)^k s^2 f^k / fs^(1 + k/2).
        f = 0.01;
        // For f much smaller than fs, 2 sin(πf/fs) ≈ 2πf/fs, which turns the exact form above into
        // this one; at f = 0.01 the neglected term is of order (πf/fs)²/6, well inside 1e-6.
        double low =
            2 * std::pow(2 * M_PI, kappa) * 25.0 * std::pow(f, kappa) / std::pow(fs, 1 + kappa / 2);
        EXPECT_NEAR(nms_model_spectrum(f, fs, nm, 2) / low, 1.0, 1e-6) << kappa;
    }
    // The components add.
    nm[0].sigma[0] = 2.0;
    double both = nms_model_spectrum(3.0, fs, nm, 2);
    // Passing nm + 1 with count 1 evaluates the power law alone, so the difference is the white
    // part 2 × 2²/fs = 8/fs.
    double pl = nms_model_spectrum(3.0, fs, nm + 1, 1);
    EXPECT_NEAR(both - pl, 8.0 / fs, 1e-14);
    nms_noise_model_free(&nm[0]);
    nms_noise_model_free(&nm[1]);
}

}  // namespace
