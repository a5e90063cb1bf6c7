// gmtplot: the programs found on a PATH, the work folder removed with what
// it holds and never placed where GMT cannot take its name, GMT's settings
// handed to the steps and not to the calling process, every failure named,
// and figures of the real GMT and Ghostscript moved into place whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gmtplot.h"
#include "testsupport.h"
#include "textio.h"

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using testsupport::slurp;

namespace {

// Prefixes a shebang and makes the script executable (0755); a failed chmod ends only this helper
// under gtest's rules, so the calling test carries on with a script that cannot run.
void write_script(const ScratchDir& dir, const std::string& name, const std::string& body) {
    dir.write(name, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(dir.file(name).c_str(), 0755), 0);
}

// Bare file names, not paths; the error_code overload makes a missing or unreadable folder give an
// empty list instead of throwing.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) v.push_back(e.path().filename());
    return v;
}

// The message of the textio::Error that `f` throws, or "" when it throws none.
template <class F>
std::string failure(F f) {
    // Only textio::Error is caught, so any other exception still fails the test.
    try {
        f();
    } catch (const textio::Error& e) {
        return e.what();
    }
    return "";
}

TEST(FindProgram, FirstExecutableFileOnThePath) {
    ScratchDir d;
    // Four candidates named "tool": a plain file, a directory, and two executable scripts, so only
    // the third folder should win.
    for (const char* sub : {"plain", "folder", "exec", "later"}) fs::create_directory(d.file(sub));
    d.write("plain/tool", "not executable\n");
    fs::create_directory(d.file("folder/tool"));
    write_script(d, "exec/tool", "exit 0\n");
    write_script(d, "later/tool", "exit 0\n");
    // Holds an empty entry (the "::") and a trailing slash on the last folder; the first case
    // expects exec/tool, so it assumes the current folder has no executable "tool".
    const std::string all = d.file("plain") + ":" + d.file("folder") + "::" + d.file("exec") + ":" +
                            d.file("later") + "/";
    struct Case {
        const char* what;
        std::string name, path, want;
    } const cases[] = {
        {"skips a plain file and a folder of that name", "tool", all, d.file("exec/tool")},
        {"a folder ending in a slash", "tool", d.file("later") + "/", d.file("later/tool")},
        {"absent everywhere", "other", all, ""},
        {"only non-executables", "tool", d.file("plain") + ":" + d.file("folder"), ""},
        {"a name with a slash is taken as it is", d.file("exec/tool"), "", d.file("exec/tool")},
        {"... when it is executable", d.file("plain/tool"), all, ""},
        {"no name", "", all, ""},
    };
    // Each case's description is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases) EXPECT_EQ(gmtplot::find_program(c.name, c.path), c.want) << c.what;

    // An empty entry is the current folder.
    ScratchDir here{ScratchDir::Enter::yes};
    // The entered folder is current now, so the empty entry after "plain:" finds this script, and
    // the expected result is the relative "./tool", not an absolute path.
    write_script(here, "tool", "exit 0\n");
    EXPECT_EQ(gmtplot::find_program("tool", d.file("plain") + ":"), "./tool");
}

TEST(RemoveTree, RemovesFoldersButNeverFollowsLinks) {
    ScratchDir d;
    fs::create_directories(d.file("tree/a/b"));
    d.write("tree/a/b/file", "x");
    d.write("tree/top", "y");
    fs::create_directory(d.file("outside"));
    d.write("outside/keep", "z");
    // A directory link from inside the tree to a folder outside it; outside/keep surviving shows
    // the link was removed, not followed.
    fs::create_directory_symlink(d.file("outside"), d.file("tree/a/link"));
    EXPECT_TRUE(gmtplot::remove_tree(d.file("tree")));
    EXPECT_FALSE(fs::exists(d.file("tree")));
    EXPECT_EQ(slurp(d.file("outside/keep")), "z");
    // A second removal of a path that no longer exists reports false.
    EXPECT_FALSE(gmtplot::remove_tree(d.file("tree")));  // nothing there
}

