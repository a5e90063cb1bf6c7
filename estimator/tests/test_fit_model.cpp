// Rotation model and joint estimate of kelvor: design block anchors,
// exact fits, weighting, plate independence, degrees of freedom and the
// refusal of fits that cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit.h"
#include "test_fit_support.h"
#include "textio.h"

using kelvor::Fit;
using kelvor::Tables;
using kelvor_test::FixedSite;
using kelvor_test::tables_of;

namespace {

const kelvor::Angles ANG = kelvor::make_angles();
const double K = kelvor::BIGR * 1000.0;  // mm/yr per rad/yr on the equator

TEST(FitModel, DesignBlockAnchors) {
    // omega x r by hand for r on the axes, projected on east and north.
    struct Case {
        const char* label;
        double lon, lat, wx, wy, wz, east, north;
    };
    const double v = 6.371008;  // 1000 * bigr * 1e-9 mm/yr
    // In the latitude-60 case the expected east speed is v/2 because cos 60 = 0.5. The x rotation
    // at (0, 0) gives nothing because its axis passes through the site.
    const Case cases[] = {
        {"z rotation at (0, 0)", 0, 0, 0, 0, 1e-9, v, 0},
        {"y rotation at (0, 0)", 0, 0, 0, 1e-9, 0, 0, -v},
        {"x rotation at (0, 0): along r", 0, 0, 1e-9, 0, 0, 0, 0},
        {"z rotation at (90, 0)", 90, 0, 0, 0, 1e-9, v, 0},
        {"x rotation at (90, 0)", 90, 0, 1e-9, 0, 0, 0, v},
        {"x rotation at the north pole", 0, 90, 1e-9, 0, 0, -v, 0},
        {"z rotation at latitude 60", 0, 60, 0, 0, 1e-9, v / 2, 0},
    };
    // g[0..2] is the east row and g[3..5] the north row of the site's design block. The tolerance
    // is 1e-12 mm/yr.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        double g[6];
        kelvor::gsite(c.lon, c.lat, ANG, g);
        EXPECT_NEAR(g[0] * c.wx + g[1] * c.wy + g[2] * c.wz, c.east, 1e-12);
        EXPECT_NEAR(g[3] * c.wx + g[4] * c.wy + g[5] * c.wz, c.north, 1e-12);
    }
}

// Velocities of `sites` replaced by those of rotation w of their plate.
void set_exact(Tables& t, const std::vector<double>& w) {
    for (int j = 0; j < t.nfix; ++j) {
        double g[6];
        kelvor::gsite(t.cgeo[2 * j], t.cgeo[2 * j + 1], ANG, g);
        // `w` holds three components per plate in plate-index order, so it needs at least 3 *
        // nplate entries. `cgeo` holds longitude then latitude for each fixed site.
        const double* wp = &w[3 * t.iplate[j]];
        t.vel[2 * j] = g[0] * wp[0] + g[1] * wp[1] + g[2] * wp[2];
        t.vel[2 * j + 1] = g[3] * wp[0] + g[4] * wp[1] + g[5] * wp[2];
    }
}

// Three plates of six sites give 36 observations against 9 parameters. With noise-free velocities
// the estimate must reproduce `w`, and the tolerance is relative to the largest component, 1e-8.
TEST(FitModel, ExactVelocitiesAreFittedExactly) {
    Tables t = kelvor_test::random_case(7, 3, 6, ANG);
    const std::vector<double> w = {1e-9, -2e-9, 3e-9, -4e-9, 0.5e-9, 2e-9, 0, 0, 1e-8};
    set_exact(t, w);
    Fit f;
    kelvor::estimate(ANG, "vel.dat", t, f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.omega[i], w[i], 1e-12 * 1e-8) << i;
    for (double r : f.res) EXPECT_NEAR(r, 0.0, 1e-9);
    EXPECT_LT(f.chi2, 1e-16);
    EXPECT_EQ(f.ndof, 36 - 9);
}

