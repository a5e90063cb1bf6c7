// Site result files: one record per plate and site in velcalc.out,
// rescalc.out and addcalc.out, with predicted, residual and summed
// velocities and their uncertainties.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output.h"
#include "test_output_util.h"
#include "testsupport.h"

using kelvor::Angles;
using kelvor::Cov2;
using kelvor::Driver;
using kelvor::Tables;
using kelvor_test::printed_near;
using kelvor_test::read_lines;
using kelvor_test::split_lines;
using testsupport::ScratchDir;

namespace {

using kelvor_test::velocity;

// Observed data of one site; rho is the east-north correlation.
struct Site {
    double lon, lat, ve, vn, se, sn, rho;
    const char* name;
};

// Ten sites spread over the globe; one has a zero east sigma.
const Site SITES[10] = {
    {0.0, 0.0, 1.5, -2.25, 0.5, 0.75, 0.1, "EQ00"},
    {-120.5, 35.25, 20.0, 10.0, 1.0, 2.0, -0.3, "CA01"},
    {151.2093, -33.8688, 30.5, 55.1, 0.2, 0.3, 0.0, "SYDN"},
    {12.5, 41.9, 22.0, 18.0, 0.4, 0.4, 0.25, "ROMA"},
    {-70.6693, -33.449, 5.0, 8.0, 1.5, 1.2, 0.05, "SANT"},
    {77.2, 28.6, 40.0, 35.0, 0.8, 0.9, -0.1, "DELH"},
    {-179.999, -80.0, -1.0, 1.0, 2.0, 2.0, 0.9, "ANTX"},
    {179.5, 65.0, 0.0, 0.0, 0.0, 0.3, 0.0, "ZSIG"},
    {-45.0, 10.0, -3.5, 4.5, 0.6, 0.7, 0.2, "ATLA"},
    {100.0, -5.0, 25.0, -10.0, 0.3, 0.5, -0.45, "SUMA"},
};

// Plate rotations (rad/yr) and their covariances (1e-18 (rad/yr)^2; xx, xy,
// xz, yy, yz, zz). AA is isotropic: any site then has sigmaE = sigmaN =
// 1e-9*6371008*1000 = 6.371008 mm/yr and no correlation. BB is general, so its
// predicted velocities are correlated. CC has a z variance only: its east
// sigma is 1e-9*6371008*cos(lat)*1000 and its north sigma zero.
const char* const CODES[3] = {"AA", "BB", "CC"};
// Rotation vector of each plate in rad/yr, rows in CODES order.
const double OMEGA[3][3] = {{1e-9, 2e-9, 3e-9}, {-4e-9, 0.5e-9, 2.5e-9}, {0.0, 0.0, 1e-9}};
// Each row is read into a symmetric 3x3 matrix by predicted() and by the fixture.
const double COV6[3][6] = {{1, 0, 0, 1, 0, 1}, {4, 1.5, -0.5, 2, 0.75, 1}, {0, 0, 0, 0, 0, 1}};

// Predicted covariance of site (lon, lat) for plate p: v is linear in omega,
// so its Jacobian columns are the velocities of unit rotations about x, y
// and z, and Q = J C J^T.
Cov2 predicted(int p, double lon, double lat) {
    // Sensitivities of the east and north velocity to each rotation component.
    double je[3], jn[3];
    for (int a = 0; a < 3; ++a) {
        double unit[3] = {0, 0, 0};
        // A unit rotation of 1e-9 rad/yr fits the 1e-18 unit of COV6, so J C J^T comes out in the
        // velocity's own squared unit with no further scaling.
        unit[a] = 1e-9;
        velocity(unit, lon, lat, je[a], jn[a]);
    }
    const double* c = COV6[p];
    const double m[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
    Cov2 q{0, 0, 0};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            q.ee += je[a] * m[a][b] * je[b];
            q.en += je[a] * m[a][b] * jn[b];
            q.nn += jn[a] * m[a][b] * jn[b];
        }
    return q;
}

// The scratch directory is entered, so the result files are written into it.
class SiteFiles : public ::testing::Test {
  protected:
    Tables t;
    Driver drv;
    ScratchDir dir{ScratchDir::Enter::yes};

