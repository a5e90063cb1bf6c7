// Whole runs of the built kelvor: an estimating run checked column by column
// against values computed here from the rotations that made the data, the
// pole records read back as a priori pole files (modes 2 and 1), and the
// state of the result files after a failed run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_kelvor.h"
#include "test_output_util.h"

using kelvor_test::field;
using kelvor_test::printed_near;
using kelvor_test::read_lines;
using kelvor_test::split_lines;
using kelvor_test::write_file;
using testsupport::ScratchDir;
namespace fs = kelvor_test::fs;

namespace {

const double D2R = M_PI / 180.0, R2D = 180.0 / M_PI;

using kelvor_test::velocity;

// Jacobian of (ve, vn) with respect to omega (mm/yr per rad/yr).
void jacobian(double lon, double lat, double je[3], double jn[3]) {
    // Velocity is linear in omega, so feeding each unit axis gives one column of the Jacobian.
    for (int a = 0; a < 3; ++a) {
        double unit[3] = {0, 0, 0};
        unit[a] = 1.0;
        velocity(unit, lon, lat, je[a], jn[a]);
    }
}

// Inverse of a symmetric 3x3 matrix by cofactors.
void inverse3(const double m[3][3], double inv[3][3]) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    // Determinant by expansion along the first row; the cofactors below divide by it without a
    // zero check.
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    inv[0][0] = c00 / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = c01 / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = c02 / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

struct Site {
    double lon, lat;
    const char* name;
    int plate;  // index into PLATES, -1: not in the fixed-site list
};

// Two plates, six fixed sites each, and two sites that are only predicted.
const char* const PLATES[2] = {"EU", "NA"};
const double OMEGA[2][3] = {{-0.4e-9, -2.5e-9, 3.6e-9}, {0.2e-9, -3.2e-9, -0.5e-9}};
// XTRA and YTRA have plate -1: they are absent from sites.fix and only get predicted velocities.
const Site SITES[] = {
    {10.0, 45.0, "EU01", 0},    {-100.0, 40.0, "NA01", 1}, {20.0, 50.0, "EU02", 0},
    {-80.0, 35.0, "NA02", 1},   {-5.0, 40.0, "EU03", 0},   {0.0, 0.0, "XTRA", -1},
    {-120.0, 50.0, "NA03", 1},  {30.0, 60.0, "EU04", 0},   {-90.0, 60.0, "NA04", 1},
    {15.0, 35.0, "EU05", 0},    {-75.0, 45.0, "NA05", 1},  {25.0, 55.0, "EU06", 0},
    {150.0, -30.0, "YTRA", -1}, {-110.0, 30.0, "NA06", 1},
};
const int NSITE = sizeof SITES / sizeof SITES[0];

void sigmas(int k, double& se, double& sn, double& rho) {
    // Sigmas grow with the site index, and rho cycles -0.1, 0, 0.1 with k % 3. For k = 5: se 1.0,
    // sn 0.95, rho 0.1.
    se = 0.5 + 0.1 * k;
    sn = 0.7 + 0.05 * k;
    rho = 0.1 * (k % 3) - 0.1;
}

// Observed velocity of site k: its own plate's rotation, or an arbitrary
// velocity for a site that is only predicted.
void observed(int k, double& ve, double& vn) {
    if (SITES[k].plate >= 0) {
        // Listed sites sit exactly on their plate's rotation, so the estimated rotations reproduce
        // OMEGA. The test therefore predicts with OMEGA directly.
        velocity(OMEGA[SITES[k].plate], SITES[k].lon, SITES[k].lat, ve, vn);
    } else {
        // These velocities take no part in the estimate; they only show up in the observed-minus
        // and observed-plus columns.
        ve = 3.0 + k;
        vn = -2.0 - k;
    }
}

// Rotation covariance of plate p from its fixed sites: (T^T C^-1 T)^-1,
// (rad/yr)^2.
void plate_cov(int p, double cov[3][3]) {
    double n[3][3] = {};
    for (int k = 0; k < NSITE; ++k) {
        if (SITES[k].plate != p) continue;
        double je[3], jn[3], se, sn, rho;
        jacobian(SITES[k].lon, SITES[k].lat, je, jn);
        sigmas(k, se, sn, rho);
        // The 2x2 velocity covariance is [[se^2, c], [c, sn^2]]. Its inverse is [[sn^2, -c], [-c,
        // se^2]] / det, which gives the weights iee, ien and inn.
        const double c = rho * se * sn, det = se * se * sn * sn - c * c;
        const double iee = sn * sn / det, inn = se * se / det, ien = -c / det;
        // Accumulates the normal matrix J^T W J. Inverting it below yields the rotation covariance
        // the estimator should report.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                n[a][b] += je[a] * iee * je[b] + je[a] * ien * jn[b] + jn[a] * ien * je[b] +
                           jn[a] * inn * jn[b];
    }
    inverse3(n, cov);
}

std::string fmt(const char* f, double a, double b, double c, double d, double e, double g, double h,
                const char* name) {
    char buf[256];
    // Exactly seven doubles then one string are passed, so every format string must have
    // conversions in that order.
    std::snprintf(buf, sizeof buf, f, a, b, c, d, e, g, h, name);
    return buf;
}

class KelvorRun : public ::testing::Test {
  protected:
    ScratchDir dir{ScratchDir::Enter::yes};
    kelvor_test::RunResult last;  // the latest run of kelvor

