// velfield --plots end to end: one figure per station in DIR/plots, the
// three components side by side, the velocities the same as without it;
// figures replaced only by a run that succeeds whole, never by one that
// fails (GMT missing, a figure that fails, a station that cannot be fitted);
// a run without --plots leaves them alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::png_size;

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using testsupport::slurp;

// A neu file (decimal year, year, day of year, north, east, up in m, their
// sigmas) of four years of daily positions from 2010-01-01: trends, an
// offset of 8 mm east on day 700 and, with `quake`, a logarithmic transient
// after it, and a deterministic scatter of about 1 mm.
std::string neu_text(double ve, double vn, bool quake) {
    std::string out = "# synthetic station\n";
    int year = 2010, doy = 1;
    for (int d = 0; d < 1461; ++d) {
        const bool leap = year % 4 == 0;
        const double t = d / 365.25;
        const double wiggle = ((d * 37) % 11 - 5) * 0.2;
        double step = d >= 700 ? 8 : 0;
        if (quake && d >= 700) step += 5 * std::log(1 + (d - 700) / 20.0);
        char line[200];
        std::snprintf(line, sizeof line,
                      "%10.4f %4d %3d %10.5f %10.5f %10.5f 0.00100 0.00100 0.00300\n",
                      year + (doy - 0.5) / (leap ? 366 : 365), year, doy, (vn * t + wiggle) / 1000,
                      (ve * t + step - wiggle) / 1000, (0.5 * t + 2 * wiggle) / 1000);
        out += line;
        if (++doy > (leap ? 366 : 365)) {
            doy = 1;
            ++year;
        }
    }
    return out;
}

class VelfieldPlots : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("aaa1.neu", neu_text(10, 5, false));
        dir_.write("bbb2.neu", neu_text(-3, 12, true));
        dir_.write("ccc3.neu", neu_text(20, -8, false));
        dir_.write("sites.txt", "AAA1 -120 40\nBBB2 -121 41\nCCC3 -119 39\n");
        // An equipment change at AAA1 and CCC3, the earthquake at BBB2.
        dir_.write("steps.txt", "AAA1 11DEC01 1 Antenna changed\nCCC3 11DEC01 1 Antenna changed\n");
        dir_.write("offsets.txt", "BBB2 2011-12-01 log 20\n");
    }

    testsupport::RunResult velfield(const Args& extra, const std::vector<std::string>& env = {}) {
        Args args = {"--sites",     "sites.txt", "--steps", "steps.txt", "--offsets",
                     "offsets.txt", "-j",        "2",       "-o",        "out"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const char* f : {"aaa1.neu", "bbb2.neu", "ccc3.neu"}) args.push_back(f);
        testsupport::RunOptions o;
        o.folder = dir_.path();
        o.env = env;
        return testsupport::run_program(testsupport::program_path("velfield"), args, o);
    }

    // Names and contents of the files in `sub`, sorted.
    std::vector<std::pair<std::string, std::string>> snapshot(const std::string& sub) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : fs::directory_iterator(dir_.file(sub)))
            if (e.is_regular_file())
                out.push_back({e.path().filename().string(), slurp(e.path().string())});
        std::sort(out.begin(), out.end());
        return out;
    }

    // Only the inputs and the results folder: no folder of figures in the
    // making is left beside it or in it.
    void nothing_left() {
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_TRUE(e.path().filename() == "out" || e.path().extension() == ".neu" ||
                        e.path().extension() == ".txt")
                << e.path() << " left behind";
        for (const auto& e : fs::directory_iterator(dir_.file("out")))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left behind";
    }

    testsupport::ScratchDir dir_;
};

TEST_F(VelfieldPlots, OneFigurePerStationAndTheSameVelocities) {
    const auto plain = velfield({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string vel = slurp(dir_.file("out/velocities.vel"));
    const std::string csv = slurp(dir_.file("out/stations.csv"));
    EXPECT_FALSE(fs::exists(dir_.file("out/plots")));

    const auto drawn = velfield({"--plots"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, plain.err);
    EXPECT_EQ(slurp(dir_.file("out/velocities.vel")), vel);
    EXPECT_EQ(slurp(dir_.file("out/stations.csv")), csv);
    const auto figures = snapshot("out/plots");
    ASSERT_EQ(figures.size(), 3u);
    const char* const names[] = {"AAA1.png", "BBB2.png", "CCC3.png"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(figures[i].first, names[i]);
        int w = 0, h = 0;
        ASSERT_TRUE(png_size(dir_.file("out/plots/" + figures[i].first), w, h));
        // Three columns of 9 cm panels at 150 dpi, and their gaps.
        const double column = 9 / 2.54 * 150;
        EXPECT_GE(w, 3 * column);
        EXPECT_LE(w, 3.9 * column);
        EXPECT_GT(h, 0.5 * w);
    }
    nothing_left();
}

TEST_F(VelfieldPlots, OnlyARunThatSucceedsReplacesTheFigures) {
    ASSERT_EQ(velfield({"--plots"}).status, 0);
    const auto figures = snapshot("out/plots");
    const auto results = snapshot("out");
    const std::string gmt = testsupport::run_program("/bin/sh", {"-c", "command -v gmt"}, {}).out;
    ASSERT_FALSE(gmt.empty());
    const char* inherited = std::getenv("PATH");
    testsupport::ScratchDir bin;
    bin.write("gmt",
              "#!/bin/sh\ncase \"$1\" in legend) echo 'legend [ERROR]: simulated' >&2; "
              "exit 4;; esac\nexec " +
                  gmt.substr(0, gmt.size() - 1) + " \"$@\"\n");
    ASSERT_EQ(::chmod(bin.file("gmt").c_str(), 0755), 0);

    struct Case {
        const char* what;
        Args args;
        std::vector<std::string> env;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"GMT missing", {"--plots"}, {"PATH=/nonexistent"}, {"velfield: GMT is not installed"}},
        {"a figure fails",
         {"--plots"},
         {"PATH=" + bin.path() + ":" + (inherited ? inherited : "")},
         {"): figure: GMT could not draw", "\"gmt legend\" failed (exit status 4)", "simulated"}},
        {"a station cannot be fitted",
         {"--plots", "--min-span", "9"},
         {},
         {"less than --min-span"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = velfield(c.args, c.env);
        EXPECT_EQ(r.status, 1);
        for (const std::string& p : c.parts)
            EXPECT_NE(r.err.find(p), std::string::npos) << p << " in " << r.err;
        EXPECT_EQ(snapshot("out/plots"), figures);
        EXPECT_EQ(snapshot("out"), results);
        nothing_left();
    }
    // A run without --plots leaves the figures as they were.
    ASSERT_EQ(velfield({"--outliers", "0"}).status, 0);
    EXPECT_EQ(snapshot("out/plots"), figures);
}

}  // namespace
