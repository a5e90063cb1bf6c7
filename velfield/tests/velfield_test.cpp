// velfield end to end: the built program on synthetic stations in a scratch
// folder, beside noisefit and kelvor. The velocities against noisefit's on
// the same file and options, --keep-going and the exit status, results left
// untouched by a failed run, the velocity file read by kelvor, the real
// series with an earthquake, and the shipped example network through kelvor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"
#include "velfield_test_support.h"

namespace {

namespace fs = std::filesystem;
using velfield_test::lines_of;
using velfield_test::records;

using Args = std::vector<std::string>;
using testsupport::slurp;

// What a synthetic station holds.
struct Synthetic {
    double ve = 0, vn = 0, vu = 0;  // mm/yr
    int days = 1461;                // daily epochs from 2010-01-01
    double white_mm = 1.5;
    double offset_mjd = 0;  // 0: none; else an offset of offset_mm from this MJD on
    double offset_mm = 0;
    double log_mm = 0;  // a log(1 + dt/20 d) transient after the offset
    unsigned seed = 1;
};

constexpr double MJD_2010 = 55197;  // 2010-01-01

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A neu file (decimal year, year, day of year, north, east, up, sigmas; m).
// Every 97th day is missing and one day carries a 60 mm east outlier.
std::string neu_text(const Synthetic& s) {
    std::mt19937 gen(s.seed);
    std::normal_distribution<double> noise(0.0, s.white_mm);
    std::string out = "# synthetic station\n";
    int year = 2010, doy = 1;
    for (int d = 0; d < s.days; ++d) {
        const double mjd = MJD_2010 + d + 0.5;
        const double t = (mjd - MJD_2010) / 365.25;
        double step = 0;
        if (s.offset_mjd > 0 && mjd > s.offset_mjd)
            step = s.offset_mm + s.log_mm * std::log(1 + (mjd - s.offset_mjd) / 20);
        double e = s.ve * t + step + noise(gen), n = s.vn * t + 0.5 * step + noise(gen);
        double u = s.vu * t + 3 * noise(gen);
        if (d == 300) e += 60;
        if (d % 97 != 50) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "%10.4f %4d %3d %10.5f %10.5f %10.5f 0.00200 0.00200 0.00600\n",
                          year + (doy - 0.5) / (leap(year) ? 366 : 365), year, doy, n / 1000,
                          e / 1000, u / 1000);
            out += line;
        }
        if (++doy > (leap(year) ? 366 : 365)) {
            doy = 1;
            ++year;
        }
    }
    return out;
}

// The number after `key` at or after `from` in `text`; NaN when absent.
double number_after(const std::string& text, const std::string& key, std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) return std::nan("");
    const char* start = text.c_str() + at + key.size();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    return end == start ? std::nan("") : v;
}

class Velfield : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = testsupport::program_path("velfield");
        ASSERT_TRUE(fs::exists(program_)) << program_;
        dir_.write("sites.txt",
                   "T001 -123.5 40.0 100\nT002 -200.0 41.0\nT003 10.0 45.0\nT004 20.0 50.0\n"
                   "T005 15.0 47.0\nSHRT 0 0\n");
    }
    void station(const std::string& name, const Synthetic& s) {
        dir_.write(name + ".neu", neu_text(s));
    }
    testsupport::RunResult run(const std::string& prog, const Args& args) {
        testsupport::RunOptions o;
        o.folder = dir_.path();
        return testsupport::run_program(prog, args, o);
    }
    testsupport::RunResult velfield(const Args& args) { return run(program_, args); }
    // Files of the folder `sub` (names and contents).
    std::vector<std::pair<std::string, std::string>> snapshot(const std::string& sub) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : fs::directory_iterator(dir_.file(sub)))
            out.push_back({e.path().filename().string(), slurp(e.path().string())});
        std::sort(out.begin(), out.end());
        return out;
    }
    // Nothing named "<sub>.tmp..." is left in the scratch folder.
    void no_temporary_left() {
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos)
                << e.path() << " left behind";
    }

    testsupport::ScratchDir dir_;
    std::string program_;
};

