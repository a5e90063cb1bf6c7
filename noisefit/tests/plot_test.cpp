// noisefit --plot end to end: the built program draws the figure of its
// fit (three panels, the earthquake's offset line, the dropped outlier, the
// fit's warnings); the report is the same with and without the figure; a
// figure that cannot be made fails the run whole and keeps the files of an
// earlier run; the real USUD series with its Tohoku offset and transient.
// Where the panels put each point is measured in seriesplot's own tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::find_panels;
using testsupport::Frame;
using testsupport::Image;
using testsupport::near_colour;
using testsupport::read_ppm;
using testsupport::Rgb;
using testsupport::ScratchDir;
using testsupport::slurp;
using Args = std::vector<std::string>;

testsupport::RunResult noisefit(const ScratchDir& dir, const Args& args,
                                const std::vector<std::string>& env = {}) {
    testsupport::RunOptions o;
    o.folder = dir.path();
    o.env = env;
    return testsupport::run_program(testsupport::program_path("noisefit"), args, o);
}

// Three years of daily values (MJD 57023 = 2015-01-01): a trend, an
// earthquake on day 600 with an offset and a logarithmic transient of 30
// days, scatter of +-1 mm, and one epoch 40 mm off on day 200.
std::string quake_series() {
    std::string s = "# MJD value sigma\n";
    for (int d = 0; d < 1095; ++d) {
        const double t = 57023 + d;
        double v = 0.01 * d + ((d * 7) % 5 - 2) * 0.5;
        if (d >= 600) v += 20 + 8 * std::log(1 + (d - 600) / 30.0);
        if (d == 200) v += 40;
        char line[80];
        std::snprintf(line, sizeof line, "%.1f %.3f 1.0\n", t, v);
        s += line;
    }
    return s;
}

int pixels_of(const Image& im, const Frame& f, Rgb colour) {
    int n = 0;
    for (int y = static_cast<int>(f.top) + 3; y < static_cast<int>(f.bottom) - 2; ++y)
        for (int x = static_cast<int>(f.left) + 3; x < static_cast<int>(f.right) - 2; ++x)
            if (near_colour(im.at(x, y), colour, 30)) ++n;
    return n;
}

const Args QUAKE = {"--postseismic", "2016-08-23,log,30", "--outliers", "5", "quake.txt"};

TEST(NoisefitPlot, DrawsTheFitAndReportsAsWithout) {
    ScratchDir dir;
    dir.write("quake.txt", quake_series());
    const auto plain = noisefit(dir, QUAKE);
    ASSERT_EQ(plain.status, 0) << plain.err;

    Args args = {"--plot", "fit.ppm"};
    args.insert(args.end(), QUAKE.begin(), QUAKE.end());
    const auto drawn = noisefit(dir, args);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, plain.out);
    EXPECT_EQ(drawn.err, plain.err);

    const Image im = read_ppm(dir.file("fit.ppm"));
    const std::vector<Frame> panels = find_panels(im);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_NEAR(panels[0].right - panels[0].left, 16 * 150 / 2.54, 2.0);
    // The earthquake's offset (brown dashes), its transient's shading, and
    // the dropped epoch as a red ring, all in the series panel.
    EXPECT_GT(pixels_of(im, panels[0], Rgb{140, 86, 75}), 100);
    EXPECT_GT(pixels_of(im, panels[0], Rgb{255, 233, 200}), 1000);
    EXPECT_GT(pixels_of(im, panels[0], Rgb{200, 0, 0}), 10);
    EXPECT_EQ(pixels_of(im, panels[1], Rgb{200, 0, 0}), 0);

    // PDF and PNG by the extension.
    const std::pair<const char*, const char*> kinds[] = {{"fit.pdf", "%PDF"},
                                                         {"fit.png", "\x89PNG"}};
    for (const auto& k : kinds) {
        args[1] = k.first;
        const auto r = noisefit(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(dir.file(k.first)).compare(0, 4, k.second), 0) << k.first;
    }
}

TEST(NoisefitPlot, AFigureThatCannotBeMadeFailsTheRun) {
    ScratchDir dir;
    dir.write("quake.txt", quake_series());
    dir.write("fit.png", "earlier figure\n");
    dir.write("res.txt", "earlier residuals\n");
    Args args = {"--plot", "fit.png", "--residuals", "res.txt"};
    args.insert(args.end(), QUAKE.begin(), QUAKE.end());

    // No GMT on the PATH: one message, nothing printed, the earlier files
    // as they were.
    const auto r = noisefit(dir, args, {"PATH=/nonexistent"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("noisefit: GMT is not installed"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir.file("fit.png")), "earlier figure\n");
    EXPECT_EQ(slurp(dir.file("res.txt")), "earlier residuals\n");

    // A name of another kind is a usage error (status 2, the message on the
    // first line, then the usage); a folder that does not exist is found
    // when the figure is placed (status 1, one line).
    struct Case {
        std::string plot;
        int status;
        std::string part;
    };
    const Case cases[] = {
        {"fit.jpg", 2, "noisefit: --plot: expected a file name ending in .png, .pdf or .ppm"},
        {"", 2, "noisefit: --plot: expected"},
        {"nowhere/fit.png", 1, "nowhere"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        args[1] = c.plot;
        const auto u = noisefit(dir, args);
        EXPECT_EQ(u.status, c.status);
        EXPECT_EQ(u.out, "");
        const std::string first = u.err.substr(0, u.err.find('\n'));
        EXPECT_NE(first.find(c.part), std::string::npos) << u.err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(u.err.begin(), u.err.end(), '\n'), 1) << u.err;
        }
    }
    EXPECT_EQ(slurp(dir.file("res.txt")), "earlier residuals\n");
}

TEST(NoisefitPlot, UsudEastWithTheTohokuOffsetAndTransient) {
    const std::string file = std::string(NOISEFIT_REAL_DATA_DIR) + "/USUD.icd.final_igs08.pos.neu";
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) GTEST_SKIP() << "real series missing: " << file;
    ScratchDir dir;
    const auto r = noisefit(dir, {"--component", "east", "--postseismic", "2011-03-11,log,30",
                                  "--outliers", "5", "--plot", "usud.ppm", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image im = read_ppm(dir.file("usud.ppm"));
    const std::vector<Frame> panels = find_panels(im);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_GT(pixels_of(im, panels[0], Rgb{140, 86, 75}), 100);
    EXPECT_GT(pixels_of(im, panels[0], Rgb{0, 80, 220}), 1000);
}

}  // namespace
