// Pole report of one rotation: pole, rate, error ellipse, antipode, and the
// POLE, ROT and COVAR records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "polecalc.h"
#include "test_output_util.h"

using kelvor::Angles;
using kelvor::PoleText;
using kelvor_test::printed_near;
using kelvor_test::split_lines;

namespace {

const double SKIP = std::nan("");

// The numbers of the POLE record.
const kelvor::Field POLE_COLS[7] = {
    kelvor::ENUPOLE.lat,  kelvor::ENUPOLE.lon,     kelvor::ENUPOLE.rate,      kelvor::ENUPOLE.smaj,
    kelvor::ENUPOLE.smin, kelvor::ENUPOLE.azimuth, kelvor::ENUPOLE.rate_sigma};
const char* const POLE_NAMES[7] = {"latitude",   "longitude", "rate",      "semi-major",
                                   "semi-minor", "azimuth",   "rate sigma"};

// Symmetric 3x3 column-major matrix (units of 1e-18 (rad/yr)^2) from the six
// elements xx, xy, xz, yy, yz, zz.
void cov_from6(const double c6[6], double cov[9]) {
    const double s = 1e-18;
    cov[0] = c6[0] * s;
    cov[3] = c6[1] * s;
    cov[6] = c6[2] * s;
    cov[1] = c6[1] * s;
    cov[4] = c6[3] * s;
    cov[7] = c6[4] * s;
    cov[2] = c6[2] * s;
    cov[5] = c6[4] * s;
    cov[8] = c6[5] * s;
}

void expect_pole_line(const std::string& line, const double (&want)[7]) {
    ASSERT_EQ(line.size(), 72u) << line;
    for (int i = 0; i < 7; ++i) {
        if (std::isnan(want[i])) continue;
        SCOPED_TRACE(POLE_NAMES[i]);
        EXPECT_TRUE(printed_near(line, POLE_COLS[i], want[i]));
    }
}

// Pole and antipode records against hand-checked values. The first two rows
// are worked by hand: for omega along z the local east-north block of the
// covariance is [[yy, -xy], [-xy, xx]] = [[1, -1], [-1, 4]], eigenvalues
// (5 -+ sqrt 13)/2, axes sqrt(w)/10 * r2d * sqrt 2 = 16.8 and 6.8 degrees.
// A zero covariance gives zero axes and rate sigma (azimuth not defined by
// the data, not checked).
struct PoleCase {
    const char* label;
    double omega[3];  // 1e-9 rad/yr
    double cov6[6];   // xx, xy, xz, yy, yz, zz in 1e-18 (rad/yr)^2
    double pole[7];   // lat, lon, rate, smaj, smin, azim, rate sigma
    double anti[7];
};

const PoleCase POLE_CASES[] = {
    {"omega (10,10,10) with covariance",
     {10, 10, 10},
     {4, 1, 0, 1, 0, 1},
     {35.264, 45.000, 0.992, 7.5, 4.1, 39.6, 0.094},
     {-35.264, 225.000, -0.992, 7.5, 4.1, -39.6, 0.094}},
    {"omega along z",
     {0, 0, 10},
     {4, 1, 0, 1, 0, 1},
     {90.000, 0.000, 0.573, 16.8, 6.8, -16.8, 0.057},
     {-90.000, 180.000, -0.573, 16.8, 6.8, 16.8, 0.057}},
    {"longitude 180, antipode 360",
     {-10, 0, 0},
     {0, 0, 0, 0, 0, 0},
     {0.000, 180.000, 0.573, 0.0, 0.0, SKIP, 0.000},
     {0.000, 360.000, -0.573, 0.0, 0.0, SKIP, 0.000}},
    {"longitude -180 from a negative zero folds to 180",
     {-10, -0.0, 0},
     {0, 0, 0, 0, 0, 0},
     {0.000, 180.000, 0.573, 0.0, 0.0, SKIP, 0.000},
     {0.000, 360.000, -0.573, 0.0, 0.0, SKIP, 0.000}},
    {"longitude -90, antipode 90",
     {0, -10, 0},
     {0, 0, 0, 0, 0, 0},
     {0.000, -90.000, 0.573, 0.0, 0.0, SKIP, 0.000},
     {0.000, 90.000, -0.573, 0.0, 0.0, SKIP, 0.000}},
    // rate = sqrt(200) * 1e-9 * r2d * 1e6 = 0.810 deg/Myr
    {"longitude 45, antipode 225",
     {10, 10, 0},
     {0, 0, 0, 0, 0, 0},
     {0.000, 45.000, 0.810, 0.0, 0.0, SKIP, 0.000},
     {0.000, 225.000, -0.810, 0.0, 0.0, SKIP, 0.000}},
    // south pole: pole at latitude -90, rate stays positive
    {"pole at the south pole",
     {0, 0, -10},
     {0, 0, 0, 0, 0, 0},
     {-90.000, 0.000, 0.573, 0.0, 0.0, SKIP, 0.000},
     {90.000, 180.000, -0.573, 0.0, 0.0, SKIP, 0.000}},
};

TEST(Polecalc, PoleAndAntipodeRecords) {
    const Angles ang = kelvor::make_angles();
    for (const PoleCase& c : POLE_CASES) {
        SCOPED_TRACE(c.label);
        double omega[3], cov[9];
        for (int i = 0; i < 3; ++i) omega[i] = c.omega[i] * 1e-9;
        cov_from6(c.cov6, cov);
        PoleText out;
        kelvor::polecalc(omega, cov, "PA", {}, ang, out);
        const auto enu = split_lines(out.enu);
        ASSERT_EQ(enu.size(), 2u);
        {
            SCOPED_TRACE("pole");
            expect_pole_line(enu[0], c.pole);
        }
        {
            SCOPED_TRACE("antipode");
            expect_pole_line(enu[1], c.anti);
        }
        EXPECT_EQ(out.console, " dsyef info = 0\n");
    }
}

TEST(Polecalc, RotAndCovarRecordsCarryThePoleFileValues) {
    const Angles ang = kelvor::make_angles();
    const double omega[3] = {10e-9, 10e-9, 10e-9};
    // Distinct elements show the order xx, xy, xz, yy, yz, zz.
    const double c6[6] = {9, 1, 2, 8, 3, 7};
    double cov[9];
    cov_from6(c6, cov);
    PoleText out;
    kelvor::polecalc(omega, cov, "EU", {}, ang, out);
    const auto xyz = split_lines(out.xyz);
    ASSERT_EQ(xyz.size(), 2u);
    EXPECT_EQ(xyz[0], "     10.000000     10.000000     10.000000  EU    ROT");
    EXPECT_EQ(xyz[1],
              "      9.000000      1.000000      2.000000      8.000000"
              "      3.000000      7.000000  EU    COVAR");
}

TEST(Polecalc, OneAndTwoCodeRecordsHaveTheSameColumns) {
    const Angles ang = kelvor::make_angles();
    const double omega[3] = {1e-9, -2e-9, 3e-9};
    const double c6[6] = {4, 1, 0, 1, 0, 1};
    double cov[9];
    cov_from6(c6, cov);
    PoleText one, two;
    kelvor::polecalc(omega, cov, "AB", {}, ang, one);
    kelvor::polecalc(omega, cov, "AB", "CD", ang, two);
    const auto e1 = split_lines(one.enu), e2 = split_lines(two.enu);
    const auto x1 = split_lines(one.xyz), x2 = split_lines(two.xyz);
    ASSERT_EQ(e1.size(), 2u);
    ASSERT_EQ(e2.size(), 2u);
    ASSERT_EQ(x1.size(), 2u);
    ASSERT_EQ(x2.size(), 2u);

    struct Rec {
        const char* label;
        std::string one, two;
        std::size_t len, code_col;  // length, 0-based column of the first code
        const char* word;
    };
    const Rec recs[] = {
        {"POLE", e1[0], e2[0], 72, 62, "POLE"},
        {"antipode POLE", e1[1], e2[1], 72, 62, "POLE"},
        {"ROT", x1[0], x2[0], 53, 44, "ROT"},
        {"COVAR", x1[1], x2[1], 97, 86, "COVAR"},
    };
    for (const Rec& r : recs) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(r.one.size(), r.len) << r.one;
        ASSERT_EQ(r.two.size(), r.len) << r.two;
        const std::string word(r.word);
        EXPECT_EQ(r.one.substr(r.len - word.size()), word);
        EXPECT_EQ(r.two.substr(r.len - word.size()), word);
        EXPECT_EQ(r.one.substr(r.code_col - 2, 8), "  AB    ");
        EXPECT_EQ(r.two.substr(r.code_col - 2, 8), "  ABCD  ");
        // The numbers are the same in both forms.
        EXPECT_EQ(r.one.substr(0, r.code_col - 2), r.two.substr(0, r.code_col - 2));
    }
}