    // Runs the built kelvor in the current folder; returns its exit status.
    int run_kelvor() {
        last = kelvor_test::run_kelvor(".");
        return last.status;
    }

    void SetUp() override {
        // Without this variable there is no built program to run, so the whole fixture is skipped.
        if (!std::getenv("TOOLBOX_BIN_DIR")) GTEST_SKIP() << "TOOLBOX_BIN_DIR not set";
        std::string vel, fix;
        for (int k = 0; k < NSITE; ++k) {
            double ve, vn, se, sn, rho;
            observed(k, ve, vn);
            sigmas(k, se, sn, rho);
            // Velocity file line: lon lat ve vn se sn rho name.
            vel += fmt("%.4f %.4f %.9f %.9f %.3f %.3f %.3f %s\n", SITES[k].lon, SITES[k].lat, ve,
                       vn, se, sn, rho, SITES[k].name);
            // Only sites with a plate are listed, each followed by its plate name.
            if (SITES[k].plate >= 0)
                fix += std::string(SITES[k].name) + " " + PLATES[SITES[k].plate] + "\n";
        }
        write_file("sites.vel", vel);
        write_file("sites.fix", fix);
    }
    void driver(int polemode, int covopt, const char* polefile) {
        // Driver layout: pole mode and covariance option on the first line, then the velocity
        // file, the pole file and the site list.
        write_file("kelvor.drv", std::to_string(polemode) + " " + std::to_string(covopt) +
                                     "\nsites.vel\n" + polefile + "\nsites.fix\n");
    }
    // First line of stderr, or empty when nothing was written.
    std::string err() { return split_lines(last.err).empty() ? "" : split_lines(last.err)[0]; }
};

TEST_F(KelvorRun, EstimatingRunColumnByColumn) {
    // Mode 0 with pole file "none" estimates the rotations from the data.
    driver(0, 1, "none");
    ASSERT_EQ(run_kelvor(), 0) << err();
    double cov[2][3][3];
    plate_cov(0, cov[0]);
    plate_cov(1, cov[1]);

    const auto vel = read_lines("velcalc.out");
    const auto res = read_lines("rescalc.out");
    const auto add = read_lines("addcalc.out");
    // Every site, extra ones included, is predicted once per plate. Line NSITE * p + k holds site
    // k on plate p.
    ASSERT_EQ(vel.size(), 2u * NSITE);
    ASSERT_EQ(res.size(), 2u * NSITE);
    ASSERT_EQ(add.size(), 2u * NSITE);
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < NSITE; ++k) {
            const Site& s = SITES[k];
            SCOPED_TRACE(std::string(PLATES[p]) + " " + s.name);
            const int i = NSITE * p + k;
            double ve, vn, oe, on, se, sn, rho, je[3], jn[3];
            velocity(OMEGA[p], s.lon, s.lat, ve, vn);
            observed(k, oe, on);
            sigmas(k, se, sn, rho);
            jacobian(s.lon, s.lat, je, jn);
            // q is J C J^T: the covariance of the predicted velocity from the rotation's
            // uncertainty.
            double qee = 0, qen = 0, qnn = 0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    qee += je[a] * cov[p][a][b] * je[b];
                    qen += je[a] * cov[p][a][b] * jn[b];
                    qnn += jn[a] * cov[p][a][b] * jn[b];
                }
            const double pse = std::sqrt(qee), psn = std::sqrt(qnn);
            // Residual and sum combine the observation covariance with the prediction covariance.
            // Sigmas add in quadrature, and the correlation comes from the combined off-diagonal
            // term.
            const double rse = std::sqrt(se * se + qee), rsn = std::sqrt(sn * sn + qnn);
            const double rrho = (rho * se * sn + qen) / (rse * rsn);
            const std::string tail = "    " + std::string(s.name) + "  " + PLATES[p];
            struct Rec {
                const char* file;
                const std::string& line;
                int coord_decimals;
                double e, n, se, sn, rho;
            };
            // velcalc carries the prediction alone with its own correlation. rescalc gets observed
            // minus predicted and addcalc observed plus predicted, both with the combined sigmas.
            const Rec recs[] = {
                {"velcalc.out", vel[i], 4, ve, vn, pse, psn, qen / (pse * psn)},
                {"rescalc.out", res[i], 3, oe - ve, on - vn, rse, rsn, rrho},
                {"addcalc.out", add[i], 4, oe + ve, on + vn, rse, rsn, rrho},
            };
            for (const Rec& r : recs) {
                SCOPED_TRACE(r.file);
                // Fields start at columns 1, 11, 21, 30, 39, 48 and 57, and the site and plate
                // tail starts at column 64.
                ASSERT_EQ(r.line.size(), 76u) << r.line;
                EXPECT_TRUE(printed_near(r.line, 1, 10, r.coord_decimals, s.lon));
                EXPECT_TRUE(printed_near(r.line, 11, 10, r.coord_decimals, s.lat));
                EXPECT_TRUE(printed_near(r.line, 21, 9, 2, r.e));
                EXPECT_TRUE(printed_near(r.line, 30, 9, 2, r.n));
                EXPECT_TRUE(printed_near(r.line, 39, 9, 2, r.se));
                EXPECT_TRUE(printed_near(r.line, 48, 9, 2, r.sn));
                EXPECT_TRUE(printed_near(r.line, 57, 8, 2, r.rho));
                EXPECT_EQ(r.line.substr(64), tail);
            }
        }

    // Pole records: position, rate and rate sigma from omega and its
    // covariance; ROT and COVAR as they stand; then the pairs EUNA, NAEU.
    const auto enu = read_lines("enupole.out");
    const auto xyz = read_lines("xyzpole.out");
    // Two plate records, then the pairs EUNA and NAEU, each written as two lines.
    ASSERT_EQ(enu.size(), 4u + 4u);
    ASSERT_EQ(xyz.size(), 4u + 4u);
    for (int q = 0; q < 4; ++q) {
        // q = 0, 1: plates EU, NA; q = 2, 3: EU - NA, NA - EU.
        double w[3], c[3][3];
        const int sign = q == 3 ? -1 : 1;
        for (int a = 0; a < 3; ++a) {
            w[a] = q < 2 ? OMEGA[q][a] : sign * (OMEGA[0][a] - OMEGA[1][a]);
            for (int b = 0; b < 3; ++b)
                c[a][b] = q < 2 ? cov[q][a][b] : cov[0][a][b] + cov[1][a][b];
        }
        const std::string label = q < 2    ? std::string(PLATES[q]) + "  "
                                  : q == 2 ? std::string("EUNA")
                                           : std::string("NAEU");
        SCOPED_TRACE(label);
        const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const double u[3] = {w[0] / norm, w[1] / norm, w[2] / norm};
        double var = 0.0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) var += u[a] * c[a][b] * u[b];
        // Latitude comes from the unit vector's z and longitude from atan2 of x and y.
        const double lat = std::asin(u[2]) * R2D, lon = std::atan2(w[1], w[0]) * R2D;
        const std::string& pole = enu[2 * q];
        const std::string& anti = enu[2 * q + 1];
        EXPECT_TRUE(printed_near(pole, 1, 10, 3, lat));
        EXPECT_TRUE(printed_near(pole, 11, 10, 3, lon));
        // Rate in deg/Myr: rad/yr * R2D * 1e6.
        EXPECT_TRUE(printed_near(pole, 21, 8, 3, norm * R2D * 1e6));
        // Rate sigma is the standard deviation along the pole direction, sqrt(u^T C u).
        EXPECT_TRUE(printed_near(pole, 53, 8, 3, std::sqrt(var) * R2D * 1e6));
        EXPECT_EQ(pole.substr(62), label + "  POLE");
        // The antipode record negates latitude and rate and shifts longitude by 180.
        EXPECT_TRUE(printed_near(anti, 1, 10, 3, -lat));
        EXPECT_TRUE(printed_near(anti, 11, 10, 3, lon + 180.0));
        EXPECT_TRUE(printed_near(anti, 21, 8, 3, -norm * R2D * 1e6));
        EXPECT_EQ(anti.substr(62), label + "  POLE");
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(printed_near(xyz[2 * q], 1 + 14 * a, 14, 6, w[a] * 1e9));
        EXPECT_EQ(xyz[2 * q].substr(44), label + "  ROT");
        // Order xx, xy, xz, yy, yz, zz; c[2][0] stands for xz by symmetry.
        const double c6[6] = {c[0][0], c[0][1], c[2][0], c[1][1], c[1][2], c[2][2]};
        for (int e = 0; e < 6; ++e)
            EXPECT_TRUE(printed_near(xyz[2 * q + 1], 1 + 14 * e, 14, 6, c6[e] * 1e18));
        EXPECT_EQ(xyz[2 * q + 1].substr(86), label + "  COVAR");
    }
}

