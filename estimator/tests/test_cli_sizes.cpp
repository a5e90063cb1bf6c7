// Whole runs of the built kelvor past the sizes it once refused (2750 sites,
// 2750 fixed sites, 5500 list entries, 16 plates): the report and the
// result files checked against the dense reference computation where its
// nobs x nobs matrices are affordable, and otherwise against the estimate
// of each plate on its own (plates share no observation, so the joint
// estimate is the plates' estimates side by side). Also the layout of
// every line at that size, and a sum too wide for its field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit.h"
#include "reference_dense.h"
#include "run_kelvor.h"
#include "test_fit_support.h"
#include "test_output_util.h"

using kelvor_test::FixedSite;
using testsupport::ScratchDir;

namespace {

const kelvor::Angles ANG = kelvor::make_angles();
constexpr int NSITE = 2751;  // one past the old site and fixed-site capacity
constexpr int NPLATE = 17;   // one past the old plate capacity
constexpr int NLIST = 5501;  // one past the old list capacity

std::vector<std::string> lines_of(const std::string& text) {
    return kelvor_test::split_lines(text);
}

// A printed Fw.d field agrees with `expect`: half a unit of the last
// decimal, plus a relative 1e-8 for the difference between two correct
// computations of the value.
::testing::AssertionResult printed(const std::string& line, int first, int width, int decimals,
                                   double expect) {
    const double got = kelvor_test::field(line, first, width);
    const double tol = 0.5 * std::pow(10.0, -decimals) + 1e-8 * std::fabs(expect);
    if (std::fabs(got - expect) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "columns " << first << "-" << first + width - 1 << " of \"" << line << "\" hold "
           << got << ", expected " << expect;
}

// The same for field `f` of a result record (result_files.h).
::testing::AssertionResult printed(const std::string& line, const kelvor::Field& f, double expect) {
    return printed(line, f.first + 1, f.width, f.decimals, expect);
}

std::string base36(int v, int digits) {
    const char* d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(digits, '0');
    for (int i = digits - 1; i >= 0; --i, v /= 36) s[i] = d[v % 36];
    return s;
}

std::string code_of(int p) {
    return std::string(1, static_cast<char>('A' + p)) + "P";
}

// NSITE sites at random positions, site k on plate k % NPLATE, velocities
// from one rotation per plate plus normal noise of `noise` times the
// sigmas. Values are written with 17 significant digits, so the program
// reads exactly the doubles of `sites`.
std::vector<FixedSite> make_sites(unsigned seed, double noise) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::normal_distribution<double> n01(0.0, 1.0);
    std::vector<double> w(3 * NPLATE);
    for (double& x : w) x = 5e-9 * n01(gen);
    std::vector<FixedSite> sites;
    for (int k = 0; k < NSITE; ++k) {
        const int p = k % NPLATE;
        const double lon = -180.0 + 360.0 * u01(gen);
        const double lat = std::asin(2.0 * u01(gen) - 1.0) * ANG.r2d;
        double g[6];
        kelvor::gsite(lon, lat, ANG, g);
        const double se = 0.2 + 1.8 * u01(gen), sn = 0.2 + 1.8 * u01(gen);
        const double rho = -0.5 + u01(gen);
        const double* wp = &w[3 * p];
        const double ve = g[0] * wp[0] + g[1] * wp[1] + g[2] * wp[2] + noise * se * n01(gen);
        const double vn = g[3] * wp[0] + g[4] * wp[1] + g[5] * wp[2] + noise * sn * n01(gen);
        sites.push_back({lon, lat, ve, vn, se, sn, rho, "S" + base36(k, 3), code_of(p)});
    }
    return sites;
}

std::string velocity_file(const std::vector<FixedSite>& sites) {
    std::string s = "# longitude latitude ve vn se sn rho name\n";
    char buf[256];
    for (const FixedSite& x : sites) {
        std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %s\n", x.lon,
                      x.lat, x.ve, x.vn, x.se, x.sn, x.rho, x.name.c_str());
        s += buf;
    }
    return s;
}

