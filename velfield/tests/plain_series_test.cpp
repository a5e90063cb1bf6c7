// velfield on plain series of one component ("epoch value [sigma]", the form
// noisefit --residuals writes): --component says which one they hold; the
// fit of that component is the one the three-component file gives, with and
// without a common mode; a station without both horizontal components has
// no velocity record but keeps its row, other cells empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "series.h"
#include "testsupport.h"
#include "velfield_test_support.h"

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;
using Row = std::map<std::string, std::string>;
using velfield_test::records;

// stations.csv by site.
std::map<std::string, Row> table(const std::string& csv) {
    std::map<std::string, Row> out;
    for (const Row& row : velfield_test::table(csv)) out[row.at("site")] = row;
    return out;
}

// One column (0 north, 1 east, 2 up after the MJD) of common_mode.txt.
std::vector<std::string> common_mode_column(const std::string& text, int column) {
    std::vector<std::string> out;
    for (const std::string& l : records(text)) {
        std::istringstream in(l);
        std::string mjd, v[3];
        in >> mjd >> v[0] >> v[1] >> v[2];
        out.push_back(mjd + " " + v[column]);
    }
    return out;
}

class VelfieldPlain : public velfield_test::Run {
  protected:
    static std::string example(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "/series/na%02d.neu", i);
        return std::string(VELFIELD_EXAMPLE_DIR) + name;
    }
    // One component of an example station as a plain series "MJD value
    // sigma" named naNN.txt (the station's name comes from the file name),
    // every number written back exactly.
    std::string plain(int i, noisefit::Component component) {
        noisefit::ReadReport report;
        const noisefit::Station st =
            noisefit::read_station(example(i), noisefit::ReadOptions{}, report);
        const noisefit::Series& s = component == noisefit::Component::east    ? st.east
                                    : component == noisefit::Component::north ? st.north
                                                                              : st.up;
        std::string text = "# MJD value sigma (mm)\n";
        char line[128];
        for (std::size_t k = 0; k < s.mjd.size(); ++k) {
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", s.mjd[k], s.value[k],
                          s.sigma[k]);
            text += line;
        }
        char name[32];
        std::snprintf(name, sizeof name, "na%02d.txt", i);
        dir_.write(name, text);
        return name;
    }
};

