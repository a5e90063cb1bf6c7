// Relative rotations of every ordered pair of plates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "relpole.h"
#include "test_output_util.h"

using kelvor::Angles;
using kelvor::PoleText;
using kelvor::Tables;
using kelvor_test::field;
using kelvor_test::printed_near;
using kelvor_test::split_lines;

namespace {

// Difference of two longitudes on the circle, in [0, 180].
double lon_gap(double a, double b) {
    // fmod of the absolute difference lands in [0, 360), and anything past 180 is folded back. For
    // example, a = 170 and b = -170 give 340, which returns 20.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Three plates AA, BB, CC with whole-numbered rotations (1e-9 rad/yr) and
// block-diagonal covariances (1e-18 (rad/yr)^2), so that every difference
// and sum below is exact.
class RelpoleFixture : public ::testing::Test {
  protected:
    // Three plates give 3 * 2 = 6 ordered pairs. The tests below expect exactly that many console
    // lines and record pairs.
    static constexpr int NP = 3;
    // Units are 1e-9 rad/yr. SetUp scales them into t.omega, and the tests compare printed ROT
    // fields against these unscaled numbers.
    const double omega9[NP][3] = {{10, 10, 10}, {-3, 4, 12}, {2, -7, 5}};
    // Each row is the upper triangle of one plate's 3x3 block in the order xx, xy, xz, yy, yz, zz,
    // as the matrix m in SetUp shows. Units are 1e-18 (rad/yr)^2.
    const double cov6[NP][6] = {
        {4, 1, 0, 1, 0, 1}, {2, 0.5, 0.25, 3, -0.5, 1.5}, {1, 0, 0, 1, 0, 1}};
    Tables t;

    // Fills flat arrays: omega[3p + r] per plate and component, and a 3NP x 3NP covariance. Only
    // the diagonal blocks are nonzero, so plates start out uncorrelated.
    void SetUp() override {
        t.nplate = NP;
        t.plate = {"AA", "BB", "CC"};
        t.omega.assign(3 * NP, 0.0);
        t.covomega.assign(9 * NP * NP, 0.0);
        for (int p = 0; p < NP; ++p) {
            for (int r = 0; r < 3; ++r) t.omega[3 * p + r] = omega9[p][r] * 1e-9;
            const double* c = cov6[p];
            // Expands the six stored entries into a symmetric 3x3 block.
            const double m[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) set_cov(3 * p + r, 3 * p + k, m[r][k]);
        }
    }
    // Column-major storage, index r + 3NP * c. Tests that add cross-block terms after SetUp must
    // write both mirror entries themselves.
    void set_cov(int r, int c, double v9) { t.covomega[r + 3 * NP * c] = v9 * 1e-18; }
};

TEST_F(RelpoleFixture, EveryOrderedPairInOrder) {
    PoleText out;
    kelvor::relpole(t, kelvor::make_angles(), out);
    const auto console = split_lines(out.console);
    // One header line, then one line per ordered pair.
    ASSERT_EQ(console.size(), 7u);
    EXPECT_EQ(console[0], " scrive poli rotazione relativi");
    for (int i = 1; i < 7; ++i) EXPECT_EQ(console[i], " dsyef info = 0");

    const auto enu = split_lines(out.enu), xyz = split_lines(out.xyz);
    // Each pair writes two ENU records (pole and antipode) and two XYZ records (ROT and COVAR): 6
    // * 2 = 12.
    ASSERT_EQ(enu.size(), 12u);
    ASSERT_EQ(xyz.size(), 12u);
    // Expected order: first plate in the outer loop, second plate in the inner loop, skipping
    // equal plates.
    const char* const pairs[] = {"AABB", "AACC", "BBAA", "BBCC", "CCAA", "CCBB"};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(pairs[k]);
        // The pair label follows the numeric fields: at column 62 in ENU records, after three ROT
        // values, and after six COVAR values.
        EXPECT_EQ(enu[2 * k].substr(62), std::string(pairs[k]) + "  POLE");
        EXPECT_EQ(enu[2 * k + 1].substr(62), std::string(pairs[k]) + "  POLE");
        EXPECT_EQ(xyz[2 * k].substr(44), std::string(pairs[k]) + "  ROT");
        EXPECT_EQ(xyz[2 * k + 1].substr(86), std::string(pairs[k]) + "  COVAR");
    }
}

// With no cross blocks, each pair's rotation is a plain difference and its covariance a plain sum.
// For AABB, ROT is (13, 6, -2) and COVAR xx is 4 + 2 = 6.
TEST_F(RelpoleFixture, DifferenceOfRotationsAndSumOfCovariances) {
    PoleText out;
    kelvor::relpole(t, kelvor::make_angles(), out);
    const auto xyz = split_lines(out.xyz);
    ASSERT_EQ(xyz.size(), 12u);
    const int order[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    for (int k = 0; k < 6; ++k) {
        const int i = order[k][0], j = order[k][1];
        SCOPED_TRACE(t.plate[i] + t.plate[j]);
        for (int r = 0; r < 3; ++r)
            EXPECT_TRUE(printed_near(xyz[2 * k], 1 + 14 * r, 14, 6, omega9[i][r] - omega9[j][r]));
        for (int e = 0; e < 6; ++e)
            EXPECT_TRUE(printed_near(xyz[2 * k + 1], 1 + 14 * e, 14, 6, cov6[i][e] + cov6[j][e]));
    }
}

TEST_F(RelpoleFixture, CrossCovarianceIsSubtracted) {
    // Cross block between AA and BB: C_AB(x,x) = 0.5, C_AB(y,z) = 0.25 and
    // its mirror C_BA. The AABB covariance is Caa - Cab - Cba + Cbb.
    set_cov(0, 3, 0.5);
    set_cov(3, 0, 0.5);
    // Index 1 is AA's y and 5 is BB's z (3 * 1 + 2). This pair sets C_AB(y,z) and its transpose
    // C_BA(z,y), so C_BA(y,z) stays zero.
    set_cov(1, 5, 0.25);
    set_cov(5, 1, 0.25);
    PoleText out;
    kelvor::relpole(t, kelvor::make_angles(), out);
    const auto xyz = split_lines(out.xyz);
    // Only the first pair, AABB, is checked; xyz[1] is its COVAR record.
    ASSERT_GE(xyz.size(), 2u);
    // xx: 4 + 2 - 2*0.5; xy: 1 + 0.5; xz: 0 + 0.25;
    // yy: 1 + 3; yz: 0 - 0.5 - 0.25 (C_AB(y,z)) - 0 (C_BA(y,z)); zz: 1 + 1.5.
    const double want[6] = {5.0, 1.5, 0.25, 4.0, -0.75, 2.5};
    for (int e = 0; e < 6; ++e) EXPECT_TRUE(printed_near(xyz[1], kelvor::XYZ_COVAR.c[e], want[e]));
}

TEST_F(RelpoleFixture, ReversedPairIsTheAntipodeWithTheSameRateAndAxes) {
    PoleText out;
    kelvor::relpole(t, kelvor::make_angles(), out);
    const auto enu = split_lines(out.enu), xyz = split_lines(out.xyz);
    ASSERT_EQ(enu.size(), 12u);
    // Record index of pair (i, j) in the order (0,1),(0,2),(1,0),(1,2),(2,0),(2,1).
    const auto index = [](int i, int j) { return 2 * i + (j < i ? j : j - 1); };
    for (int i = 0; i < NP; ++i)
        for (int j = i + 1; j < NP; ++j) {
            SCOPED_TRACE(t.plate[i] + t.plate[j]);
            const int a = index(i, j), b = index(j, i);
            // Within a pair, record 2a is the pole and 2a + 1 is the antipode.
            const std::string& ij = enu[2 * a];
            const std::string& ji = enu[2 * b];
            const std::string& ij_anti = enu[2 * a + 1];
            const kelvor::PoleRecord& P = kelvor::ENUPOLE;
            // Cuts the raw text from the start of one field to the end of another. Several
            // adjacent fields are then compared character for character.
            auto text = [](const std::string& line, const kelvor::Field& from,
                           const kelvor::Field& to) {
                return line.substr(static_cast<std::size_t>(from.first),
                                   static_cast<std::size_t>(to.end() - from.first));
            };
            EXPECT_DOUBLE_EQ(field(ji, P.lat), -field(ij, P.lat));  // latitude
            // Each printed longitude carries its own rounding, so the gap can miss 180 slightly.
            EXPECT_NEAR(lon_gap(field(ji, P.lon), field(ij, P.lon)), 180.0,
                        0.0015);                                     // antipode
            EXPECT_DOUBLE_EQ(field(ji, P.rate), field(ij, P.rate));  // rate
            // Swapping the plates still prints a positive rate in the pole record. The negative
            // rate sits in the antipode record, as the check against ij_anti below shows.
            EXPECT_GT(field(ji, P.rate), 0.0);
            EXPECT_EQ(text(ji, P.smaj, P.smin), text(ij, P.smaj, P.smin));  // axes
            // The ellipse orientation flips sign with the reversed pair, while both axes stay the
            // same.
            EXPECT_DOUBLE_EQ(field(ji, P.azimuth), -field(ij, P.azimuth));  // azimuth
            EXPECT_EQ(kelvor::field_text(ji, P.rate_sigma), kelvor::field_text(ij, P.rate_sigma));
            // Against the antipode record of (i, j): only the rate's sign and
            // the longitude range differ.
            EXPECT_EQ(kelvor::field_text(ji, P.lat), kelvor::field_text(ij_anti, P.lat));
            EXPECT_NEAR(lon_gap(field(ij_anti, P.lon), field(ji, P.lon)), 0.0, 0.0015);
            EXPECT_DOUBLE_EQ(field(ji, P.rate), -field(ij_anti, P.rate));
            EXPECT_EQ(text(ji, P.smaj, P.rate_sigma), text(ij_anti, P.smaj, P.rate_sigma));
            // ROT negated, COVAR identical.
            const kelvor::Field w[3] = {kelvor::XYZ_ROT.wx, kelvor::XYZ_ROT.wy, kelvor::XYZ_ROT.wz};
            for (int r = 0; r < 3; ++r)
                EXPECT_DOUBLE_EQ(field(xyz[2 * b], w[r]), -field(xyz[2 * a], w[r]));
            const kelvor::Field* c = kelvor::XYZ_COVAR.c;
            // cov_i + cov_j is unchanged by swapping i and j, so the six COVAR fields match as
            // text.
            EXPECT_EQ(text(xyz[2 * b + 1], c[0], c[5]), text(xyz[2 * a + 1], c[0], c[5]));
        }
}

// With a single plate there are no pairs, and not even the console header is written.
TEST_F(RelpoleFixture, OnePlateWritesNothing) {
    t.nplate = 1;
    t.plate.resize(1);
    t.omega.resize(3);
    t.covomega.assign(9, 0.0);
    PoleText out;
    kelvor::relpole(t, kelvor::make_angles(), out);
    EXPECT_EQ(out.console, "");
    EXPECT_EQ(out.enu, "");
    EXPECT_EQ(out.xyz, "");
}

TEST_F(RelpoleFixture, EqualRotationsGiveAnUndefinedEllipse) {
    // Copying AA's rotation onto BB makes the AABB and BBAA relative rotations zero.
    for (int r = 0; r < 3; ++r) t.omega[3 + r] = t.omega[r];
    PoleText out;
    kelvor::relpole(t, kelvor::make_angles(), out);
    const auto enu = split_lines(out.enu);
    ASSERT_EQ(enu.size(), 12u);
    // Records 0 and 1 are AABB; records 4 and 5 are pair index 2, BBAA.
    for (int k : {0, 1, 4, 5}) {  // AABB and BBAA, pole and antipode
        SCOPED_TRACE(enu[k]);
        // Columns 20 to 43 hold the rate and the two ellipse axes. A zero rotation prints rate
        // 0.000 with both axes NaN.
        EXPECT_EQ(enu[k].substr(20, 24), "   0.000     NaN     NaN");
        // The azimuth field still holds a finite angle within plus or minus 90.
        const double azim = std::stod(enu[k].substr(44, 8));  // from the covariance
        EXPECT_LE(std::fabs(azim), 90.0);
    }
}

// 50 plates give 50 * 49 = 2450 ordered pairs, in the order (1,2) .. (1,50),
// (2,1), (2,3) .. (50,49), and each pair's records are those of a run with
// just the two plates: the same rotations and the 6 x 6 covariance of the
// pair, cross blocks included.
TEST(Relpole, FiftyPlatesAreEveryPairOfTwo) {
    constexpr int NP = 50;
    const std::size_t n = 3 * NP;
    Tables t;
    t.nplate = NP;
    t.omega.resize(n);
    t.covomega.assign(n * n, 0.0);
    for (int p = 0; p < NP; ++p) {
        // Name is a capital 'A' + p % 26 followed by a lowercase 'a' + p / 26. Plate 0 is "Aa", 26
        // is "Ab" and 49 is "Xb", so all 50 names are distinct and every pair label is four
        // characters.
        t.plate.push_back(std::string(1, static_cast<char>('A' + p % 26)) +
                          static_cast<char>('a' + p / 26));
        for (int r = 0; r < 3; ++r)
            t.omega[3 * p + r] = 1e-9 * std::sin(1.0 + 3 * p + r) * (5 + p % 7);
    }
    // Diagonal blocks, and a cross block between plates 2k and 2k+1.
    const auto cov = [&](std::size_t r, std::size_t c) -> double& { return t.covomega[r + n * c]; };
    for (std::size_t r = 0; r < n; ++r) {
        // Diagonal variances cycle through 2..6 e-18.
        cov(r, r) = 1e-18 * (2.0 + r % 5);
        // r % 3 is 0 or 1 here, so r + 1 stays inside the same plate: this couples x with y and y
        // with z.
        if (r % 3 != 2) cov(r, r + 1) = cov(r + 1, r) = 0.3e-18;
        // Even plates (r / 3 even) couple each component with the same component of the next
        // plate, three rows on. The last even plate is 48, so r + 3 stays below n = 150.
        if (r / 3 % 2 == 0) cov(r, r + 3) = cov(r + 3, r) = 0.2e-18;
    }
    PoleText all;
    kelvor::relpole(t, kelvor::make_angles(), all);
    const auto enu = split_lines(all.enu), xyz = split_lines(all.xyz);
    ASSERT_EQ(enu.size(), 2u * 2450);
    ASSERT_EQ(xyz.size(), 2u * 2450);
    // One header line, then one line per pair.
    EXPECT_EQ(split_lines(all.console).size(), 1u + 2450);

    std::size_t k = 0;
    for (int i = 0; i < NP; ++i)
        for (int j = 0; j < NP; ++j) {
            if (i == j) continue;
            // Builds a two-plate table for (i, j). Entry a maps to plate pl[a / 3] and component a
            // % 3, so the 6x6 covariance keeps the i-j cross blocks.
            Tables two;
            two.nplate = 2;
            two.plate = {t.plate[i], t.plate[j]};
            const int pl[2] = {i, j};
            two.omega.resize(6);
            two.covomega.resize(36);
            for (int a = 0; a < 6; ++a) {
                two.omega[a] = t.omega[3 * pl[a / 3] + a % 3];
                for (int b = 0; b < 6; ++b)
                    two.covomega[a + 6 * b] = cov(3 * pl[a / 3] + a % 3, 3 * pl[b / 3] + b % 3);
            }
            PoleText pair;
            kelvor::relpole(two, kelvor::make_angles(), pair);
            const auto penu = split_lines(pair.enu), pxyz = split_lines(pair.xyz);
            ASSERT_EQ(penu.size(), 4u);
            // Exact string equality: each pair's output must not depend on the other plates. The
            // test stops at the first mismatch instead of reporting thousands.
            if (enu[2 * k] != penu[0] || enu[2 * k + 1] != penu[1] || xyz[2 * k] != pxyz[0] ||
                xyz[2 * k + 1] != pxyz[1]) {
                ADD_FAILURE() << "pair " << k << " (" << t.plate[i] << t.plate[j]
                              << ") differs from the run of its two plates:\n"
                              << enu[2 * k] << "\n"
                              << penu[0];
                return;
            }
            EXPECT_EQ(enu[2 * k].substr(62, 4), t.plate[i] + t.plate[j]);
            ++k;
        }
    EXPECT_EQ(k, 2450u);
}

}  // namespace