// A mode-0 run in `dir`: driver, velocity file and fixed-site list.
void write_mode0_run(const ScratchDir& dir, const std::string& vel, const std::string& list) {
    dir.write("kelvor.drv", "0 0\nvel.dat\nnone\nfix.dat\n");
    dir.write("vel.dat", vel);
    dir.write("fix.dat", list);
}

// Rotation and covariance of one plate from its ROT and COVAR records:
// omega (1e-9 rad/yr), covariance xx xy xz yy yz zz ((1e-9 rad/yr)^2).
struct Printed {
    std::string rot, covar;
};

void expect_rotation(const Printed& pr, const double w[3], const double* cov, int ld,
                     const std::string& label) {
    SCOPED_TRACE(label);
    const kelvor::Field rot[3] = {kelvor::XYZ_ROT.wx, kelvor::XYZ_ROT.wy, kelvor::XYZ_ROT.wz};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(printed(pr.rot, rot[i], w[i] * 1e9));
    const int rc[6][2] = {{0, 0}, {0, 1}, {2, 0}, {1, 1}, {1, 2}, {2, 2}};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(
            printed(pr.covar, kelvor::XYZ_COVAR.c[i], cov[rc[i][0] + ld * rc[i][1]] * 1e18));
}

// Every line of a result file has the record length of its layout.
void expect_lengths(const std::vector<std::string>& lines, std::size_t len,
                    const std::string& file) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() != len) {
            ADD_FAILURE() << file << " line " << i + 1 << " has " << lines[i].size()
                          << " characters: \"" << lines[i] << "\"";
            return;
        }
}

// The console line after the one starting with `head`, from `from`.
std::size_t find_line(const std::vector<std::string>& out, const std::string& head,
                      std::size_t from = 0) {
    for (std::size_t i = from; i < out.size(); ++i)
        if (out[i].rfind(head, 0) == 0) return i;
    return out.size();
}