// The first three values of a POLE record are a geographic pole file.
TEST_F(KelvorRun, PoleRecordReadsBackAsGeographicPole) {
    driver(0, 0, "none");
    ASSERT_EQ(run_kelvor(), 0) << err();
    // Index 2 is plate NA's pole record, the third line after EU's two lines.
    const std::string pole = read_lines("enupole.out").at(2);  // NA
    write_file("na.pole", pole + "\n");
    // Mode 2 reads the pole as latitude, longitude and rate.
    driver(2, 0, "na.pole");
    ASSERT_EQ(run_kelvor(), 0) << err();

    const auto enu = read_lines("enupole.out");
    ASSERT_EQ(enu.size(), 2u);
    // The first 28 columns hold latitude, longitude and rate. The rest must be zero sigmas and the
    // RF label, since the file carries no covariance.
    EXPECT_EQ(enu[0].substr(0, 28), pole.substr(0, 28));  // latitude, longitude, rate
    EXPECT_EQ(enu[0].substr(28), "     0.0     0.0     0.0   0.000  RF    POLE");
    // The rotation from the printed pole: lat, lon in degrees, rate in deg/Myr.
    const double lat = field(pole, 1, 10) * D2R, lon = field(pole, 11, 10) * D2R;
    const double rate = field(pole, 21, 8) * D2R * 1e-6;
    const double w[3] = {std::cos(lon) * std::cos(lat) * rate, std::sin(lon) * std::cos(lat) * rate,
                         std::sin(lat) * rate};
    const auto xyz = read_lines("xyzpole.out");
    ASSERT_EQ(xyz.size(), 2u);
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(printed_near(xyz[0], 1 + 14 * a, 14, 6, w[a] * 1e9));
    EXPECT_EQ(xyz[1],
              "      0.000000      0.000000      0.000000      0.000000"
              "      0.000000      0.000000  RF    COVAR");

    const auto vel = read_lines("velcalc.out");
    ASSERT_EQ(vel.size(), static_cast<size_t>(NSITE));
    // With a single reference plate there is one prediction line per site.
    for (const std::string& l : vel) EXPECT_EQ(l.substr(72), "  RF");
    // With only one plate no relative-pole section is printed.
    for (const std::string& l : split_lines(last.out))
        EXPECT_EQ(l.find("scrive poli rotazione relativi"), std::string::npos);
}