    void SetUp() override {
        t.nsite = 10;
        for (const Site& s : SITES) {
            t.cgeotot.push_back(s.lon);
            t.cgeotot.push_back(s.lat);
            t.veltot.push_back(s.ve);
            t.veltot.push_back(s.vn);
            t.covveltot.push_back(Cov2{s.se * s.se, s.rho * s.se * s.sn, s.sn * s.sn});
            t.stnametot.push_back(s.name);
        }
        t.nplate = 3;
        t.plate = {CODES[0], CODES[1], CODES[2]};
        // Three plates of three components each; covomega is a 9x9 column-major matrix.
        t.omega.assign(9, 0.0);
        t.covomega.assign(81, 0.0);
        for (int p = 0; p < 3; ++p) {
            for (int r = 0; r < 3; ++r) t.omega[3 * p + r] = OMEGA[p][r];
            const double* c = COV6[p];
            const double m[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    t.covomega[(3 * p + r) + 9 * (3 * p + k)] = m[r][k] * 1e-18;
        }
    }
};

// Checks the fields of one site record (a NaN rho is not checked).
void expect_record(const std::string& line, int coord_decimals, double lon, double lat, double ve,
                   double vn, double se, double sn, double rho, const std::string& name,
                   const std::string& code) {
    // The field positions depend on the number of decimals: 4 for velcalc and addcalc, 3 for
    // rescalc, as the callers pass.
    const kelvor::SiteRecord rec = kelvor::site_record_with(coord_decimals);
    // The length is asserted first, so the field extractions below stay inside the line.
    ASSERT_EQ(static_cast<int>(line.size()), rec.length) << line;
    EXPECT_TRUE(printed_near(line, rec.lon, lon));
    EXPECT_TRUE(printed_near(line, rec.lat, lat));
    EXPECT_TRUE(printed_near(line, rec.ve, ve));
    EXPECT_TRUE(printed_near(line, rec.vn, vn));
    EXPECT_TRUE(printed_near(line, rec.se, se));
    EXPECT_TRUE(printed_near(line, rec.sn, sn));
    if (!std::isnan(rho)) {
        EXPECT_TRUE(printed_near(line, rec.rho, rho));
    }
    EXPECT_EQ(kelvor::field_text(line, rec.name), name);
    EXPECT_EQ(kelvor::field_text(line, rec.code), code);
    // The record ends with 4 blanks, the name, 2 blanks and the code; column 64 is where the seven
    // numeric fields end (10+10+4*9+8).
    EXPECT_EQ(line.substr(64), "    " + name + "  " + code);
    // Coordinates carry exactly the stated number of decimals.
    EXPECT_EQ(line[9 - coord_decimals], '.') << line;
    EXPECT_EQ(line[19 - coord_decimals], '.') << line;
}

TEST_F(SiteFiles, RecordsPerPlateAndSiteForEveryCovarianceOption) {
    struct Case {
        const char* label;
        int covopt;
    };
    // Only option 1 changes the residual and sum sigmas; options 0 and 2 expect the same records.
    const Case cases[] = {{"covopt 0: observed sigmas", 0},
                          {"covopt 1: observed plus predicted", 1},
                          {"covopt 2: observed sigmas", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        drv.covopt = c.covopt;
        testing::internal::CaptureStdout();
        kelvor::write_results(drv, t, kelvor::make_angles());
        testing::internal::GetCapturedStdout();

        const auto vel = read_lines("velcalc.out");
        const auto res = read_lines("rescalc.out");
        const auto add = read_lines("addcalc.out");
        // Ten records for each of three plates, plate-major, so record 10p+k is site k on plate p.
        ASSERT_EQ(vel.size(), 30u);
        ASSERT_EQ(res.size(), 30u);
        ASSERT_EQ(add.size(), 30u);
        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < 10; ++k) {
                const Site& s = SITES[k];
                SCOPED_TRACE(std::string(CODES[p]) + " " + s.name);
                const int i = 10 * p + k;
                double ve, vn;
                velocity(OMEGA[p], s.lon, s.lat, ve, vn);
                const Cov2 q = predicted(p, s.lon, s.lat);
                const double pse = std::sqrt(q.ee), psn = std::sqrt(q.nn);
                // These values back the closed forms given above COV6 for AA and CC.
                if (p == 0) {
                    EXPECT_NEAR(pse, 6.371008, 1e-9);
                    EXPECT_NEAR(psn, 6.371008, 1e-9);
                }
                if (p == 2) {
                    EXPECT_NEAR(pse, 6.371008 * std::cos(s.lat * M_PI / 180.0), 1e-9);
                    EXPECT_NEAR(psn, 0.0, 1e-9);
                }
                // For CC the north sigma is zero only up to rounding, so its
                // correlation is not defined by the data and is not checked.
                const double prho = p < 2 ? q.en / (pse * psn) : std::nan("");
                expect_record(vel[i], 4, s.lon, s.lat, ve, vn, pse, psn, prho, s.name, CODES[p]);

                double se = s.se, sn = s.sn, rho = s.rho;
                // Option 1 adds the observed and predicted covariances entry by entry and takes
                // the correlation of the sum.
                if (c.covopt == 1) {
                    se = std::sqrt(s.se * s.se + pse * pse);
                    sn = std::sqrt(s.sn * s.sn + psn * psn);
                    rho = (s.rho * s.se * s.sn + q.en) / (se * sn);
                } else if (s.se == 0.0 || s.sn == 0.0) {
                    rho = 0.0;
                }
                // Residuals are observed minus predicted, with 3 decimals; sums are observed plus
                // predicted, with 4.
                expect_record(res[i], 3, s.lon, s.lat, s.ve - ve, s.vn - vn, se, sn, rho, s.name,
                              CODES[p]);
                expect_record(add[i], 4, s.lon, s.lat, s.ve + ve, s.vn + vn, se, sn, rho, s.name,
                              CODES[p]);
                // Residual and sum files carry the same uncertainty columns.
                EXPECT_EQ(res[i].substr(38), add[i].substr(38));
            }
    }
}

TEST_F(SiteFiles, ConsoleLinesAndPoleRecordsPerPlate) {
    testing::internal::CaptureStdout();
    kelvor::write_results(drv, t, kelvor::make_angles());
    const auto console = split_lines(testing::internal::GetCapturedStdout());
    const std::string hyphens = " " + std::string(38, '-');
    // Three lines for each plate, then a header line and six more status lines; the count of nine
    // status lines equals 3 plates plus 6 ordered plate pairs.
    const std::vector<std::string> want = {" Scrive residui/poli per AA",
                                           hyphens,
                                           " dsyef info = 0",
                                           " Scrive residui/poli per BB",
                                           hyphens,
                                           " dsyef info = 0",
                                           " Scrive residui/poli per CC",
                                           hyphens,
                                           " dsyef info = 0",
                                           " scrive poli rotazione relativi",
                                           " dsyef info = 0",
                                           " dsyef info = 0",
                                           " dsyef info = 0",
                                           " dsyef info = 0",
                                           " dsyef info = 0",
                                           " dsyef info = 0"};
    EXPECT_EQ(console, want);

    const auto enu = read_lines("enupole.out");
    const auto xyz = read_lines("xyzpole.out");
    // Two lines for each of the 3 plates and two for each of the 6 ordered pairs of distinct
    // plates.
    ASSERT_EQ(enu.size(), 6u + 12u);
    ASSERT_EQ(xyz.size(), 6u + 12u);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(CODES[p]);
        const std::size_t enu_codes = kelvor::ENUPOLE.code1.first;
        const std::size_t rot_codes = kelvor::XYZ_ROT.code1.first;
        const std::size_t covar_codes = kelvor::XYZ_COVAR.code1.first;
        // A plate's own record leaves the second code blank, so "AA", two blanks for the empty
        // code, two spaces, then POLE.
        EXPECT_EQ(enu[2 * p].substr(enu_codes), std::string(CODES[p]) + "    POLE");
        EXPECT_EQ(enu[2 * p + 1].substr(enu_codes), std::string(CODES[p]) + "    POLE");
        const kelvor::Field w[3] = {kelvor::XYZ_ROT.wx, kelvor::XYZ_ROT.wy, kelvor::XYZ_ROT.wz};
        // The rotation components are printed in units of 1e-9 rad/yr.
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(printed_near(xyz[2 * p], w[r], OMEGA[p][r] * 1e9));
        EXPECT_EQ(xyz[2 * p].substr(rot_codes), std::string(CODES[p]) + "    ROT");
        EXPECT_EQ(xyz[2 * p + 1].substr(covar_codes), std::string(CODES[p]) + "    COVAR");
    }
    EXPECT_EQ(kelvor::field_text(enu[6], kelvor::ENUPOLE.code1) +
                  kelvor::field_text(enu[6], kelvor::ENUPOLE.code2),
              "AABB");
    EXPECT_EQ(kelvor::field_text(xyz[17], kelvor::XYZ_COVAR.code1) +
                  kelvor::field_text(xyz[17], kelvor::XYZ_COVAR.code2),
              "CCBB");
}

TEST_F(SiteFiles, ZeroRotationWithoutCovariancePredictsNothing) {
    // The form of a geographic pole of rate 0: one plate "RF", omega and its
    // covariance zero.
    t.nplate = 1;
    t.plate = {"RF"};
    t.omega.assign(3, 0.0);
    t.covomega.assign(9, 0.0);
    testing::internal::CaptureStdout();
    kelvor::write_results(drv, t, kelvor::make_angles());
    const auto console = split_lines(testing::internal::GetCapturedStdout());
    // The header, the hyphens and one status line; one plate has no pairs.
    EXPECT_EQ(console.size(), 3u);  // no relative poles for a single plate

    const auto vel = read_lines("velcalc.out");
    const auto res = read_lines("rescalc.out");
    const auto add = read_lines("addcalc.out");
    ASSERT_EQ(vel.size(), 10u);
    ASSERT_EQ(res.size(), 10u);
    ASSERT_EQ(add.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        const Site& s = SITES[k];
        SCOPED_TRACE(s.name);
        const double rho = (s.se == 0.0 || s.sn == 0.0) ? 0.0 : s.rho;
        // With zero rotation and covariance, all four velocity and sigma fields and the
        // correlation print as 0.00.
        EXPECT_EQ(vel[k].substr(20), "     0.00     0.00     0.00     0.00    0.00    " +
                                         std::string(s.name) + "  RF");
        // Residual and sum equal the observed values, with ZSIG's correlation made 0.
        expect_record(res[k], 3, s.lon, s.lat, s.ve, s.vn, s.se, s.sn, rho, s.name, "RF");
        expect_record(add[k], 4, s.lon, s.lat, s.ve, s.vn, s.se, s.sn, rho, s.name, "RF");
    }
    // Two lines for the one plate and none for pairs.
    EXPECT_EQ(read_lines("enupole.out").size(), 2u);
    EXPECT_EQ(read_lines("xyzpole.out").size(), 2u);
}

TEST_F(SiteFiles, NoSitesStillWritesThePoleRecords) {
    t.nsite = 0;
    t.cgeotot.clear();
    t.veltot.clear();
    t.covveltot.clear();
    t.stnametot.clear();
    testing::internal::CaptureStdout();
    kelvor::write_results(drv, t, kelvor::make_angles());
    testing::internal::GetCapturedStdout();
    for (const char* f : {"velcalc.out", "rescalc.out", "addcalc.out"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(kelvor_test::fs::exists(f));
        // The site files are still created, but stay empty.
        EXPECT_EQ(kelvor_test::fs::file_size(f), 0u);
    }
    // The pole records do not depend on the sites: 6 + 12 lines, as for three plates.
    EXPECT_EQ(read_lines("enupole.out").size(), 18u);
    EXPECT_EQ(read_lines("xyzpole.out").size(), 18u);
}

TEST_F(SiteFiles, ExistingResultsAreOverwritten) {
    for (const char* f :
         {"rescalc.out", "addcalc.out", "velcalc.out", "enupole.out", "xyzpole.out"})
        kelvor_test::write_file(f, std::string(5000, 'x') + "\n");
    testing::internal::CaptureStdout();
    kelvor::write_results(drv, t, kelvor::make_angles());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_lines("velcalc.out").size(), 30u);
    EXPECT_EQ(read_lines("enupole.out").size(), 18u);
    // 76 is one record (64 + 4 + 4 + 2 + 2), so the 5000-character lines written before are gone,
    // not appended to.
    EXPECT_EQ(read_lines("rescalc.out")[0].size(), 76u);
}

// The site files hold, byte for byte, the records of the layout strings,
// also for values that fill a field with asterisks, zero sigmas and
// enough sites for the files to be written in several blocks.
TEST(SiteFilesLayout, RecordsAreTheLayoutStrings) {
    Tables t;
    t.nsite = 5000;
    for (int k = 0; k < t.nsite; ++k) {
        const double lon = -180.0 + 0.072 * k, lat = -89.0 + 0.0356 * k;
        t.cgeotot.insert(t.cgeotot.end(), {lon, lat});
        // Every 7th site moves too fast for F9.2; every 11th has a zero sigma.
        const double ve = k % 7 == 0 ? 2.5e6 : 20.0 * std::sin(0.01 * k);
        t.veltot.insert(t.veltot.end(), {ve, -15.0 * std::cos(0.02 * k)});
        const double se = k % 11 == 0 ? 0.0 : 0.3 + 0.001 * (k % 100), sn = 0.5;
        t.covveltot.push_back(Cov2{se * se, 0.2 * se * sn, sn * sn});
        // Every 13th name has trailing blanks, and the plate "B " also has one, to check that text
        // is copied as it stands.
        t.stnametot.push_back(k % 13 == 0 ? std::string("AB  ") : "S" + std::to_string(k % 1000));
    }
    t.nplate = 3;
    t.plate = {"AA", "B ", "CC"};
    t.omega = {1e-9, 2e-9, 3e-9, -4e-9, 0.5e-9, 2.5e-9, 0.0, 0.0, 1e-9};
    t.covomega.assign(81, 0.0);
    // Plate variances 1, 2, 3 (times 1e-18) on x, y and z, plus one x-y covariance in plate AA.
    for (int r = 0; r < 9; ++r) t.covomega[r + 9 * r] = 1e-18 * (1 + r % 3);
    t.covomega[0 + 9 * 1] = t.covomega[1 + 9 * 0] = 0.4e-18;
    const Angles ang = kelvor::make_angles();
    // Each layout is parsed once and reused for all 30000 expected records.
    const textio::Layout vel_layout(kelvor::VELCALC.layout()), res_layout(kelvor::RESCALC.layout()),
        add_layout(kelvor::ADDCALC.layout());
    for (int covopt : {0, 1}) {
        SCOPED_TRACE("covopt " + std::to_string(covopt));
        ScratchDir dir{ScratchDir::Enter::yes};
        Driver drv;
        drv.covopt = covopt;
        testing::internal::CaptureStdout();
        kelvor::write_results(drv, t, ang);
        testing::internal::GetCapturedStdout();
        const auto vel = read_lines("velcalc.out");
        const auto res = read_lines("rescalc.out");
        const auto add = read_lines("addcalc.out");
        ASSERT_EQ(vel.size(), 15000u);
        ASSERT_EQ(res.size(), 15000u);
        ASSERT_EQ(add.size(), 15000u);
        int asterisks = 0;
        for (int p = 0; p < 3; ++p) {
            double cov[9];
            // This takes plate p's diagonal block out of covomega into a column-major 3x3.
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    cov[r + 3 * c] = t.covomega[(3 * p + r) + 9 * (3 * p + c)];
            for (int k = 0; k < t.nsite; ++k) {
                double g[6];
                kelvor::gsite(t.cgeotot[2 * k], t.cgeotot[2 * k + 1], ang, g);
                const double* w = &t.omega[3 * p];
                const double ve = g[0] * w[0] + g[1] * w[1] + g[2] * w[2];
                const double vn = g[3] * w[0] + g[4] * w[1] + g[5] * w[2];
                const Cov2 q = kelvor::predicted_cov(g, cov);
                const Cov2& v = t.covveltot[k];
                // The same choice of residual sigmas as in the fixture test: the summed covariance
                // for option 1, the observed covariance otherwise.
                const kelvor::Sigmas rs =
                    covopt == 1 ? kelvor::sigmas_of(Cov2{v.ee + q.ee, v.en + q.en, v.nn + q.nn})
                                : kelvor::sigmas_of(v);
                const double lon = t.cgeotot[2 * k], lat = t.cgeotot[2 * k + 1];
                const double oe = t.veltot[2 * k], on = t.veltot[2 * k + 1];
                std::string a, b, c;
                kelvor::site_record(a, vel_layout, lon, lat, ve, vn, kelvor::sigmas_of(q),
                                    t.stnametot[k], t.plate[p]);
                kelvor::site_record(b, res_layout, lon, lat, oe - ve, on - vn, rs, t.stnametot[k],
                                    t.plate[p]);
                kelvor::site_record(c, add_layout, lon, lat, oe + ve, on + vn, rs, t.stnametot[k],
                                    t.plate[p]);
                // Plate-major order, as in the files.
                const std::size_t i = static_cast<std::size_t>(p) * t.nsite + k;
                if (vel[i] != a || res[i] != b || add[i] != c) {
                    ADD_FAILURE() << "plate " << p << " site " << k << ":\n"
                                  << vel[i] << "\n"
                                  << a << "\n"
                                  << res[i] << "\n"
                                  << b << "\n"
                                  << add[i] << "\n"
                                  << c;
                    // Stop at the first differing site, so one fault does not report 15000
                    // failures.
                    return;
                }
                // Counted on the residual line, where the fast sites still overflow after the
                // small prediction is subtracted.
                asterisks += b.find("*********") != std::string::npos;
            }
        }
        // k % 7 == 0 for k = 0 to 4998 gives 715 sites, each once per plate.
        EXPECT_EQ(asterisks, 3 * 715);  // sites 0, 7, ..., 4998
    }
}

TEST(SiteSigmas, CorrelationOfZeroSigmaIsZero) {
    struct Case {
        const char* label;
        Cov2 c;
        double se, sn, rho;
    };
    // The correlation is en / (se * sn), for example 3 / (2 * 3) = 0.5 and -0.25 / (1 * 0.5) =
    // -0.5; any zero sigma gives 0.
    const Case cases[] = {
        {"plain", {4.0, 3.0, 9.0}, 2.0, 3.0, 0.5},
        {"negative correlation", {1.0, -0.25, 0.25}, 1.0, 0.5, -0.5},
        {"zero east sigma", {0.0, 0.0, 9.0}, 0.0, 3.0, 0.0},
        {"zero north sigma", {4.0, 0.0, 0.0}, 2.0, 0.0, 0.0},
        {"zero covariance", {0.0, 0.0, 0.0}, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const kelvor::Sigmas s = kelvor::sigmas_of(c.c);
        EXPECT_DOUBLE_EQ(s.se, c.se);
        EXPECT_DOUBLE_EQ(s.sn, c.sn);
        EXPECT_DOUBLE_EQ(s.rho, c.rho);
    }
}

TEST(SiteRecord, LayoutColumns) {
    const textio::Layout vel(kelvor::VELCALC.layout()), res(kelvor::RESCALC.layout());
    const kelvor::Sigmas s{0.5, 1.25, -0.3};
    std::string a, b;
    kelvor::site_record(a, vel, -120.12346, 35.5, 1.005, -2.5, s, "ABCD", "NA");
    // The same values through both layouts differ only in the coordinate decimals: -120.1235
    // against -120.123.
    kelvor::site_record(b, res, -120.12346, 35.5, 1.005, -2.5, s, "ABCD", "NA");
    // F10.4 / F10.3, 4F9.2, F8.2, the name after four blanks, the code after
    // two; 1.005 is stored just below 1.005.
    EXPECT_EQ(a, " -120.1235   35.5000     1.00    -2.50     0.50     1.25   -0.30    ABCD  NA");
    EXPECT_EQ(b, "  -120.123    35.500     1.00    -2.50     0.50     1.25   -0.30    ABCD  NA");
}

// A line of `layout` from the items (textio takes them as a list; the
// records have 5, 8 or 9 fields).
std::string record_line(const textio::Layout& layout, const std::vector<textio::Item>& v) {
    // Layout::line takes a brace list, so each supported count has its own call; any other count
    // fails and gives an empty line.
    switch (v.size()) {
        case 5:
            return layout.line({v[0], v[1], v[2], v[3], v[4]});
        case 8:
            return layout.line({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
        case 9:
            return layout.line({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
    }
    ADD_FAILURE() << "a record of " << v.size() << " fields";
    return std::string();
}

// Every record of the result files, formed from its layout with distinct
// values, holds each value in the columns its description gives, and the
// layouts are the files' historic ones.
TEST(ResultFiles, EachFieldIsWhereTheDescriptionSaysAndTheLayoutsAreTheHistoricOnes) {
    using kelvor::Field;
    struct Case {
        const char* record;
        std::string layout;
        std::string historic;  // the layout string the files were always written in
        // The fields of the record in layout order; `tag` is the literal text after the last
        // field, if any.
        std::vector<Field> fields;
        int length;
        std::string tag;
    };
    const Case cases[] = {
        {"velcalc.out", kelvor::VELCALC.layout(),
         "(F10.4,F10.4,F9.2,F9.2,F9.2,F9.2,F8.2,4X,A4,2X,A2)", kelvor::VELCALC.fields(),
         kelvor::VELCALC.length, ""},
        {"rescalc.out", kelvor::RESCALC.layout(),
         "(F10.3,F10.3,F9.2,F9.2,F9.2,F9.2,F8.2,4X,A4,2X,A2)", kelvor::RESCALC.fields(),
         kelvor::RESCALC.length, ""},
        {"addcalc.out", kelvor::ADDCALC.layout(), kelvor::VELCALC.layout(),
         kelvor::ADDCALC.fields(), kelvor::ADDCALC.length, ""},
        {"enupole.out", kelvor::ENUPOLE.layout(),
         "(F10.3,F10.3,F8.3,F8.1,F8.1,F8.1,F8.3,2X,A2,A2,2X,'POLE')", kelvor::ENUPOLE.fields(),
         kelvor::ENUPOLE.length, "POLE"},
        {"xyzpole.out ROT", kelvor::XYZ_ROT.layout(), "(F14.6,F14.6,F14.6,2X,A2,A2,2X,'ROT')",
         kelvor::XYZ_ROT.fields(), kelvor::XYZ_ROT.length, "ROT"},
        {"xyzpole.out COVAR", kelvor::XYZ_COVAR.layout(),
         "(F14.6,F14.6,F14.6,F14.6,F14.6,F14.6,2X,A2,A2,2X,'COVAR')", kelvor::XYZ_COVAR.fields(),
         kelvor::XYZ_COVAR.length, "COVAR"},
    };
    // Texts of one and two characters, so the right-justification in A2 and A4 fields is checked.
    const char* const TEXTS[] = {"W", "XY", "Z", "AB"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.layout, c.historic);
        // Values 1.5, -2.5, 3.5, ... and texts in turn, through textio.
        std::vector<double> numbers;
        std::vector<std::string> texts;
        for (const Field& f : c.fields) {
            if (f.text())
                texts.push_back(TEXTS[texts.size() % 4]);
            else
                numbers.push_back((numbers.size() % 2 ? -1.0 : 1.0) * (numbers.size() + 1.5));
        }
        std::vector<textio::Item> items;
        std::size_t n = 0, t = 0;
        for (const Field& f : c.fields)
            items.push_back(f.text() ? textio::Item(texts[t++]) : textio::Item(numbers[n++]));
        const std::string line = record_line(textio::Layout(c.layout), items);
        EXPECT_EQ(static_cast<int>(line.size()), c.length) << line;
        n = t = 0;
        int end = 0;
        for (const Field& f : c.fields) {
            EXPECT_GE(f.first, end) << "fields overlap";
            const std::string got = kelvor::field_text(line, f);
            // The gap between the end of the previous field and the start of this one must be
            // blank.
            std::string blank(static_cast<std::size_t>(f.first - end), ' ');
            EXPECT_EQ(line.substr(static_cast<std::size_t>(end), blank.size()), blank) << line;
            if (f.text()) {
                const std::string& want = texts[t++];
                EXPECT_EQ(got, std::string(f.width - want.size(), ' ') + want) << line;
            } else {
                EXPECT_DOUBLE_EQ(std::stod(got), numbers[n++]) << line;
                // These small values leave leading blanks in every F field. A minus sign in front
                // would mean the described field starts inside the printed number rather than at
                // its padding.
                EXPECT_NE(got.front(), '-') << "a number fills its field: " << line;
            }
            end = f.end();
        }
        // After the last field there is nothing, or two blanks and the tag.
        EXPECT_EQ(line.substr(static_cast<std::size_t>(end)), c.tag.empty() ? "" : "  " + c.tag)
            << line;
    }
    // A line too short for a field gives an empty text.
    EXPECT_EQ(kelvor::field_text("short", kelvor::VELCALC.lon), "");
}

}  // namespace