// 2751 sites on 17 plates; a list of 5501 entries of which 170 name sites
// of the velocity file (10 per plate) and the rest names that are absent.
// The fixed sites are few enough for the dense reference.
TEST(CliSizes, PastTheOldCapacitiesAgainstTheDenseReference) {
    const std::vector<FixedSite> sites = make_sites(7, 1.0);
    std::vector<FixedSite> fixed;
    std::string list = "# 10 sites per plate, then names that are not in the velocity file\n";
    for (int k = 0; k < 10 * NPLATE; ++k) {
        fixed.push_back(sites[k]);
        list += sites[k].name + " " + sites[k].plate + "\n";
    }
    for (int n = 10 * NPLATE; n < NLIST; ++n) list += "X" + base36(n, 3) + " ZZ\n";

    ScratchDir dir;
    write_mode0_run(dir, velocity_file(sites), list);
    const kelvor_test::RunResult r = kelvor_test::run_kelvor(dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], " Read fixed sites = 5501");
    EXPECT_EQ(out[1], " End of filein ");
    EXPECT_EQ(out[2], " Fixed sites found in velocity file = 170");
    EXPECT_EQ(out[3], " Total sites found in velocity file = 2751");
    EXPECT_EQ(out[4], " found 17 plates");

    kelvor::Tables t = kelvor_test::tables_of(fixed);
    const kelvor_ref::DenseResult d = kelvor_ref::dense_estimate(t, ANG);
    const int npar = d.npar;

    // Summary block.
    const std::size_t chi = find_line(out, "  CHI2      =");
    ASSERT_LT(chi + 2, out.size());
    EXPECT_TRUE(printed(out[chi], 15, 10, 3, d.chi2));
    EXPECT_EQ(out[chi + 1], "  dof       =        289");  // 340 - 51
    EXPECT_TRUE(printed(out[chi + 2], 15, 10, 3, d.chi2dof));

    // Importance table: dense diagonal of H, ranked by straight insertion.
    std::vector<double> psum(t.nfix);
    std::vector<int> order(t.nfix);
    for (int j = 0; j < t.nfix; ++j) {
        const std::size_t e = 2 * j, no = d.nobs;
        psum[j] = d.h[e + no * e] + d.h[e + 1 + no * (e + 1)];
        order[j] = j;
    }
    for (int j = 1; j < t.nfix; ++j)
        for (int i = j; i > 0 && psum[order[i - 1]] < psum[order[i]]; --i)
            std::swap(order[i - 1], order[i]);
    const std::size_t imp = find_line(out, "      Site      East");
    ASSERT_LT(imp + t.nfix + 1, out.size());
    for (int i = 0; i < t.nfix; ++i) {
        const std::string& row = out[imp + 1 + i];
        const int s = order[i];
        SCOPED_TRACE(row);
        ASSERT_EQ(row.size(), 89u);
        EXPECT_EQ(row.substr(6, 4), t.stname[s]);
        EXPECT_EQ(row.substr(64, 2), t.fixplate[s]);
        EXPECT_TRUE(printed(row, 31, 10, 2, psum[s]));
    }
    EXPECT_TRUE(printed(out[imp + t.nfix], 51, 10, 1, 100.0));

    // Plate sections: residuals and dchi2 of the dense computation.
    std::size_t at = imp;
    for (int p = 0; p < NPLATE; ++p) {
        at = find_line(out, " PLATE " + code_of(p), at);
        ASSERT_LT(at + 13, out.size());
        for (int i = 0; i < 10; ++i) {
            const int j = p + NPLATE * i;  // fixed site j is on plate j % 17
            const std::string& row = out[at + 3 + i];
            SCOPED_TRACE(row);
            EXPECT_EQ(row.substr(56, 4), t.stname[j]);
            EXPECT_TRUE(printed(row, 1, 12, 2, d.res[2 * j]));
            EXPECT_TRUE(printed(row, 13, 12, 2, d.res[2 * j + 1]));
            EXPECT_TRUE(printed(row, 63, 10, 2, kelvor_ref::dense_dchi2(t, d, j)));
        }
        EXPECT_EQ(out[at + 3 + 10 + 5], "  dof       =         17");  // 2 * 10 - 3
    }

    // Rotations and covariances of the 17 plates, then of the 272 pairs.
    const std::vector<std::string> xyz = kelvor_test::read_lines(dir.file("xyzpole.out"));
    ASSERT_EQ(xyz.size(), 2u * (NPLATE + NPLATE * (NPLATE - 1)));
    for (int p = 0; p < NPLATE; ++p) {
        const double* cov = &d.covomega[3 * p + static_cast<std::size_t>(npar) * 3 * p];
        expect_rotation({xyz[2 * p], xyz[2 * p + 1]}, &d.omega[3 * p], cov, npar,
                        "plate " + code_of(p));
        EXPECT_EQ(xyz[2 * p].substr(kelvor::XYZ_ROT.code1.first), code_of(p) + "    ROT");
    }
    std::size_t line = 2 * NPLATE;
    for (int i = 0; i < NPLATE; ++i)
        for (int j = 0; j < NPLATE; ++j) {
            if (i == j) continue;
            double w[3], cov[9];
            for (int a = 0; a < 3; ++a) w[a] = d.omega[3 * i + a] - d.omega[3 * j + a];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const auto c = [&](int r, int s) {
                        return d.covomega[r + static_cast<std::size_t>(npar) * s];
                    };
                    cov[a + 3 * b] = c(3 * i + a, 3 * i + b) - c(3 * i + a, 3 * j + b) -
                                     c(3 * j + a, 3 * i + b) + c(3 * j + a, 3 * j + b);
                }
            expect_rotation({xyz[line], xyz[line + 1]}, w, cov, 3,
                            "pair " + code_of(i) + code_of(j));
            EXPECT_EQ(xyz[line].substr(kelvor::XYZ_ROT.code1.first),
                      code_of(i) + code_of(j) + "  ROT");
            line += 2;
        }
}