TEST(Polecalc, RateIsPositiveOnThePoleAndNegatedOnTheAntipode) {
    const Angles ang = kelvor::make_angles();
    const double cov[9] = {};
    const double omegas[][3] = {{3e-9, -4e-9, -5e-9}, {-1e-9, -1e-9, -1e-9}, {2e-9, 0, 0}};
    for (const auto& w : omegas) {
        PoleText out;
        kelvor::polecalc(w, cov, "XX", {}, ang, out);
        const auto enu = split_lines(out.enu);
        ASSERT_EQ(enu.size(), 2u);
        const kelvor::Field& rf = kelvor::ENUPOLE.rate;
        const double rate = kelvor_test::field(enu[0], rf);
        const double rate_expected =
            std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) * 180.0 / M_PI * 1e6;
        EXPECT_TRUE(printed_near(enu[0], rf, rate_expected));
        EXPECT_GT(rate, 0.0);
        EXPECT_TRUE(printed_near(enu[1], rf, -rate_expected));
        // The pole's latitude is the elevation of omega above the equator.
        const double lat =
            std::asin(w[2] / std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2])) * 180.0 / M_PI;
        EXPECT_TRUE(printed_near(enu[0], kelvor::ENUPOLE.lat, lat));
        EXPECT_TRUE(printed_near(enu[1], kelvor::ENUPOLE.lat, -lat));
    }
}

