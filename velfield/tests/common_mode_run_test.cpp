// velfield --common-mode end to end: the shipped example network, whose
// stations share a known common signal, and the twenty published residual
// series of western North America; the files a run with and without it
// leaves; the command lines it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"
#include "velfield_test_support.h"

namespace {

namespace fs = std::filesystem;
using velfield_test::lines_of;
using velfield_test::table;

using Args = std::vector<std::string>;

// A common-mode table: MJD to the north, east and up values.
std::map<long, std::vector<double>> common_mode_table(const std::string& text) {
    std::map<long, std::vector<double>> out;
    for (const std::string& l : lines_of(text)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream in(l);
        double mjd, n, e, u;
        if (in >> mjd >> n >> e >> u) out[std::lround(mjd * 10)] = {n, e, u};
    }
    return out;
}

using velfield_test::correlation;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

double column_median(const std::vector<std::map<std::string, std::string>>& rows,
                     const std::string& column) {
    std::vector<double> v;
    for (const auto& r : rows) v.push_back(std::atof(r.at(column).c_str()));
    return median(v);
}

class VelfieldCommonMode : public velfield_test::Run {
  protected:
    // The example's twelve stations NA01-NA12 (no offsets among them).
    Args example_series() const {
        Args files;
        for (int i = 1; i <= 12; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/series/na%02d.neu", i);
            files.push_back(std::string(VELFIELD_EXAMPLE_DIR) + name);
        }
        return files;
    }
};

// The example network carries a common signal of 1 mm white plus
// 1 mm/yr^0.25 flicker (3 and 3 up) under each station's own 0.9-1.6 mm
// white and 2-3.5 mm/yr^0.25 flicker. Twelve stations leave a twelfth of
// their own variance in the estimate: correlations near 0.88 with the
// truth; 0.8 is the bound, while an estimate off by one day falls below
// 0.3 (the white part decorrelates). Every station loses scatter, and the
// velocity sigmas shrink.
TEST_F(VelfieldCommonMode, ExampleNetworkLosesItsCommonSignal) {
    struct Row {
        const char* method;
        Args extra;
        int stations_used;
    } rows[] = {{"stack", {}, 12}, {"pca", {"--cm-exclude", "na01,ZZZZ"}, 11}};
    const auto truth = common_mode_table(
        testsupport::slurp(std::string(VELFIELD_EXAMPLE_DIR) + "/common_mode.txt"));
    ASSERT_FALSE(truth.empty());
    Args raw_args = {"-o", "raw"};
    for (const std::string& f : example_series()) raw_args.push_back(f);
    auto raw = velfield(raw_args);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        Args args = {"--common-mode", row.method, "-o", row.method};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const Args files = example_series();
        args.insert(args.end(), files.begin(), files.end());
        auto r = velfield(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("common mode (") + row.method +
                             ") north: " + std::to_string(row.stations_used) + " stations"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("epochs seen by fewer than 5 stations"), std::string::npos) << r.err;
        if (!row.extra.empty()) {
            EXPECT_NE(r.err.find("--cm-exclude ZZZZ: no station of that name"), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("principal component removed"), std::string::npos) << r.err;
        }
        const std::string text = dir_.read(std::string(row.method) + "/common_mode.txt");
        EXPECT_EQ(text.rfind(std::string("# common mode of the network, method ") + row.method, 0),
                  0u)
            << text;
        EXPECT_NE(text.find("# MJD north_mm east_mm up_mm\n"), std::string::npos);
        const auto est = common_mode_table(text);
        for (int c = 0; c < 3; ++c) {
            std::vector<double> a, b, shifted;
            for (const auto& e : est) {
                auto t = truth.find(e.first);
                auto next = truth.find(e.first + 10);
                if (t == truth.end() || next == truth.end()) continue;
                a.push_back(e.second[c]);
                b.push_back(t->second[c]);
                shifted.push_back(next->second[c]);
            }
            ASSERT_GT(a.size(), 3000u);
            EXPECT_GT(correlation(a, b), 0.8) << "component " << c;
            EXPECT_LT(correlation(a, shifted), 0.3) << "component " << c;
        }
        const auto rows_csv = table(dir_.read(std::string(row.method) + "/stations.csv"));
        ASSERT_EQ(rows_csv.size(), 12u);
        for (const auto& st : rows_csv)
            for (const char* c : {"e", "n", "u"})
                EXPECT_LT(std::atof(st.at(std::string("rms_") + c).c_str()),
                          std::atof(st.at(std::string("rms_raw_") + c).c_str()))
                    << st.at("site") << " " << c;
        // The raw fits are those of a run without the common mode.
        const auto plain = table(dir_.read("raw/stations.csv"));
        ASSERT_EQ(plain.size(), 12u);
        EXPECT_EQ(rows_csv[3].at("rms_raw_e"), plain[3].at("rms_e"));
        for (const char* s : {"se", "sn", "su"})
            EXPECT_LT(column_median(rows_csv, s), 0.9 * column_median(plain, s)) << s;
    }
    ASSERT_EQ(raw.status, 0) << raw.err;
}