// All 2751 sites fixed on 17 plates, listed among 5501 entries. The noise
// is 20 times the sigmas, so that the chi-square of the whole fit passes
// 999999.999 and its F10.3 fields fill with asterisks, while every plate's
// own chi-square still fits.
TEST(CliSizes, PastTheOldCapacitiesAgainstThePlatesAlone) {
    const std::vector<FixedSite> sites = make_sites(8, 20.0);
    std::string list;
    for (int n = 0; n < NLIST; ++n)
        list +=
            n < NSITE ? sites[n].name + " " + sites[n].plate + "\n" : "X" + base36(n, 3) + " ZZ\n";
    ScratchDir dir;
    write_mode0_run(dir, velocity_file(sites), list);
    const kelvor_test::RunResult r = kelvor_test::run_kelvor(dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], " Read fixed sites = 5501");
    EXPECT_EQ(out[2], " Fixed sites found in velocity file = 2751");
    EXPECT_EQ(out[3], " Total sites found in velocity file = 2751");
    EXPECT_EQ(out[4], " found 17 plates");

    // Each plate estimated on its own.
    std::vector<kelvor::Tables> alone(NPLATE);
    std::vector<kelvor::Fit> fits(NPLATE);
    double chi2 = 0;
    for (int p = 0; p < NPLATE; ++p) {
        std::vector<FixedSite> mine;
        for (int k = p; k < NSITE; k += NPLATE) mine.push_back(sites[k]);
        alone[p] = kelvor_test::tables_of(mine);
        kelvor::estimate(ANG, "vel.dat", alone[p], fits[p]);
        chi2 += fits[p].chi2;
    }
    const int ndof = 2 * NSITE - 3 * NPLATE;
    ASSERT_GT(chi2, 1e6);

    // The two summary blocks: the chi-square overflows, the lines keep
    // their layout.
    for (std::size_t at :
         {find_line(out, "  CHI2      ="), find_line(out, "Multi-Plate Statistics") + 1}) {
        ASSERT_LT(at + 2, out.size());
        EXPECT_EQ(out[at], "  CHI2      = **********");
        EXPECT_EQ(out[at + 1], "  dof       =       5451");
        EXPECT_TRUE(printed(out[at + 2], 15, 10, 3, chi2 / ndof));
    }
    // Plate sections: the chi-square of the variances alone, 2c - 3.
    std::size_t at = 0;
    for (int p = 0; p < NPLATE; ++p) {
        at = find_line(out, " PLATE " + code_of(p), at);
        const kelvor::Tables& a = alone[p];
        double c2 = 0;
        for (int j = 0; j < a.nfix; ++j)
            c2 += fits[p].res[2 * j] * fits[p].res[2 * j] / a.covvel[j].ee +
                  fits[p].res[2 * j + 1] * fits[p].res[2 * j + 1] / a.covvel[j].nn;
        const std::size_t sum = at + 3 + a.nfix + 4;
        ASSERT_LT(sum + 2, out.size());
        EXPECT_TRUE(printed(out[sum], 15, 10, 3, c2)) << code_of(p);
        EXPECT_EQ(out[sum + 1],
                  "  dof       = " + std::string(10 - std::to_string(2 * a.nfix - 3).size(), ' ') +
                      std::to_string(2 * a.nfix - 3));
    }

    // No line of the console breaks: the free-form lines are whole, and
    // every fixed line has its layout's length.
    int rows = 0;
    for (const std::string& l : out) {
        if (l.find("  Data Importance Table") == 66) {
            ++rows;
            EXPECT_EQ(l.size(), 89u) << l;
        }
        if (l.rfind("  CHI", 0) == 0 || l.rfind("  dof", 0) == 0) {
            EXPECT_EQ(l.size(), 24u) << l;
        }
    }
    EXPECT_EQ(rows, NSITE);

    // Result files: 17 x 2751 records in each site file, pole records of
    // the plates and of the 272 pairs.
    const struct {
        const char* file;
        std::size_t lines, length;
    } files[] = {
        {"velcalc.out", 17u * 2751u, 76},    {"rescalc.out", 17u * 2751u, 76},
        {"addcalc.out", 17u * 2751u, 76},    {"enupole.out", 2u * (17 + 272), 72},
        {"xyzpole.out", 2u * (17 + 272), 0},
    };
    for (const auto& f : files) {
        const std::vector<std::string> lines = kelvor_test::read_lines(dir.file(f.file));
        EXPECT_EQ(lines.size(), f.lines) << f.file;
        if (f.length) expect_lengths(lines, f.length, f.file);
    }
    const std::vector<std::string> vel = kelvor_test::read_lines(dir.file("velcalc.out"));
    for (int p : {0, 16})
        for (int k : {0, 1375, 2750}) {
            const std::string& rec = vel[static_cast<std::size_t>(p) * NSITE + k];
            double g[6];
            kelvor::gsite(sites[k].lon, sites[k].lat, ANG, g);
            const double* w = alone[p].omega.data();
            EXPECT_TRUE(printed(rec, kelvor::VELCALC.ve, g[0] * w[0] + g[1] * w[1] + g[2] * w[2]));
            EXPECT_EQ(rec.substr(kelvor::VELCALC.name.first), sites[k].name + "  " + code_of(p));
        }

    const std::vector<std::string> xyz = kelvor_test::read_lines(dir.file("xyzpole.out"));
    ASSERT_EQ(xyz.size(), 2u * (17 + 272));
    for (int p = 0; p < NPLATE; ++p)
        expect_rotation({xyz[2 * p], xyz[2 * p + 1]}, alone[p].omega.data(),
                        alone[p].covomega.data(), 3, "plate " + code_of(p));
    std::size_t line = 2 * NPLATE;
    for (int i = 0; i < NPLATE; ++i)
        for (int j = 0; j < NPLATE; ++j) {
            if (i == j) continue;
            double w[3], cov[9];
            for (int a = 0; a < 3; ++a) w[a] = alone[i].omega[a] - alone[j].omega[a];
            for (int a = 0; a < 9; ++a) cov[a] = alone[i].covomega[a] + alone[j].covomega[a];
            expect_rotation({xyz[line], xyz[line + 1]}, w, cov, 3,
                            "pair " + code_of(i) + code_of(j));
            EXPECT_EQ(xyz[line + 1].substr(kelvor::XYZ_COVAR.code1.first),
                      code_of(i) + code_of(j) + "  COVAR");
            line += 2;
        }
}