// The twelve stations of the example network (a common signal in every
// component) as plain series of one component: each station's fit of that
// component, its common mode and the RMS before and after filtering are the
// three-component run's; the other cells are empty, and no station has a
// velocity record.
TEST_F(VelfieldPlain, OneComponentFitsAsInTheThreeComponentRun) {
    struct Case {
        noisefit::Component component;
        Args common_mode;
    } cases[] = {
        {noisefit::Component::east, {}},
        {noisefit::Component::north, {"--common-mode", "stack"}},
        {noisefit::Component::up, {"--common-mode", "pca"}},
    };
    for (const Case& c : cases) {
        const std::string name = noisefit::component_name(c.component);
        SCOPED_TRACE(name);
        const std::string k(1, name[0]);  // the column suffix: e, n or u
        Args full = c.common_mode, one = c.common_mode;
        full.insert(full.end(), {"-o", "full"});
        one.insert(one.end(), {"--component", name, "-o", "one"});
        for (int i = 1; i <= 12; ++i) {
            full.push_back(example(i));
            one.push_back(plain(i, c.component));
        }
        const auto f = velfield(full);
        ASSERT_EQ(f.status, 0) << f.err;
        const auto r = velfield(one);
        ASSERT_EQ(r.status, 0) << r.err;

        const auto want = table(dir_.read("full/stations.csv"));
        const auto got = table(dir_.read("one/stations.csv"));
        ASSERT_EQ(got.size(), 12u);
        Args same = {"first",      "last",       "offsets",       "v" + k,   "s" + k,
                     "kappa_" + k, "white_" + k, "powerlaw_" + k, "rms_" + k};
        if (!c.common_mode.empty()) same.push_back("rms_raw_" + k);
        for (const auto& site : want) {
            const Row& g = got.at(site.first);
            for (const std::string& col : same)
                EXPECT_EQ(g.at(col), site.second.at(col)) << site.first << " " << col;
            EXPECT_FALSE(g.at("rms_" + k).empty()) << site.first;
            for (const char* other : {"e", "n", "u"}) {
                if (k == other) continue;
                for (const char* col : {"v", "s", "white_", "rms_"})
                    EXPECT_EQ(g.at(col + std::string(other)), "")
                        << site.first << " " << col << other;
            }
            for (const char* col : {"rho", "lon", "lat", "height"})
                EXPECT_EQ(g.at(col), "") << site.first << " " << col;
            EXPECT_NE(r.err.find(site.first + " (na"), std::string::npos) << r.err;
        }
        EXPECT_NE(r.err.find("): no record in velocities.vel: a velocity needs east and north"),
                  std::string::npos)
            << r.err;

        const std::string vel = dir_.read("one/velocities.vel");
        EXPECT_TRUE(records(vel).empty()) << vel;
        EXPECT_NE(vel.find("# 12 stations without both east and north left out"), std::string::npos)
            << vel;
        const std::string json = dir_.read("one/stations.json");
        EXPECT_NE(json.find("\"velocity_record\":false"), std::string::npos);
        EXPECT_EQ(json.find("\"velocity_record\":true"), std::string::npos);
        EXPECT_NE(json.find("\"" + name + "\":{\"n\":"), std::string::npos);
        for (const char* other : {"east", "north", "up"}) {
            if (name == other) continue;
            EXPECT_NE(json.find(std::string("\"") + other + "\":null"), std::string::npos) << other;
        }

        if (!c.common_mode.empty()) {
            const int column = c.component == noisefit::Component::north  ? 0
                               : c.component == noisefit::Component::east ? 1
                                                                          : 2;
            const auto cm_want = common_mode_column(dir_.read("full/common_mode.txt"), column);
            const auto cm_got = common_mode_column(dir_.read("one/common_mode.txt"), column);
            ASSERT_GT(cm_want.size(), 3000u);
            EXPECT_EQ(cm_got, cm_want);
            // Notes only on the component the series hold.
            for (const char* other : {"east", "north", "up"}) {
                const std::string note =
                    "common mode (" + c.common_mode[1] + ") " + other + ": 12 stations";
                EXPECT_EQ(r.err.find(note) != std::string::npos, name == other) << note;
            }
        }
    }
}

// Plain series beside three-component files: the three-component stations
// keep their velocity records, the plain one has its row alone; a position
// from --sites fills its cells.
TEST_F(VelfieldPlain, MixedWithThreeComponentStations) {
    dir_.write("sites.txt", "NA06 -100.5 40.25 1500\n");
    Args args = {"--component", "east", "--sites", "sites.txt"};
    for (int i = 1; i <= 5; ++i) args.push_back(example(i));
    args.push_back(plain(6, noisefit::Component::east));
    const auto r = velfield(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto vel = records(dir_.read("velfield/velocities.vel"));
    ASSERT_EQ(vel.size(), 5u);
    for (const std::string& l : vel) EXPECT_EQ(l.find("NA06"), std::string::npos) << l;
    const auto rows = table(dir_.read("velfield/stations.csv"));
    ASSERT_EQ(rows.size(), 6u);
    const Row& p = rows.at("NA06");
    EXPECT_EQ(p.at("lon"), "-100.500000");
    EXPECT_EQ(p.at("lat"), "40.250000");
    EXPECT_FALSE(p.at("ve").empty());
    EXPECT_EQ(p.at("vn"), "");
    EXPECT_EQ(p.at("rho"), "");
    EXPECT_FALSE(rows.at("NA01").at("rho").empty());
    EXPECT_FALSE(rows.at("NA01").at("vu").empty());
}

// A plain series without --component cannot be placed; a component that is
// none of the three is a usage error.
TEST_F(VelfieldPlain, WhatItRefuses) {
    const std::string file = plain(1, noisefit::Component::up);
    struct Case {
        Args args;
        int status;
        const char* message;
    } cases[] = {
        {{file},
         1,
         "velfield: NA01 (na01.txt): a plain series of one component; say which with "
         "--component east|north|up\n"},
        {{"--keep-going", file, example(2)},
         3,
         "velfield: skipped NA01 (na01.txt): a plain series of one component"},
        {{"--component", "vertical", file}, 2, "velfield: --component: expected"},
    };
    for (const Case& c : cases) {
        const auto r = velfield(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(dir_.exists("velfield/stations.csv") &&
                 dir_.read("velfield/stations.csv").find("NA01") != std::string::npos);
}

}  // namespace