// A ROT record and the COVAR record after it are a Cartesian pole file.
TEST_F(KelvorRun, RotAndCovarRecordsReadBackAsCartesianPole) {
    driver(0, 0, "none");
    ASSERT_EQ(run_kelvor(), 0) << err();
    const auto first = read_lines("xyzpole.out");
    const auto first_enu = read_lines("enupole.out");
    // The first two XYZ lines are EU's ROT and COVAR records.
    write_file("eu.rot", first.at(0) + "\n" + first.at(1) + "\n");  // EU
    driver(1, 0, "eu.rot");
    ASSERT_EQ(run_kelvor(), 0) << err();

    const auto xyz = read_lines("xyzpole.out");
    ASSERT_EQ(xyz.size(), 2u);
    // The numeric columns come back character for character; only the label becomes RF.
    EXPECT_EQ(xyz[0], first[0].substr(0, 44) + "RF    ROT");
    EXPECT_EQ(xyz[1], first[1].substr(0, 86) + "RF    COVAR");
    // The pole from the rounded rotation agrees to the last printed digit.
    const auto enu = read_lines("enupole.out");
    ASSERT_EQ(enu.size(), 2u);
    // Each entry is start column, width and decimals. The tolerance is just over one unit in the
    // last printed place, since the pole is derived from the rounded rotation.
    const int cols[7][3] = {{1, 10, 3}, {11, 10, 3}, {21, 8, 3}, {29, 8, 1},
                            {37, 8, 1}, {45, 8, 1},  {53, 8, 3}};
    for (int r = 0; r < 2; ++r)
        for (const auto& c : cols)
            EXPECT_NEAR(field(enu[r], c[0], c[1]), field(first_enu[r], c[0], c[1]),
                        1.01 * std::pow(10.0, -c[2]))
                << enu[r] << "\n"
                << first_enu[r];
    const auto vel = read_lines("velcalc.out");
    ASSERT_EQ(vel.size(), static_cast<size_t>(NSITE));
    for (const std::string& l : vel) EXPECT_EQ(l.substr(72), "  RF");
}