// 2026-12-17: a zero rotation vector (a rate of 0, or two plates with equal
// rotations) made the axes divisions by zero. The axes are now written as
// NaN, the pole as latitude 0, longitude 0, rate 0, and no negative zero; the
// azimuth still comes from the covariance (here diagonal: north, 0 degrees).
TEST(Polecalc, ZeroRotationWritesAnUndefinedEllipse) {
    const Angles ang = kelvor::make_angles();
    const double omega[3] = {0.0, 0.0, 0.0};
    struct Case {
        const char* label;
        double cov6[6];
    };
    const Case cases[] = {{"zero covariance", {0, 0, 0, 0, 0, 0}},
                          {"with covariance", {4, 1, 0, 1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        double cov[9];
        cov_from6(c.cov6, cov);
        const kelvor::Pole p = kelvor::pole_of(omega, cov, ang);
        EXPECT_TRUE(std::isnan(p.smaj));
        EXPECT_TRUE(std::isnan(p.smin));
        EXPECT_EQ(p.azim, 0.0);
        PoleText out;
        kelvor::polecalc(omega, cov, "AA", "BB", ang, out);
        const auto enu = split_lines(out.enu);
        ASSERT_EQ(enu.size(), 2u);
        EXPECT_EQ(enu[0].substr(0, 52), "     0.000     0.000   0.000     NaN     NaN     0.0");
        EXPECT_EQ(enu[1].substr(0, 52), "     0.000   180.000   0.000     NaN     NaN     0.0");
        const auto xyz = split_lines(out.xyz);
        ASSERT_EQ(xyz.size(), 2u);
        EXPECT_EQ(xyz[0], "      0.000000      0.000000      0.000000  AABB  ROT");
    }
}

}  // namespace