#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_TEST_ASAN 1
#endif
#endif

// 5000 plates of two sites each: their joint covariance alone needs
// 15000 x 15000 doubles (1.7 GiB). Under a 600 MB address-space limit the
// run stops with one message and leaves the result files alone.
TEST(CliSizes, OutOfMemoryStopsBeforeAnyResultFile) {
#ifdef KELVOR_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#else
    std::string vel, list;
    char buf[128];
    for (int p = 0; p < 5000; ++p) {
        const char code[3] = {static_cast<char>('0' + p % 75), static_cast<char>('0' + p / 75),
                              '\0'};
        for (int i = 0; i < 2; ++i) {
            const int k = 2 * p + i;
            std::snprintf(buf, sizeof buf, "%.3f %.3f 1 2 0.5 0.5 0 %04d\n", -180.0 + 0.07 * p,
                          -60.0 + 30.0 * i + p % 50, k);
            vel += buf;
            std::snprintf(buf, sizeof buf, "%04d %s\n", k, code);
            list += buf;
        }
    }
    ScratchDir dir;
    write_mode0_run(dir, vel, list);
    dir.write("velcalc.out", "result of an earlier run\n");
    testsupport::RunOptions limit;
    limit.memory_limit = 600000L * 1024;  // 600000 KiB of address space
    const kelvor_test::RunResult r = kelvor_test::run_kelvor(dir.path(), limit);
    ASSERT_NE(r.status, -1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "kelvor: out of memory: the joint covariance of the rotations of 5000 plates "
              "needs 1716 MiB (15000 x 15000 values)\n");
    EXPECT_NE(r.out.find(" found 5000 plates\n"), std::string::npos);
    EXPECT_EQ(dir.read("velcalc.out"), "result of an earlier run\n");
    EXPECT_FALSE(dir.exists("rescalc.out"));
#endif
}

}  // namespace