TEST_F(KelvorRun, FailedReadLeavesEarlierResultsIntact) {
    const char* const files[] = {"rescalc.out", "addcalc.out", "velcalc.out", "enupole.out",
                                 "xyzpole.out"};
    for (const char* f : files) write_file(f, std::string("earlier ") + f + "\n");
    write_file("bad.vel",
               "10.0 45.0 1.0 2.0 0.5 0.5 0.0 AAAA\n"
               "20.0 50.0 1.0 x2.0 0.5 0.5 0.0 BBBB\n");
    write_file("kelvor.drv", "0 0\nbad.vel\nnone\nsites.fix\n");
    EXPECT_EQ(run_kelvor(), 1);
    // The message starts with the program name, the file and the line number.
    EXPECT_EQ(err().rfind("kelvor: bad.vel:2:", 0), 0u) << err();
    for (const char* f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_lines(f), std::vector<std::string>{std::string("earlier ") + f});
    }
}

TEST_F(KelvorRun, UnwritableResultFileStopsTheRun) {
    struct Case {
        const char* label;
        const char* file;
        bool full;  // a link to /dev/full; otherwise a folder in its place
    };
    const Case cases[] = {{"folder in place of rescalc.out", "rescalc.out", false},
                          {"enupole.out on a full disk", "enupole.out", true},
                          {"addcalc.out on a full disk", "addcalc.out", true}};
    driver(0, 0, "none");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Full-disk cases are skipped where /dev/full does not exist.
        if (c.full && !fs::exists("/dev/full")) continue;
        // Earlier outputs are removed so each case starts from an empty folder.
        for (const char* f :
             {"rescalc.out", "addcalc.out", "velcalc.out", "enupole.out", "xyzpole.out"})
            fs::remove(f);
        // A link to /dev/full makes writes fail for lack of space. A folder with the file's name
        // cannot be opened as a file.
        if (c.full)
            fs::create_symlink("/dev/full", c.file);
        else
            fs::create_directory(c.file);
        EXPECT_EQ(run_kelvor(), 1);
        const auto lines = split_lines(last.err);
        // Exactly one stderr line, which must name the file that could not be written.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("kelvor: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.file), std::string::npos) << lines[0];
    }
}

}  // namespace
