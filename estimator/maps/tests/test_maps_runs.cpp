// Whole runs of kelvor-maps: the shipped example (pole mode 0) and its
// mode-2 variant give three maps of the expected size; every refusal ends
// with one message and a non-zero status and leaves no map behind,
// including a GMT step that fails and a GMT that writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "maps_test_support.h"

using namespace maps_test;

namespace {

const char* const MAPS[] = {"velocities", "residuals", "poles"};

// The shipped example, copied into `run` (the mode-2 variant into
// run/mode2), with kelvor run in it.
void example_run(const ScratchDir& run, bool mode2 = false) {
    const std::string ex = source_dir() + "/examples/kelvor";
    for (const char* f : {"kelvor.drv", "example.vel", "example.fix"})
        run.write(f, slurp(ex + "/" + f));
    std::string folder = run.path();
    if (mode2) {
        folder = run.file("mode2");
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        for (const char* f : {"kelvor.drv", "eurasia.pole"})
            run.write(std::string("mode2/") + f, slurp(ex + "/mode2/" + f));
    }
    const Result k = run_kelvor(folder);
    ASSERT_EQ(k.status, 0) << k.err;
}

// Width and height in pixels of a map of `width_cm` at `dpi`: the map
// itself, its annotations, title and legend, and never the whole page.
void expect_map_size(const std::string& path, double width_cm, int dpi) {
    int w = 0, h = 0;
    ASSERT_TRUE(png_size(path, w, h)) << path << " is not a PNG";
    const double map = width_cm / 2.54 * dpi;
    EXPECT_GE(w, map) << path;
    EXPECT_LE(w, 1.3 * map) << path;
    EXPECT_GE(h, 0.4 * map) << path;
    EXPECT_LE(h, 1.2 * map) << path;
}

// No map and no work folder left in the output folder.
void expect_no_maps(const std::string& out) {
    for (const char* m : MAPS) EXPECT_FALSE(exists(out + "/" + m + ".png")) << m;
    std::string left;
    std::error_code ec;  // no folder at all: nothing left
    for (const auto& e : std::filesystem::directory_iterator(out, ec))
        left += e.path().filename().string() + "\n";
    EXPECT_EQ(left, "") << "left in " << out;
}

// A file of a run folder, put back as it was (content and time) at the end
// of the scope.
class Kept {
  public:
    Kept(const ScratchDir& run, const std::string& name)
        : path_(run.file(name)),
          text_(slurp(path_)),
          time_(std::filesystem::last_write_time(path_)) {}
    ~Kept() {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            std::fwrite(text_.data(), 1, text_.size(), f);
            std::fclose(f);
        }
        restore_time();
    }
    // Gives the file its earlier time.
    void restore_time() const {
        std::error_code ec;
        std::filesystem::last_write_time(path_, time_, ec);
    }

  private:
    std::string path_, text_;
    std::filesystem::file_time_type time_;
};

void expect_one_message(const Result& r, const std::vector<std::string>& parts) {
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("kelvor-maps: ", 0), 0u) << r.err;
    for (const std::string& p : parts)
        EXPECT_NE(r.err.find(p), std::string::npos) << p << " in " << r.err;
}