// Accepted: letters, digits, slash, dot, underscore, plus and minus, and the root alone.
TEST(SafePath, OnlyLettersDigitsAndSlashDotUnderscorePlusMinus) {
    for (const char* p : {"/tmp/run-2019_v1.2+x", "maps", "/"})
        EXPECT_TRUE(gmtplot::safe_path(p)) << p;
    // Rejected: the empty string, spaces, quotes, shell metacharacters, backslash, newline,
    // wildcards and bytes above ASCII.
    for (const char* p : {"", "run 2019", "Tibet's", "a\"b", "$HOME", "a;b", "a(b)", "caf\xc3\xa9",
                          "a\nb", "a\\b", "a`b`", "*"})
        EXPECT_FALSE(gmtplot::safe_path(p)) << p;
}

// Stand-in programs: a gmt that records its folder, its arguments and the
// environment it was given, and fails or writes nothing on request.
struct Fakes {
    ScratchDir bin;
    gmtplot::Tools tools;
    explicit Fakes(const std::string& gmt_extra = "", const std::string& gs_body = "") {
        // The gmt script writes its working folder to the parent of GMT_SESSIONDIR, appends one
        // line of arguments per call to gmt-args, overwrites gmt-env on each call, runs the case's
        // extra lines, and on "end" writes a tiny EPS named after the first *.name file in its
        // folder.
        write_script(
            bin, "gmt",
            "pwd > \"$GMT_SESSIONDIR/../gmt-pwd\" 2>/dev/null\n"
            "echo \"$@\" >> " +
                bin.file("gmt-args") +
                "\n"
                "env > " +
                bin.file("gmt-env") + "\n" + gmt_extra +
                "case \"$1\" in end) printf '%%!PS\\n%%%%BoundingBox: 0 0 10 10\\n' "
                "> \"$(ls *.name 2>/dev/null | head -1 | sed 's/\\.name$//').eps\";; esac\n"
                "exit 0\n");
        // Unless a body is given, gs writes the word "raster" to the file named by its
        // -sOutputFile= argument, which passes for a figure.
        write_script(bin, "gs",
                     gs_body.empty() ? "for a; do case \"$a\" in -sOutputFile=*) echo raster > "
                                       "\"${a#-sOutputFile=}\";; esac; done\n"
                                     : gs_body);
        tools = {bin.file("gmt"), bin.file("gs")};
    }
};