// A run without the common mode leaves no common_mode.txt of an earlier run
// beside its results, and its stations.csv has the final RMS alone.
TEST_F(VelfieldCommonMode, RunWithoutItRemovesTheEarlierTable) {
    Args files = example_series();
    files.resize(6);
    Args with = {"--common-mode", "stack", "-o", "out"};
    with.insert(with.end(), files.begin(), files.end());
    auto r = velfield(with);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(dir_.exists("out/common_mode.txt"));
    Args without = {"-o", "out"};
    without.insert(without.end(), files.begin(), files.end());
    r = velfield(without);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir_.exists("out/common_mode.txt"));
    const std::string head = lines_of(dir_.read("out/stations.csv")).at(0);
    EXPECT_NE(head.find(",rms_e,rms_n,rms_u,"), std::string::npos) << head;
    EXPECT_EQ(head.find("rms_raw"), std::string::npos) << head;
}

TEST_F(VelfieldCommonMode, CommandLinesItRefuses) {
    const std::string f = example_series()[0];
    struct Row {
        Args args;
        const char* message;
    } rows[] = {
        {{"--common-mode", "median", f}, "expected a common-mode method (stack or pca)"},
        {{"--cm-exclude", "NA01", f}, "expected --common-mode stack|pca with the --cm- options"},
        {{"--common-mode", "stack", "--cm-exclude", "NA01,,NA02", f},
         "expected site names separated by commas"},
        {{"--common-mode", "stack", "--cm-min-stations", "1", f}, "2 or more"},
        {{"--common-mode", "pca", "--cm-share", "1", f}, "a share of the variance"},
    };
    for (const Row& row : rows) {
        auto r = velfield(row.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_FALSE(dir_.exists("velfield"));
    }
}

// The published residual series of twenty stations hundreds of kilometres
// apart: their residuals share much of their scatter, and both methods
// remove a large part of it (a third or more of the horizontal variance).
TEST_F(VelfieldCommonMode, PublishedResidualSeriesOfWesternNorthAmerica) {
    const std::string dir = std::string(VELFIELD_REAL_DATA_DIR) + "/wnam-resid";
    if (!fs::exists(dir)) GTEST_SKIP() << "real residual series not found: " << dir;
    Args files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".neu") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 20u);
    for (const char* method : {"stack", "pca"}) {
        SCOPED_TRACE(method);
        // BSNC spans 1.7 years.
        Args args = {"--common-mode", method, "--min-span", "1", "-o", method};
        args.insert(args.end(), files.begin(), files.end());
        auto r = velfield(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = dir_.read(std::string(method) + "/common_mode.txt");
        for (const char* c : {"# north stations 20", "# east  stations 20"}) {
            const std::size_t at = text.find(c);
            ASSERT_NE(at, std::string::npos) << text;
            const std::size_t v = text.find("variance removed ", at);
            EXPECT_GT(std::atof(text.c_str() + v + 17), 30.0) << text.substr(at, 200);
        }
        const auto rows = table(dir_.read(std::string(method) + "/stations.csv"));
        ASSERT_EQ(rows.size(), 20u);
        for (const char* c : {"e", "n", "u"})
            EXPECT_LT(column_median(rows, std::string("rms_") + c),
                      0.9 * column_median(rows, std::string("rms_raw_") + c))
                << c;
    }
}

}  // namespace