// One implementation: each component's trend and sigma are noisefit's to the
// last bit, for the same file, offset, transient and outlier limit.
TEST_F(Velfield, VelocitiesAreNoisefitsOnTheSameFileAndOptions) {
    Synthetic s;
    s.ve = -12.5;
    s.vn = 7.25;
    s.vu = -1;
    s.offset_mjd = 55800;  // 2011-08-26
    s.offset_mm = 8;
    s.log_mm = 4;
    station("T001", s);
    dir_.write("offsets.txt", "T001 2011-08-26 log 20\n");
    const auto r = velfield({"--sites", "sites.txt", "--offsets", "offsets.txt", "--outliers", "4",
                             "-j", "2", "-o", "out", "T001.neu"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = dir_.read("out/stations.json");
    const std::string csv = dir_.read("out/stations.csv");
    const auto rows = lines_of(csv);
    ASSERT_EQ(rows.size(), 2u) << csv;
    double trend[3];
    int c = 0;
    for (const char* comp : {"east", "north", "up"}) {
        const auto nf = run(testsupport::program_path("noisefit"),
                            {"--component", comp, "--offset", "2011-08-26", "--postseismic",
                             "2011-08-26,log,20", "--outliers", "4", "--json", "T001.neu"});
        ASSERT_EQ(nf.status, 0) << nf.err;
        const std::size_t at = json.find(std::string("\"") + comp + "\":{");
        ASSERT_NE(at, std::string::npos) << comp;
        trend[c] = number_after(json, "\"trend_mm_per_yr\":{\"value\":", at);
        EXPECT_EQ(trend[c], number_after(nf.out, "\"trend\":")) << comp;
        EXPECT_EQ(number_after(json, "\"sigma\":", json.find("\"trend_mm_per_yr\"", at)),
                  number_after(nf.out, "\"trend_sigma\":"))
            << comp;
        ++c;
    }
    EXPECT_NEAR(trend[0], -12.5, 1.0);
    EXPECT_NEAR(trend[1], 7.25, 1.0);
    // The outlier is dropped and counted; the offset is fitted.
    EXPECT_NE(json.find("\"outliers\":[{\"epoch_mjd\":55497.5"), std::string::npos) << json;
    EXPECT_NE(json.find("\"transients\":[{\"epoch_mjd\":55799"), std::string::npos);
    const auto rec = records(dir_.read("out/velocities.vel"));
    ASSERT_EQ(rec.size(), 1u);
    double lon, lat, ve, vn, se, sn, rho;
    char name[8];
    ASSERT_EQ(std::sscanf(rec[0].c_str(), "%lf %lf %lf %lf %lf %lf %lf %7s", &lon, &lat, &ve, &vn,
                          &se, &sn, &rho, name),
              8)
        << rec[0];
    EXPECT_EQ(lon, -123.5);
    EXPECT_EQ(lat, 40.0);
    EXPECT_NEAR(ve, trend[0], 5e-4);
    EXPECT_NEAR(vn, trend[1], 5e-4);
    EXPECT_STREQ(name, "T001");
    EXPECT_EQ(rows[0].rfind("site,lon,lat,height,first,last,n,ve,se,vn,sn,vu,su,rho,outliers,"
                            "offsets,kappa_e,kappa_n,kappa_u,",
                            0),
              0u);
    EXPECT_EQ(rows[1].rfind("T001,-123.500000,40.000000,100.000,2010-01-01,2013-12-31,1446,", 0),
              0u)
        << rows[1];
}

// Stations that cannot be fitted: without --keep-going the first stops the
// run with one message, status 1 and nothing written; with it the others are
// written, each skipped one is listed with its reason, and the status is 3.
TEST_F(Velfield, KeepGoingListsWhatCouldNotBeFitted) {
    station("T003", Synthetic{});
    Synthetic shortone;
    shortone.days = 400;
    station("SHRT", shortone);
    dir_.write("T004.neu", "# broken\n2010.0014 2010 1 0.1 0.2\n");
    // Long enough in span, too few epochs for the model: fails in the fit.
    dir_.write("T005.neu",
               "2010.0014 2010 1 0.001 0.002 0.003 0.001 0.001 0.003\n"
               "2011.0014 2011 1 0.002 0.003 0.004 0.001 0.001 0.003\n"
               "2013.2740 2013 100 0.003 0.004 0.005 0.001 0.001 0.003\n");
    station("T009", Synthetic{});  // no position anywhere
    const Args inputs = {"T003.neu", "SHRT.neu", "T004.neu", "T005.neu", "T009.neu"};

    Args args = {"--sites", "sites.txt", "-o", "out"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    auto r = velfield(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("velfield: SHRT (SHRT.neu): spans 1.09 years, less than --min-span 2.5"),
              0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(dir_.exists("out"));
    no_temporary_left();

    args.push_back("--keep-going");
    r = velfield(args);
    EXPECT_EQ(r.status, 3) << r.err;
    // In input order, whichever pass found the fault.
    const auto skipped = lines_of(dir_.read("out/skipped.txt"));
    ASSERT_EQ(skipped.size(), 4u) << dir_.read("out/skipped.txt");
    EXPECT_EQ(skipped[0].rfind("SHRT (SHRT.neu): spans 1.09 years", 0), 0u) << skipped[0];
    EXPECT_EQ(skipped[1].rfind("T004.neu:2: ", 0), 0u) << skipped[1];
    EXPECT_EQ(skipped[2].rfind("T005 (T005.neu): east: ", 0), 0u) << skipped[2];
    EXPECT_EQ(skipped[3], "T009 (T009.neu): no position in the file and none in the --sites list");
    EXPECT_NE(r.err.find("4 of 5 stations skipped"), std::string::npos) << r.err;
    const std::string vel = dir_.read("out/velocities.vel");
    EXPECT_EQ(records(vel).size(), 1u);
    EXPECT_NE(vel.find("(4 of 5 series skipped: see skipped.txt)"), std::string::npos) << vel;

    // The same stations fitted in full: status 0, and the earlier list of
    // skipped stations is gone, so that the folder does not look partial.
    r = velfield({"--sites", "sites.txt", "-o", "out", "--min-span", "1", "T003.neu", "SHRT.neu"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir_.exists("out/skipped.txt"));
    EXPECT_EQ(records(dir_.read("out/velocities.vel")).size(), 2u);
    r = velfield({"--sites", "sites.txt", "-o", "out2", "--keep-going", "T003.neu"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.read("out2/skipped.txt"), "");
}

// Earlier results survive every kind of failed run byte for byte, and other
// files in the folder (a kelvor run, say) survive a successful one.
TEST_F(Velfield, FailedRunLeavesEarlierResultsUntouched) {
    station("T003", Synthetic{});
    station("T004", Synthetic{});
    auto r = velfield({"--sites", "sites.txt", "-o", "res", "T003.neu", "T004.neu"});
    ASSERT_EQ(r.status, 0) << r.err;
    dir_.write("res/kelvor.drv", "0 0\nvelocities.vel\nnone\nfix\n");
    const auto before = snapshot("res");
    dir_.write("bad.neu", "2010.0014 2010 1 x\n");
    dir_.write("badsteps.txt", "T003 11XXX11 1 antenna\n");
    const struct {
        Args args;
        int status;
    } failures[] = {
        {{"--sites", "sites.txt", "-o", "res", "T003.neu", "bad.neu"}, 1},
        {{"--sites", "sites.txt", "-o", "res", "T003.neu", "missing.neu"}, 1},
        {{"-o", "res", "T003.neu"}, 1},  // no position
        {{"--sites", "sites.txt", "--steps", "badsteps.txt", "-o", "res", "T003.neu"}, 1},
        {{"--sites", "nosuchsites.txt", "-o", "res", "T003.neu"}, 1},
        {{"--sites", "sites.txt", "--min-span", "5", "-o", "res", "T003.neu"}, 1},
        {{"--sites", "sites.txt", "-o", "res", "--jobs", "none", "T003.neu"}, 2},
    };
    for (const auto& f : failures) {
        r = velfield(f.args);
        EXPECT_EQ(r.status, f.status) << testing::PrintToString(f.args) << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("velfield: ", 0), 0u) << r.err;
        EXPECT_EQ(snapshot("res"), before) << r.err;
    }
    no_temporary_left();
    // A success replaces the results and keeps the other file.
    r = velfield({"--sites", "sites.txt", "-o", "res", "T003.neu"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.read("res/kelvor.drv"), "0 0\nvelocities.vel\nnone\nfix\n");
    EXPECT_EQ(records(dir_.read("res/velocities.vel")).size(), 1u);
    // A results name that is a file is refused before any work.
    dir_.write("plain", "x");
    r = velfield({"--sites", "sites.txt", "-o", "plain", "T003.neu"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "velfield: results folder \"plain\": expected a folder, found a file of that "
              "name\n");
    EXPECT_EQ(dir_.read("plain"), "x");
}

// kelvor reads velocities.vel as it stands: five stations on one plate
// (longitudes given beyond -180 come out in (-180, 180]), fitted in mode 0.
TEST_F(Velfield, KelvorReadsTheVelocityFile) {
    const char* names[] = {"T001", "T002", "T003", "T004", "T005"};
    for (unsigned i = 0; i < 5; ++i) {
        Synthetic s;
        s.ve = 10 + i;
        s.vn = 5 - i;
        s.seed = 10 + i;
        station(names[i], s);
    }
    auto r = velfield({"--sites", "sites.txt", "-o", "run", "--list", "list.txt"});
    EXPECT_EQ(r.status, 1);  // no list yet
    dir_.write("list.txt",
               "# the network\nT001.neu\n  T002.neu  \n\nT003.neu\nT004.neu\nT005.neu\n");
    r = velfield({"--sites", "sites.txt", "-o", "run", "--list", "list.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A results folder the run made gets the mode of any new folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(dir_.file("run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
    const auto rec = records(dir_.read("run/velocities.vel"));
    ASSERT_EQ(rec.size(), 5u);
    EXPECT_EQ(rec[1].rfind("  160.00000  41.00000", 0), 0u) << rec[1];
    dir_.write("run/fix.txt", "T001 EU\nT002 EU\nT003 EU\nT004 EU\nT005 EU\n");
    dir_.write("run/kelvor.drv", "0 0\nvelocities.vel\nnone\nfix.txt\n");
    testsupport::RunOptions o;
    o.folder = dir_.file("run");
    const auto k = testsupport::run_program(testsupport::program_path("kelvor"), {}, o);
    EXPECT_EQ(k.status, 0) << k.err << k.out;
    EXPECT_TRUE(dir_.exists("run/enupole.out"));
}

// USUD (central Japan) with the 2011-03-11 Tohoku offset and a logarithmic
// transient: the east velocity is known to well under 1 mm/yr. With the
// offset alone and every epoch kept, the unmodelled post-seismic motion
// leaves it at several mm/yr; with the outlier rule it drops the months
// after the earthquake instead, and a warning says that this is a signal.
TEST_F(Velfield, RealSeriesWithAnEarthquake) {
    const std::string usud =
        std::string(VELFIELD_REAL_DATA_DIR) + "/gnss-series/USUD.icd.final_igs08.pos.neu";
    if (!fs::exists(usud)) GTEST_SKIP() << "real series not found: " << usud;
    dir_.write("log.txt", "USUD 2011-03-11 log 30\n");
    dir_.write("step.txt", "USUD 2011-03-11\n");
    auto se = [](const std::string& csv) {
        // site,lon,lat,height,first,last,n,ve,se,...
        std::string row = lines_of(csv).at(1);
        for (int i = 0; i < 8; ++i) row = row.substr(row.find(',') + 1);
        return std::atof(row.c_str());
    };
    auto r = velfield({"--offsets", "log.txt", "-o", "a", usud});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(se(dir_.read("a/stations.csv")), 1.0) << dir_.read("a/stations.csv");
    EXPECT_EQ(r.err.find("as outliers"), std::string::npos) << r.err;
    r = velfield({"--offsets", "step.txt", "--outliers", "0", "-o", "b", usud});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(se(dir_.read("b/stations.csv")), 2.0) << dir_.read("b/stations.csv");
    r = velfield({"--offsets", "step.txt", "-o", "c", usud});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("USUD (" + usud + ") east: warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("on consecutive days from 2011-03-11 to "), std::string::npos) << r.err;
    EXPECT_NE(dir_.read("c/stations.json").find("rather a signal the model lacks"),
              std::string::npos);
}

// A rotation vector (1e-9 rad/yr) and its covariance, from xyzpole.out.
struct Rotation {
    double w[3] = {};
    double c[3][3] = {};
};

// The ROT and COVAR records of `code` in an xyzpole.out text.
bool rotation_of(const std::string& xyz, const std::string& code, Rotation& r) {
    const auto lines = lines_of(xyz);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::istringstream a(lines[i]), b(lines[i + 1]);
        std::string ca, ka, cb, kb;
        double v[6];
        if (!(a >> r.w[0] >> r.w[1] >> r.w[2] >> ca >> ka) || ca != code || ka != "ROT") continue;
        if (!(b >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> cb >> kb) || kb != "COVAR")
            return false;
        const double c[3][3] = {{v[0], v[1], v[2]}, {v[1], v[3], v[4]}, {v[2], v[4], v[5]}};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.c[j][k] = c[j][k];
        return true;
    }
    return false;
}

// How far a true pole (latitude, longitude, rate in deg/Myr) lies from an
// estimated rotation: the squared Mahalanobis distance of the pole position
// in the plane perpendicular to the rotation axis (chi-square, 2 degrees of
// freedom; kelvor's drawn ellipse is the region below 2), and the rate
// difference in sigmas.
void pole_distance(const Rotation& r, double lat, double lon, double rate, double& chi2,
                   double& rate_z) {
    const double rad = M_PI / 180;
    const double t[3] = {std::cos(lat * rad) * std::cos(lon * rad),
                         std::cos(lat * rad) * std::sin(lon * rad), std::sin(lat * rad)};
    const double n = std::sqrt(r.w[0] * r.w[0] + r.w[1] * r.w[1] + r.w[2] * r.w[2]);
    const double u[3] = {r.w[0] / n, r.w[1] / n, r.w[2] / n};
    const double a[3] = {0, 0, 1};
    double e1[3] = {u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2],
                    u[0] * a[1] - u[1] * a[0]};
    const double m = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& x : e1) x /= m;
    const double e2[3] = {u[1] * e1[2] - u[2] * e1[1], u[2] * e1[0] - u[0] * e1[2],
                          u[0] * e1[1] - u[1] * e1[0]};
    auto dot = [](const double* x, const double* y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    auto quad = [&](const double* x, const double* y) {
        double s = 0;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) s += x[j] * r.c[j][k] * y[k];
        return s;
    };
    const double d[3] = {t[0] - u[0], t[1] - u[1], t[2] - u[2]};
    const double d1 = dot(d, e1), d2 = dot(d, e2);
    const double s11 = quad(e1, e1) / (n * n), s12 = quad(e1, e2) / (n * n),
                 s22 = quad(e2, e2) / (n * n);
    chi2 = (d1 * d1 * s22 - 2 * d1 * d2 * s12 + d2 * d2 * s11) / (s11 * s22 - s12 * s12);
    rate_z = (n - rate * rad * 1e3) / std::sqrt(quad(u, u));  // 1 deg/Myr = 17.45e-9 rad/yr
}

// The pipeline of the shipped example: velfield on the 36 series with the
// step list and the transients, kelvor (mode 0) on the velocities.vel it
// writes with the shipped fixed-site list, and the two poles against those
// the network was made with. The stations share a common-mode noise, which
// correlates their velocity errors while each sigma counts only its own
// station's noise: the poles come back within their 99 % regions
// (chi-square below 9.21), not all within the drawn 63 % ellipses.
TEST_F(Velfield, ExampleNetworkThroughKelvorGivesThePolesBack) {
    const std::string ex = VELFIELD_EXAMPLE_DIR;
    if (!fs::exists(ex + "/series")) GTEST_SKIP() << "example network not found: " << ex;
    Args args = {"--steps", ex + "/steps.txt", "--offsets", ex + "/offsets.txt"};
    std::vector<std::string> series;
    for (const auto& e : fs::directory_iterator(ex + "/series"))
        series.push_back(e.path().string());
    std::sort(series.begin(), series.end());
    args.insert(args.end(), series.begin(), series.end());
    const auto r = velfield(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(records(dir_.read("velfield/velocities.vel")).size(), 36u);
    fs::copy_file(ex + "/network.fix", dir_.file("network.fix"));
    fs::copy_file(ex + "/kelvor.drv", dir_.file("kelvor.drv"));
    const auto k = run(testsupport::program_path("kelvor"), {});
    ASSERT_EQ(k.status, 0) << k.err;
    const std::string xyz = dir_.read("xyzpole.out");
    std::istringstream truth(slurp(ex + "/true_poles.txt"));
    std::string line;
    int poles = 0;
    while (std::getline(truth, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        double lat, lon, rate;
        std::string code;
        ASSERT_TRUE(in >> lat >> lon >> rate >> code) << line;
        Rotation rot;
        ASSERT_TRUE(rotation_of(xyz, code, rot)) << code << "\n" << xyz;
        double chi2, rate_z;
        pole_distance(rot, lat, lon, rate, chi2, rate_z);
        EXPECT_LT(chi2, 9.21) << code;
        EXPECT_LT(std::fabs(rate_z), 3.0) << code;
        ++poles;
    }
    EXPECT_EQ(poles, 2);
}

}  // namespace