TEST(FitModel, PlateDependsOnlyOnItsOwnSites) {
    Tables both = kelvor_test::random_case(11, 2, 8, ANG);
    // The same sites without those of the second plate.
    std::vector<FixedSite> first;
    // Each site of plate 0 is rebuilt from its covariance block: each sigma is the root of its
    // variance, and rho is en divided by their product.
    for (int j = 0; j < both.nfix; ++j)
        if (both.iplate[j] == 0)
            first.push_back(
                {both.cgeo[2 * j], both.cgeo[2 * j + 1], both.vel[2 * j], both.vel[2 * j + 1],
                 std::sqrt(both.covvel[j].ee), std::sqrt(both.covvel[j].nn),
                 both.covvel[j].en / (std::sqrt(both.covvel[j].ee) * std::sqrt(both.covvel[j].nn)),
                 both.stname[j], both.fixplate[j]});
    Tables one = tables_of(first);
    // tables_of recomputes the covariance from sigma and rho: use the
    // original blocks so that both runs see the same numbers.
    for (int j = 0, i = 0; j < both.nfix; ++j)
        if (both.iplate[j] == 0) one.covvel[i++] = both.covvel[j];
    Fit fb, fo;
    kelvor::estimate(ANG, "vel.dat", both, fb);
    kelvor::estimate(ANG, "vel.dat", one, fo);
    // `both` has a 6 x 6 covariance (leading dimension 6) and `one` a 3 x 3, and the first plate's
    // block must agree. The small absolute floors keep components that are exactly zero from
    // failing a purely relative test.
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(both.omega[r], one.omega[r], 1e-14 * std::fabs(one.omega[r]) + 1e-25);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(both.covomega[r + 6 * c], one.covomega[r + 3 * c],
                        1e-14 * std::fabs(one.covomega[r + 3 * c]) + 1e-40);
    }
    // No observation informs two plates: the cross blocks are zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 3; c < 6; ++c) {
            EXPECT_EQ(both.covomega[r + 6 * c], 0.0);
            EXPECT_EQ(both.covomega[c + 6 * r], 0.0);
        }
}

// Ordinary least squares by the normal equations, solved by Cramer's rule:
// an independent computation of the equal-weight solution.
std::vector<double> ols(const Tables& t) {
    // Each fixed site adds its east row (g[0..2]) and north row (g[3..5]) to A^T A and A^T v with
    // unit weight. The 3 x 3 system is then solved by replacing column k with b, which requires a
    // nonsingular A^T A.
    double n[3][3] = {}, b[3] = {};
    for (int j = 0; j < t.nfix; ++j) {
        double g[6];
        kelvor::gsite(t.cgeo[2 * j], t.cgeo[2 * j + 1], ANG, g);
        for (int row = 0; row < 2; ++row)
            for (int r = 0; r < 3; ++r) {
                b[r] += g[3 * row + r] * t.vel[2 * j + row];
                for (int c = 0; c < 3; ++c) n[r][c] += g[3 * row + r] * g[3 * row + c];
            }
    }
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(n);
    std::vector<double> x(3);
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = c == k ? b[r] : n[r][c];
        x[k] = det(m) / d;
    }
    return x;
}