// The unsafe destination must get a work folder with a safe path somewhere else, leaving itself
// empty; the safe one gets its work folder directly inside.
TEST(Session, WorkFolderOfASafeNameRemovedAtTheEnd) {
    ScratchDir d;
    fs::create_directory(d.file("maps"));
    fs::create_directory(d.file("run 2019 (Tibet's)"));
    Fakes fakes;
    std::string inside, elsewhere;
    {
        gmtplot::Session s(d.file("maps"), fakes.tools);
        inside = s.work();
        gmtplot::Session t(d.file("run 2019 (Tibet's)"), fakes.tools);
        elsewhere = t.work();
        EXPECT_EQ(fs::path(inside).parent_path(), d.file("maps"));
        EXPECT_TRUE(gmtplot::safe_path(elsewhere)) << elsewhere;
        EXPECT_TRUE(entries(d.file("run 2019 (Tibet's)")).empty());
        s.write("table.txt", "1 2\n");
        // Nested folders inside the work folder must be removed with it when the session ends.
        fs::create_directories(s.file("deep/er"));
        EXPECT_EQ(slurp(s.file("table.txt")), "1 2\n");
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_TRUE(entries(d.file("maps")).empty());
}

TEST(Session, StepsGetTheirEnvironmentAndFolderAndTheCallerKeepsItsOwn) {
    // If the caller already had GMT_SESSIONDIR set, the check that it stays unset afterwards would
    // prove nothing.
    ASSERT_EQ(std::getenv("GMT_SESSIONDIR"), nullptr) << "the test needs a clean environment";
    ScratchDir d;
    Fakes fakes;
    gmtplot::Session s(d.path(), fakes.tools);
    s.run({"basemap", "-R0/1/0/1"});
    // The false marks a step that is not a drawing step, so no look arguments are appended.
    s.run({"set", "X=1"}, false);
    // gmt-env is overwritten per call, so this is the environment of the last step, the
    // non-drawing one.
    const std::string env = slurp(fakes.bin.file("gmt-env"));
    for (const std::string& want :
         {"GMT_SESSIONDIR=" + s.work() + "\n", "GMT_TMPDIR=" + s.work() + "\n",
          "GMT_USERDIR=" + s.work() + "\n", std::string("GMT_END_SHOW=off\n")})
        EXPECT_NE(env.find(want), std::string::npos) << want << " in\n" << env;
    // The step ran inside the work folder.
    EXPECT_EQ(slurp(d.file("gmt-pwd")), s.work() + "\n");
    EXPECT_EQ(std::getenv("GMT_SESSIONDIR"), nullptr);
    EXPECT_EQ(std::getenv("GMT_END_SHOW"), nullptr);
    // The shared look follows the arguments of a drawing step only.
    const std::string args = slurp(fakes.bin.file("gmt-args"));
    EXPECT_NE(args.find("basemap -R0/1/0/1 --MAP_FRAME_TYPE=plain"), std::string::npos) << args;
    // The exact line shows "set" got no appended look arguments.
    EXPECT_NE(args.find("\nset X=1\n"), std::string::npos) << args;
}

TEST(Session, EveryFailureNamesTheFigureAndTheStep) {
    struct Case {
        const char* what;
        std::string gmt_extra, gs_body;
        std::vector<std::string> parts;
    } const cases[] = {
        {"a drawing step fails",
         "case \"$1\" in plot) echo 'plot [WARNING]: x' >&2; echo 'plot [ERROR]: bad -S' >&2; "
         "echo 'later' >&2; exit 71;; esac\n",
         "",
         {"GMT could not draw fig.png: \"gmt plot\" failed (exit status 71): plot [ERROR]: bad -S",
          "(plots need care)"}},
        {"a step killed by a signal",
         "case \"$1\" in plot) kill -9 $$;; esac\n",
         "",
         {"\"gmt plot\" failed (signal 9)"}},
        {"gmt end fails",
         "case \"$1\" in end) exit 3;; esac\n",
         "",
         {"\"gmt end\" failed (exit status 3)", "ghostscript"}},
        {"gmt end writes nothing",
         "case \"$1\" in end) exit 0;; esac\n",
         "",
         {"GMT did not write fig.png", "status 0"}},
        {"Ghostscript fails",
         "",
         "echo 'gs trouble' >&2; exit 4\n",
         {"Ghostscript could not write fig.png (exit status 4): gs trouble"}},
        {"Ghostscript writes nothing", "", "exit 0\n", {"Ghostscript did not write fig.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        Fakes fakes(c.gmt_extra, c.gs_body);
        gmtplot::Session s(d.path(), fakes.tools);
        // Hints are keyed by step name: the one for "plot" must appear, the one for "coast" never.
        s.hint("plot", "plots need care");
        s.hint("coast", "never shown here");
        // Gives the EPS written by the gmt script its name, fig.eps.
        s.write("fig.name", "");
        // Any of begin, run or end may throw; the message is checked whichever it is.
        const std::string m = failure([&] {
            s.begin("fig", gmtplot::Format::png, 100);
            s.run({"plot", "t.txt"});
            s.end();
        });
        // The first case expects only the ERROR line of stderr, not the warning or the later line,
        // followed by the hint in parentheses.
        for (const std::string& p : c.parts)
            EXPECT_NE(m.find(p), std::string::npos) << p << " in " << m;
        EXPECT_EQ(m.find("never shown"), std::string::npos) << m;
        // Each message must stay on one line.
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
}

TEST(Session, AProgramThatCannotRunIsNamed) {
    ScratchDir d;
    // Neither program exists, so the failure is reported as exit status 127 with a note that the
    // program could not be started.
    gmtplot::Session s(d.path(), gmtplot::Tools{d.file("no-gmt"), d.file("no-gs")});
    const std::string m = failure([&] { s.run({"basemap"}); });
    EXPECT_NE(m.find("\"gmt basemap\" failed (exit status 127)"), std::string::npos) << m;
    EXPECT_NE(m.find("could not be started"), std::string::npos) << m;
}

// The real GMT and Ghostscript: a small figure in each format, drawn for a
// folder whose name GMT could not take, moved into place whole.
TEST(Session, RealFiguresInEveryFormat) {
    const char* path = std::getenv("PATH");
    // Skips rather than fails when either program is missing from PATH.
    if (gmtplot::find_program("gmt", path ? path : "").empty() ||
        gmtplot::find_program("gs", path ? path : "").empty())
        GTEST_SKIP() << "GMT or Ghostscript is not installed: " << gmtplot::PACKAGES_HINT;
    ScratchDir d;
    // Spaces, parentheses and an apostrophe make this an unsafe name, so the work folder cannot
    // sit inside it.
    const std::string dest = d.file("run 2019 (Tibet's)");
    fs::create_directory(dest);
    // The work folder goes to the temporary folder, on another file system
    // when /dev/shm is one: the figures are then copied, not renamed.
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string keep = old_tmp ? old_tmp : "";
    // TMPDIR is process-wide; it is restored only after the session's scope closes.
    if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    std::vector<std::string> placed;
    {
        gmtplot::Session s(dest);
        // Standard output of a step: map coordinates of a point.
        s.write("point.txt", "5 2.5\n");
        double x = 0, y = 0;
        // Point (5, 2.5) in a 10 by 5 region drawn 8 cm by 4 cm maps to 5/10*8 = 4 and 2.5/5*4 =
        // 2.
        EXPECT_EQ(std::sscanf(s.output({"mapproject", "point.txt", "-R0/10/0/5", "-JX8c/4c",
                                        "--PROJ_LENGTH_UNIT=cm"})
                                  .c_str(),
                              "%lf %lf", &x, &y),
                  2);
        EXPECT_DOUBLE_EQ(x, 4.0);
        EXPECT_DOUBLE_EQ(y, 2.0);
        std::vector<std::string> made;
        for (gmtplot::Format f :
             {gmtplot::Format::png, gmtplot::Format::pdf, gmtplot::Format::ppm}) {
            s.begin(std::string("fig-") + gmtplot::extension(f), f, 60);
            // The title goes through text(), which doubles the @ characters.
            s.run({"basemap", "-R0/10/0/5", "-JX8c/4c", "-Bafg", "-B+t" + gmtplot::text("a@b's")});
            s.legend(gmtplot::legend_text("one line"), 6);
            made.push_back(s.end());
        }
        // Nothing reaches the destination before place().
        EXPECT_TRUE(entries(dest).empty());
        placed = s.place(made, dest);
    }
    if (old_tmp)
        ::setenv("TMPDIR", keep.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // place() returns the placed paths in the order given: png, pdf, ppm.
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0], dest + "/fig-png.png");
    // Each file must begin with the signature of its own format, so a file that is only partly
    // written or of the wrong kind fails.
    EXPECT_EQ(slurp(placed[0]).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(slurp(placed[1]).compare(0, 5, "%PDF-"), 0);
    EXPECT_EQ(slurp(placed[2]).compare(0, 2, "P6"), 0);
    std::vector<std::string> left = entries(dest);
    std::sort(left.begin(), left.end());
    // Only the three figures are left, no temporary files.
    EXPECT_EQ(left, (std::vector<std::string>{"fig-pdf.pdf", "fig-png.png", "fig-ppm.ppm"}));
}

TEST(Look, TextsAndPalette) {
    // Every @ is doubled: "a@b@@" gives "a@@b@@@@".
    EXPECT_EQ(gmtplot::text("a@b@@"), "a@@b@@@@");
    EXPECT_EQ(gmtplot::num(1.23456, 2), "1.23");
    // The palette wraps around, so index PALETTE_SIZE gives the same colour as 0.
    EXPECT_STREQ(gmtplot::look::palette(0), gmtplot::look::palette(gmtplot::look::PALETTE_SIZE));
    EXPECT_STRNE(gmtplot::look::palette(0), gmtplot::look::palette(1));
    EXPECT_EQ(gmtplot::legend_text("x"), std::string("L ") + gmtplot::look::FONT_ANNOT + " L x\n");
}

}  // namespace