TEST(MapRuns, ShippedExampleGivesThreeMaps) {
    ScratchDir run;
    example_run(run);
    const Result r = run_maps(run.path(), {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "maps/velocities.png\nmaps/residuals.png\nmaps/poles.png\n");
    for (const char* m : MAPS)
        expect_map_size(run.file(std::string("maps/") + m + ".png"), 16, 150);
    // Only the three maps are left.
    EXPECT_EQ(run_in(run.path(), "ls -A maps").out, "poles.png\nresiduals.png\nvelocities.png\n");
}

TEST(MapRuns, FolderOutputFormatAndRelativePoles) {
    ScratchDir run;
    example_run(run);
    // From outside the run's folder, into another folder, as PDF, with the
    // poles relative to North America and their antipodes.
    ASSERT_TRUE(std::filesystem::create_directory(run.file("sub")));
    const Result r = run_maps(
        run.file("sub"), {"--relative-to", "NA", "--antipodes", "-f", "pdf", "-o", "../pdf", ".."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "../pdf/velocities.pdf\n../pdf/residuals.pdf\n../pdf/poles.pdf\n");
    for (const char* m : MAPS)
        EXPECT_EQ(slurp(run.file(std::string("pdf/") + m + ".pdf")).compare(0, 5, "%PDF-"), 0) << m;
    // A wider map at a higher resolution.
    const Result big = run_maps(run.path(), {"--width", "20", "--dpi", "100"});
    ASSERT_EQ(big.status, 0) << big.err;
    for (const char* m : MAPS)
        expect_map_size(run.file(std::string("maps/") + m + ".png"), 20, 100);
}

// A folder name that GMT cannot take in its session folder (an apostrophe,
// blanks, parentheses): the maps are drawn elsewhere and moved into place.
TEST(MapRuns, FolderWithAnApostrophe) {
    ScratchDir top;
    const std::string folder = top.file("run 2019 (Tibet's)");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string ex = source_dir() + "/examples/kelvor";
    for (const char* f : {"kelvor.drv", "example.vel", "example.fix"})
        top.write(std::string("run 2019 (Tibet's)/") + f, slurp(ex + "/" + f));
    ASSERT_EQ(run_kelvor(folder).status, 0);
    const Result r = run_maps(top.path(), {"run 2019 (Tibet's)"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "run 2019 (Tibet's)/maps/velocities.png\nrun 2019 (Tibet's)/maps/residuals.png\n"
              "run 2019 (Tibet's)/maps/poles.png\n");
    for (const char* m : MAPS) expect_map_size(folder + "/maps/" + m + ".png", 16, 150);
    EXPECT_EQ(run_in(folder, "ls -A maps").out, "poles.png\nresiduals.png\nvelocities.png\n");
}

TEST(MapRuns, ModeTwoRunGivesThreeMaps) {
    ScratchDir run;
    example_run(run, true);
    const Result r = run_maps(run.file("mode2"), {});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* m : MAPS)
        expect_map_size(run.file(std::string("mode2/maps/") + m + ".png"), 16, 150);
}

// Comment lines in the velocity file and the fixed-site list are skipped.
TEST(MapRuns, CommentLinesInTheInputs) {
    ScratchDir run;
    example_run(run);
    run.write("example.vel", "# lon lat ve vn se sn rho name\n" + slurp(run.file("example.vel")));
    run.write("example.fix", "  # site plate\n" + slurp(run.file("example.fix")));
    ASSERT_EQ(run_kelvor(run.path()).status, 0);
    const Result r = run_maps(run.path(), {});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A folder that is not a finished kelvor run.
TEST(MapRuns, RefusesFoldersThatAreNoRun) {
    ScratchDir run;
    {
        SCOPED_TRACE("no such folder");
        expect_one_message(run_maps(run.path(), {"nowhere"}), {"no folder \"nowhere\""});
    }
    {
        SCOPED_TRACE("no driver");
        expect_one_message(run_maps(run.path(), {}), {"no kelvor.drv in the current folder"});
        expect_no_maps(run.file("maps"));
    }
    run.write("kelvor.drv", slurp(source_dir() + "/examples/kelvor/kelvor.drv"));
    {
        SCOPED_TRACE("kelvor has not run");
        expect_one_message(run_maps(run.path(), {}), {"no velcalc.out", "run kelvor"});
    }

    example_run(run);
    struct Case {
        const char* what;
        const char* file;  // replaced ...
        std::string text;  // ... by this text
        std::vector<std::string> parts;
    };
    const std::string vcalc = slurp(run.file("velcalc.out"));
    const Case cases[] = {
        {"velocity file gone", "example.vel", "", {"cannot open velocity file", "example.vel"}},
        {"unreadable velocity file", "example.vel", "1 2 3 x 5 6 7 AB01\n", {"example.vel:1:"}},
        {"unreadable velocity",
         "velcalc.out",
         std::string(vcalc).replace(20, 9, " 12.3.4x "),
         {"velcalc.out:1:", "east velocity", "12.3.4x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kept keep(run, c.file);
        if (c.text.empty())
            std::remove(run.file(c.file).c_str());
        else
            run.write(c.file, c.text);
        expect_one_message(run_maps(run.path(), {}), c.parts);
        expect_no_maps(run.file("maps"));
    }
    EXPECT_EQ(run_maps(run.path(), {}).status, 0);  // the run itself is sound
}

// Result files that do not belong to the inputs as they are now: an input
// changed after the run (newer than the results), or changed and given back
// its old time (a copy that keeps times, a clock set back), so that only its
// values tell; each refused naming the file that changed.
TEST(MapRuns, RefusesResultsOfOtherInputs) {
    ScratchDir run;
    example_run(run);
    struct Case {
        const char* what;
        const char* file;  // replaced ...
        std::string text;  // ... by this text
        bool old_time;     // with its time before the run
        std::vector<std::string> parts;
    };
    const std::string vel = slurp(run.file("example.vel"));
    const std::string fix = slurp(run.file("example.fix"));
    const std::string drv = slurp(run.file("kelvor.drv"));
    const std::string rest = vel.substr(vel.find('\n') + 1);
    auto edit = [&](const std::string& from, const std::string& to) {
        return std::string(vel).replace(vel.find(from), from.size(), to);
    };
    const Case cases[] = {
        {"a site removed from the velocity file",
         "example.vel",
         rest,
         false,
         {"the velocity file \"example.vel\" has changed since the run", "newer than",
          "run kelvor again"}},
        {"the fixed-site list edited",
         "example.fix",
         "EU01 NA\n" + fix,
         false,
         {"the fixed-site list \"example.fix\" has changed since the run"}},
        {"the driver rewritten",
         "kelvor.drv",
         drv,
         false,
         {"the driver \"kelvor.drv\" has changed since the run"}},
        {"a site removed, the old time kept",
         "example.vel",
         rest,
         true,
         {"velcalc.out:1:", "expected site \"EU02\"", "run kelvor again"}},
        {"a site renamed, the old time kept",
         "example.vel",
         edit("EU01", "XX01"),
         true,
         {"velcalc.out:1:", "expected site \"XX01\"", "run kelvor again"}},
        {"a velocity edited, the old time kept",
         "example.vel",
         edit("  18.93  ", "  19.93  "),
         true,
         {"rescalc.out:1:", "the east velocity of site \"EU01\"", "19.93", "found 18.93",
          "the velocity file has changed since the run; run kelvor again"}},
        {"a sigma edited, the old time kept",
         "example.vel",
         edit("0.30  0.23", "0.30  0.93"),
         true,
         {"rescalc.out:2:", "sigmas and correlation of site \"EU02\"", "0.93", "0.23"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kept keep(run, c.file);
        run.write(c.file, c.text);
        if (c.old_time)
            keep.restore_time();
        else  // surely later than the run, whatever the clock's granularity
            std::filesystem::last_write_time(
                run.file(c.file), std::filesystem::last_write_time(run.file("velcalc.out")) +
                                      std::chrono::seconds(2));
        const Result r = run_maps(run.path(), {});
        expect_one_message(r, c.parts);
        expect_no_maps(run.file("maps"));
    }
    EXPECT_EQ(run_maps(run.path(), {}).status, 0);  // the run itself is sound

    // Pole modes 1 and 2: the pole file is an input of the run.
    example_run(run, true);
    ASSERT_EQ(run_maps(run.file("mode2"), {}).status, 0);
    std::filesystem::last_write_time(
        run.file("mode2/eurasia.pole"),
        std::filesystem::last_write_time(run.file("mode2/enupole.out")) + std::chrono::seconds(2));
    expect_one_message(run_maps(run.file("mode2"), {}),
                       {"the pole file \"eurasia.pole\" has changed since the run"});
}

// A result file cut short, inside a record or at a line end, is named with
// the line where it ends; the run is not blamed.
TEST(MapRuns, NamesTheLineWhereAResultFileIsCut) {
    ScratchDir run;
    example_run(run);
    auto cut = [&](const char* file, int lines, std::size_t more) {
        const std::string text = slurp(run.file(file));
        std::size_t at = 0;
        for (int i = 0; i < lines; ++i) at = text.find('\n', at) + 1;
        return text.substr(0, at + more);
    };
    struct Case {
        const char* file;
        std::string text;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"velcalc.out",
         cut("velcalc.out", 16, 40),
         {"velcalc.out:17: expected a site record of 76 characters, found the end of the file "
          "after 40 characters (the file is cut short)"}},
        {"rescalc.out",
         cut("rescalc.out", 92, 75),
         {"rescalc.out:93: expected a site record of 76 characters, found the end of the file "
          "after 75 characters"}},
        {"velcalc.out",
         cut("velcalc.out", 16, 0),
         {"velcalc.out:17: expected the record of site \"", "found the end of the file",
          "cut short"}},
        {"enupole.out",
         cut("enupole.out", 3, 12),
         {"enupole.out:4: expected a POLE record of 72 characters, found the end of the file "
          "after 12 characters"}},
        {"enupole.out",
         cut("enupole.out", 5, 0),
         {"enupole.out:6: expected 6 plate and 12 relative POLE records",
          "found the end of the file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts[0]);
        const Kept keep(run, c.file);
        run.write(c.file, c.text);
        const Result r = run_maps(run.path(), {});
        expect_one_message(r, c.parts);
        EXPECT_EQ(r.err.find("not from a run"), std::string::npos) << r.err;
        expect_no_maps(run.file("maps"));
    }
}

TEST(MapRuns, RefusesBadOptions) {
    ScratchDir run;
    example_run(run);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> parts;
    };
    // Usage errors: the message, then the usage, on standard error, status 2.
    const Case usage_cases[] = {
        {{"--colour"}, {"unknown option \"--colour\""}},
        {{"--region", "10/0/0/10"}, {"--region: expected west < east", "\"10/0/0/10\""}},
        {{"-R10/0/0/10"}, {"-R: expected west < east", "\"10/0/0/10\""}},
        {{"--format", "gif"}, {"--format: expected png, pdf or ppm, found \"gif\""}},
        {{"--dpi", "12.5"}, {"--dpi", "\"12.5\""}},
        {{"--width"}, {"--width: expected a value"}},
        {{"--velocity-scale=-1"}, {"--velocity-scale", "positive"}},
        {{"--coast", "x"}, {"--coast", "\"x\""}},
        {{".", "other"}, {"one folder"}},
        {{"--antipodes=yes"}, {"--antipodes: expected no value"}},
        {{"--help", "."}, {"--help: expected no other argument"}},
    };
    for (const Case& c : usage_cases) {
        SCOPED_TRACE(c.args[0]);
        const Result r = run_maps(run.path(), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first.rfind("kelvor-maps: ", 0), 0u) << r.err;
        for (const std::string& p : c.parts)
            EXPECT_NE(first.find(p), std::string::npos) << p << " in " << r.err;
        EXPECT_NE(r.err.find("\nUsage: kelvor-maps [options] [folder]\n"), std::string::npos);
        expect_no_maps(run.file("maps"));
    }
    // A plate the run does not have: found on reading the run, status 1.
    expect_one_message(run_maps(run.path(), {"--relative-to", "XX"}),
                       {"--relative-to", "EU NA PA", "\"XX\""});
    expect_no_maps(run.file("maps"));
    // Help and version need no run and no GMT.
    const Result h = run_maps("/", {"--help"}, {"PATH=/nonexistent"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("Usage: kelvor-maps"), std::string::npos);
    EXPECT_NE(h.out.find("63%"), std::string::npos);
    const Result v = run_maps("/", {"--version"}, {"PATH=/nonexistent"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("kelvor-maps ", 0), 0u);
    EXPECT_EQ(lines_of(v.out).size(), 1u);
}

// GMT or Ghostscript missing, a GMT step that fails, and a GMT that ends
// with status 0 but writes no map.
TEST(MapRuns, GmtFailuresAreNeverReportedAsMaps) {
    ScratchDir run;
    example_run(run);
    const std::string gmt = run_in("/", "command -v gmt").out;
    ASSERT_FALSE(gmt.empty());
    const std::string real = gmt.substr(0, gmt.size() - 1);

    {
        SCOPED_TRACE("no gmt");
        expect_one_message(
            run_maps(run.path(), {}, {"PATH=/nonexistent"}),
            {"GMT is not installed", "gmt, gmt-gshhg-low (coastlines) and ghostscript"});
        expect_no_maps(run.file("maps"));
    }
    ScratchDir fake;
    {
        SCOPED_TRACE("no ghostscript");
        ASSERT_EQ(::symlink(real.c_str(), fake.file("gmt").c_str()), 0);
        expect_one_message(run_maps(run.path(), {}, {"PATH=" + fake.path()}),
                           {"Ghostscript is not installed", "ghostscript"});
        expect_no_maps(run.file("maps"));
        std::remove(fake.file("gmt").c_str());
    }
    struct Case {
        const char* what;
        std::string script;  // put in front of the real gmt
        std::vector<std::string> parts;
        std::string gs_script;  // when given, run by Ghostscript on the maps' rasters
    };
    const char* const inherited = std::getenv("PATH");
    const std::string path = inherited ? inherited : "";
    const std::string gs = run_in("/", "command -v gs").out;
    ASSERT_FALSE(gs.empty());
    const Case cases[] = {
        {"a plotting step fails",
         "case \"$1\" in velo) echo 'velo [ERROR]: simulated failure' >&2; exit 1;; esac\n",
         {"could not draw velocities.png", "\"gmt velo\" failed (exit status 1)",
          "simulated failure"},
         ""},
        {"the coastlines fail",
         "case \"$1\" in coast) echo 'coast [ERROR]: GSHHG not found' >&2; exit 74;; esac\n",
         {"\"gmt coast\" failed (exit status 74)", "GSHHG not found", "gmt-gshhg-low"},
         ""},
        {"the map of the third session fails",
         "if [ \"$1\" = end ] && [ -e poles-legend.txt ]; then exit 2; fi\n",
         {"could not draw poles.png", "\"gmt end\" failed", "ghostscript"},
         ""},
        {"gmt end writes nothing",
         "if [ \"$1\" = end ]; then " + real + " \"$@\"; rc=$?; rm -f *.eps *.png; exit $rc; fi\n",
         {"GMT did not write velocities.png"},
         ""},
        {"Ghostscript fails",
         "",
         {"Ghostscript could not write velocities.png", "exit status 3", "simulated failure"},
         "echo 'simulated failure' >&2; exit 3"},
        {"Ghostscript writes nothing", "", {"Ghostscript did not write velocities.png"}, "exit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.write("gmt", "#!/bin/sh\n" + c.script + "exec " + real + " \"$@\"\n");
        ASSERT_EQ(::chmod(fake.file("gmt").c_str(), 0755), 0);
        std::remove(fake.file("gs").c_str());
        if (!c.gs_script.empty()) {
            fake.write("gs", "#!/bin/sh\ncase \"$*\" in *png16m*) " + c.gs_script +
                                 ";; esac\nexec " + gs.substr(0, gs.size() - 1) + " \"$@\"\n");
            ASSERT_EQ(::chmod(fake.file("gs").c_str(), 0755), 0);
        }
        expect_one_message(run_maps(run.path(), {}, {"PATH=" + fake.path() + ":" + path}), c.parts);
        expect_no_maps(run.file("maps"));
    }
}

TEST(MapRuns, RefusesAnOutputThatIsNoFolder) {
    ScratchDir run;
    example_run(run);
    run.write("taken", "a file\n");
    expect_one_message(run_maps(run.path(), {"-o", "taken"}), {"\"taken\"", "not a folder"});
    expect_one_message(run_maps(run.path(), {"-o", "no/such/place"}),
                       {"cannot create the folder \"no/such/place\""});
}

}  // namespace