// Four sites of one plate all have sigma 1 and no correlation, so the weighted estimate must equal
// plain least squares.
TEST(FitModel, EqualSigmasGiveOrdinaryLeastSquaresAndScaleChi2) {
    std::vector<FixedSite> sites = {
        {-100, 40, -15.2, -2.1, 1, 1, 0, "AAAA", "NA"},
        {-80, 35, -13.9, 1.2, 1, 1, 0, "BBBB", "NA"},
        {-120, 50, -16.0, -5.0, 1, 1, 0, "CCCC", "NA"},
        {-90, 60, -12.0, -1.0, 1, 1, 0, "DDDD", "NA"},
    };
    Tables t = tables_of(sites);
    Fit f;
    kelvor::estimate(ANG, "vel.dat", t, f);
    const std::vector<double> x = ols(t);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.omega[i], x[i], 1e-10 * std::fabs(x[i]));

    const struct {
        const char* label;
        double factor;
    } scales[] = {{"sigmas times 3", 3.0}, {"sigmas times 0.1", 0.1}};
    // Multiplying every sigma by the same factor leaves the weighted solution unchanged and
    // divides chi2 by factor squared. A factor of 3 gives chi2 / 9, and 0.1 gives chi2 * 100.
    for (const auto& s : scales) {
        SCOPED_TRACE(s.label);
        std::vector<FixedSite> scaled = sites;
        for (FixedSite& e : scaled) {
            e.se *= s.factor;
            e.sn *= s.factor;
        }
        Tables u = tables_of(scaled);
        Fit g;
        kelvor::estimate(ANG, "vel.dat", u, g);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(u.omega[i], t.omega[i], 1e-12 * std::fabs(t.omega[i]));
        EXPECT_NEAR(g.chi2, f.chi2 / (s.factor * s.factor), 1e-10 * g.chi2);
    }
}

TEST(FitModel, ObservationsWeightedByInverseSquaredCovariance) {
    // Two sites on the equator at longitudes 0 and 90: both east velocities
    // measure K*wz, the north velocities give -K*wy and K*wx exactly. With
    // sigma east 1 and 2 the east velocities 10 and 20 are averaged with
    // weights 1 : 1/16 (sigma^-4), giving 180/17, not 12 (sigma^-2).
    Tables t =
        tables_of({{0, 0, 10, 3, 1, 1, 0, "AAAA", "NA"}, {90, 0, 20, -4, 2, 1, 0, "BBBB", "NA"}});
    Fit f;
    kelvor::estimate(ANG, "vel.dat", t, f);
    EXPECT_NEAR(t.omega[2] * K, 180.0 / 17.0, 1e-12);
    EXPECT_NEAR(t.omega[1] * K, -3.0, 1e-12);
    EXPECT_NEAR(t.omega[0] * K, -4.0, 1e-12);
    // Residuals are observed minus model, at index 2j for east and 2j + 1 for north. This gives 10
    // - 180/17 = -10/17 and 20 - 180/17 = 160/17, while both north velocities are matched exactly.
    EXPECT_NEAR(f.res[0], -10.0 / 17.0, 1e-12);
    EXPECT_NEAR(f.res[2], 160.0 / 17.0, 1e-12);
    EXPECT_NEAR(f.res[1], 0.0, 1e-12);
    EXPECT_NEAR(f.res[3], 0.0, 1e-12);
    // chi2 weights the residuals with sigma^-2.
    EXPECT_NEAR(f.chi2, 6500.0 / 289.0, 1e-11);
    // (10/17)^2 / 1 + (160/17)^2 / 4 = 100/289 + 6400/289 = 6500/289. Four observations against
    // three parameters leave one degree of freedom.
    EXPECT_EQ(f.ndof, 1);
    EXPECT_NEAR(f.chi2dof, 6500.0 / 289.0, 1e-11);
    // covomega = (A^T C^-1 A)^-1 = diag(1, 1, 1/1.25) / K^2.
    const double expect[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0.8};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.covomega[i] * K * K, expect[i], 1e-12) << i;
    // Model covariance of site 1: east K^2*0.8/K^2, north 1; H = covmod C^-1.
    EXPECT_NEAR(f.covmod[0].ee, 0.8, 1e-12);
    EXPECT_NEAR(f.covmod[0].nn, 1.0, 1e-12);
    EXPECT_NEAR(f.hdiag[0], 0.8, 1e-12);
    EXPECT_NEAR(f.hdiag[2], 0.2, 1e-12);  // 0.8 / 4
}

// Ten sites give 20 observations, and two plates give 6 parameters, so ndof = 20 - 6 = 14. chi2dof
// must be chi2 / 14 to within a few units in the last place.
TEST(FitModel, TwoPlatesOfFiveSitesHave14DegreesOfFreedom) {
    Tables t = kelvor_test::random_case(3, 2, 5, ANG);
    Fit f;
    kelvor::estimate(ANG, "vel.dat", t, f);
    EXPECT_EQ(f.nobs, 20);
    EXPECT_EQ(f.npar, 6);
    EXPECT_EQ(f.ndof, 14);
    EXPECT_DOUBLE_EQ(f.chi2dof, f.chi2 / 14.0);
}

TEST(FitModel, UndeterminedFitsAreRefused) {
    struct Case {
        const char* label;
        std::vector<FixedSite> sites;
        const char* message;
    };
    // Sites `a` and `b` are valid on their own on plate NA. Each case adds to or alters them to
    // break exactly one rule, and the third site at (80, -40) is the antipode of `a`.
    const FixedSite a{-100, 40, 1, 2, 0.5, 0.5, 0, "AAAA", "NA"};
    const FixedSite b{-80, 35, 1, 2, 0.5, 0.5, 0, "BBBB", "NA"};
    const Case cases[] = {
        {"one site per plate: fewer observations than parameters",
         {a, {10, 50, 1, 1, 1, 1, 0, "CCCC", "EU"}},
         "expected at least 6 observations for 2 plates (3 per plate), found 4 (2 per "
         "fixed site)"},
        {"a plate with a single site",
         {a, b, {10, 50, 1, 1, 1, 1, 0, "CCCC", "EU"}, {-90, 45, 1, 1, 1, 1, 0, "DDDD", "NA"}},
         "plate \"EU\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 1 fixed site"},
        {"two sites at one position",
         {a, {-100, 40, 3, 4, 1, 1, 0, "AAA2", "NA"}},
         "plate \"NA\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 2 fixed sites spread over less than 1 mm"},
        {"a site and its antipode",
         {a, {80, -40, 3, 4, 1, 1, 0, "ANTI", "NA"}},
         "plate \"NA\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 2 fixed sites spread over less than 1 mm"},
        // 2026-12-17: two fixed sites 11 m apart gave a rate of 885 deg/Myr
        // with an error ellipse of 0.0. 0.0001 degrees of latitude is
        // 11.1 m on the ground.
        {"two sites 11 m apart",
         {a, {-100, 40.0001, 3, 4, 1, 1, 0, "NEAR", "NA"}},
         "plate \"NA\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 2 fixed sites spread over 11 m"},
        {"sites 990 m apart and a third at the antipode of one",
         {a, {-100, 40.0089, 3, 4, 1, 1, 0, "NEAR", "NA"}, {80, -40, 3, 4, 1, 1, 0, "ANTI", "NA"}},
         "plate \"NA\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 3 fixed sites spread over 990 m"},
        {"a zero sigma",
         {a, {-80, 35, 1, 2, 0.5, 0, 0, "BBBB", "NA"}},
         "vel.dat:2: expected nonzero sigmas and a correlation between -1 and 1 for fixed "
         "site \"BBBB\" (plate \"NA\"), found east sigma 0.5, north sigma 0"},
        {"a correlation of 1",
         {a, {-80, 35, 1, 2, 0.3, 0.7, 1, "BBBB", "NA"}},
         "vel.dat:2: expected nonzero sigmas and a correlation between -1 and 1 for fixed "
         "site \"BBBB\" (plate \"NA\"), found correlation 1"},
        {"a correlation of -1",
         {{-100, 40, 1, 2, 0.1, 0.3, -1, "AAAA", "NA"}, b},
         "vel.dat:1: expected nonzero sigmas and a correlation between -1 and 1 for fixed "
         "site \"AAAA\" (plate \"NA\"), found correlation -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tables t = tables_of(c.sites);
        Fit f;
        // Only `textio::Error` is caught. A run that throws nothing is recorded as a failure, and
        // any other exception escapes and fails the test.
        try {
            kelvor::estimate(ANG, "vel.dat", t, f);
            ADD_FAILURE() << "accepted";
        } catch (const textio::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A refused fit must leave both outputs untouched: no rotations in the tables and no
        // residuals in the fit.
        EXPECT_TRUE(t.omega.empty());
        EXPECT_TRUE(f.res.empty());
    }
}

}  // namespace
