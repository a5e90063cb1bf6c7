// kelvor end to end on input it cannot use and on runs that cannot write:
// one line on standard error, status 1, and the earlier run's five result
// files byte for byte as they were. Odd forms of valid input (tabs, CRLF,
// a byte-order mark, commas, D exponents, blank lines, trailing text,
// no-break spaces) give exactly the results of the plain form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_kelvor.h"
#include "test_fit_support.h"

using testsupport::ScratchDir;

namespace {

using testsupport::each_line;
using testsupport::replace_all;

namespace fs = std::filesystem;

// The five files a successful run writes. The refusal test takes a copy of each after a good run
// and requires it unchanged after the refused one. The odd-form tests compare each with the plain
// run's copy.
const char* const RESULTS[] = {"rescalc.out", "addcalc.out", "velcalc.out", "enupole.out",
                               "xyzpole.out"};

// Two plates of three fixed sites and one site that is only predicted.
const std::string DRV0 = "0 0\nvel.dat\npole.dat\nfix.dat\n";
// The fields of a record, as the expected messages below name them, are longitude, latitude, east
// and north velocity, east and north sigma, east-north correlation and site name. AAAA to CCCC lie
// between longitudes 10 and 30, and DDDD to FFFF between -110 and -90, so each plate's three fixed
// sites are spread far wider than the 1 km minimum.
const std::string VEL =
    "  10.0   45.0   20.0   15.0  0.5  0.6   0.1  AAAA\n"
    "  20.0   50.0   21.0   14.0  0.4  0.5  -0.2  BBBB\n"
    "  30.0   40.0   19.0   16.0  0.6  0.4   0.0  CCCC\n"
    "-100.0   40.0  -15.0   -2.0  0.5  0.5   0.0  DDDD\n"
    " -90.0   35.0  -14.0   -1.0  0.5  0.5   0.1  EEEE\n"
    "-110.0   45.0  -16.0   -3.0  0.5  0.5   0.0  FFFF\n"
    " 150.0  -30.0    5.0   60.0  0.3  0.3   0.5  FREE\n";
// FREE has no entry, so it is read and predicted but never fixed. One case below replaces this
// list so that NEAR takes the place of EEEE and FFFF on plate NA.
const std::string FIX = "AAAA EU\nBBBB EU\nCCCC EU\nDDDD NA\nEEEE NA\nFFFF NA\n";

// VEL with line `n` (from 1) replaced.
std::string vel_with(int n, const std::string& line) {
    std::string out;
    int k = 0;
    std::size_t pos = 0;
    while (pos < VEL.size()) {
        const std::size_t end = VEL.find('\n', pos);
        ++k;
        // The replacement is passed without its newline. For example, vel_with(7, "150 -95 ...")
        // yields the six fixed records unchanged followed by the new FREE line.
        out += (k == n ? line : VEL.substr(pos, end - pos)) + "\n";
        pos = end + 1;
    }
    return out;
}

using Outcome = testsupport::RunResult;

// Runs kelvor in `dir`: `file_size_limit` caps the size of the files it
// writes (bytes, 0 for none), `out` is where standard output goes.
Outcome run(const ScratchDir& dir, long file_size_limit = 0, const testsupport::Output& out = {}) {
    // Only the size limit and the standard-output target are set here. kelvor_test::run_kelvor
    // then sets the folder, overriding any folder in the options.
    testsupport::RunOptions options;
    options.file_size_limit = file_size_limit;
    options.out = out;
    return kelvor_test::run_kelvor(dir.path(), options);
}

// Describes one refused run. `files` are written over the good inputs after a successful run, and
// `setup` may then alter the folder. `pattern` is a regular expression that must match all of
// standard error, which is why the dots, brackets and parentheses of each message are escaped.
struct BadCase {
    const char* label;
    std::map<std::string, std::string> files;                // written over the plain inputs
    std::string pattern;                                     // the whole of standard error
    std::function<void(const ScratchDir&)> setup = nullptr;  // after the files
    long file_size_limit = 0;                                // bytes
    // Left at its default, standard output is captured as in any run. shut() and to_file() replace
    // that target for the two standard-output cases.
    testsupport::Output out = {};
};

TEST(CliBadInput, RefusedRunsKeepTheEarlierResults) {
    // The literal is split after \x7f because a hex escape takes every hex digit that follows it,
    // and E is one. The length 19 is given so that the embedded zero bytes stay in the string;
    // built from a plain char pointer, the string would stop at the first of them.
    const std::string garbage(
        "\x7f"
        "ELF\x02\x01\x01\x00\x00\x1b[31m\xef\xbb\xbf\xff\xfe",
        19);
    // The cases are grouped by kind: values outside their domain, bytes a terminal would not show,
    // and results that cannot be written. NEAR sits 0.0001 degree of latitude from DDDD, about 11
    // m at 111 km per degree. The 100 kB value shows that only the first 40 characters of a long
    // field are quoted. The file-size case accepts either standard output or rescalc.out as the
    // write that fails.
    const BadCase cases[] = {
        // Values outside their domain.
        {"latitude and longitude swapped",
         {{"vel.dat", vel_with(2, "50.0 170.0 21 14 0.4 0.5 0 BBBB")}},
         R"(kelvor: vel\.dat:2: expected a latitude from -90 to 90 \(degrees\), found "170\.0")"},
        {"latitude -95 of a predicted-only site",
         {{"vel.dat", vel_with(7, "150 -95 5 60 0.3 0.3 0.5 FREE")}},
         R"(kelvor: vel\.dat:7: expected a latitude from -90 to 90 \(degrees\), found "-95")"},
        {"nan velocity of a fixed site",
         {{"vel.dat", vel_with(1, "10 45 nan 15 0.5 0.6 0.1 AAAA")}},
         R"(kelvor: vel\.dat:1: expected a finite number \(east velocity\), found "nan")"},
        {"infinite velocity of a fixed site",
         {{"vel.dat", vel_with(1, "10 45 20 -inf 0.5 0.6 0.1 AAAA")}},
         R"(kelvor: vel\.dat:1: expected a finite number \(north velocity\), found "-inf")"},
        {"velocity of 1e308",
         {{"vel.dat", vel_with(3, "30 40 1e308 16 0.6 0.4 0 CCCC")}},
         R"(kelvor: vel\.dat:3: expected an east velocity from -1e6 to 1e6 \(mm/yr\), found "1e308")"},
        {"nan longitude of a predicted-only site",
         {{"vel.dat", vel_with(7, "NaN -30 5 60 0.3 0.3 0.5 FREE")}},
         R"(kelvor: vel\.dat:7: expected a finite number \(longitude\), found "NaN")"},
        {"negative sigma",
         {{"vel.dat", vel_with(7, "150 -30 5 60 -0.3 0.3 0.5 FREE")}},
         R"(kelvor: vel\.dat:7: expected an east sigma from 0 to 1e6 \(mm/yr\), found "-0\.3")"},
        {"correlation 1.5 of a predicted-only site",
         {{"vel.dat", vel_with(7, "150 -30 5 60 0.3 0.3 1.5 FREE")}},
         R"(kelvor: vel\.dat:7: expected an east-north correlation from -1 to 1, found "1\.5")"},
        {"correlation 1 of a fixed site",
         {{"vel.dat", vel_with(5, "-90 35 -14 -1 0.5 0.5 1 EEEE")}},
         R"(kelvor: vel\.dat:5: expected an east-north correlation strictly between -1 and 1 for fixed site "EEEE", found "1")"},
        {"sigma of 1e-160 of a fixed site",
         {{"vel.dat", vel_with(4, "-100 40 -15 -2 1e-160 1e-160 0 DDDD")}},
         R"(kelvor: vel\.dat:4: expected an east sigma from 1e-6 to 1e6 \(mm/yr\) for fixed site "DDDD", found "1e-160")"},
        {"the only two fixed sites of a plate 11 m apart",
         {{"fix.dat", "AAAA EU\nBBBB EU\nCCCC EU\nDDDD NA\nNEAR NA\n"},
          {"vel.dat", VEL + "-100.0 40.0001 -15.1 -2.1 0.5 0.5 0 NEAR\n"}},
         R"(kelvor: plate "NA": expected at least two fixed sites at least 1 km apart \(a site's antipode counting as its position\), found 2 fixed sites spread over 11 m)"},
        {"mode 2: nan rate",
         {{"kelvor.drv", "2 0\nvel.dat\npole.dat\nfix.dat\n"}, {"pole.dat", "50 -100 nan\n"}},
         R"(kelvor: pole\.dat:1: expected a finite number \(rotation rate\), found "nan")"},
        {"mode 2: latitude 200",
         {{"kelvor.drv", "2 0\nvel.dat\npole.dat\nfix.dat\n"}, {"pole.dat", "200 -100 0.25\n"}},
         R"(kelvor: pole\.dat:1: expected a pole latitude from -90 to 90 \(degrees\), found "200")"},
        {"mode 2: a rate whose velocities overflow",
         {{"kelvor.drv", "2 0\nvel.dat\npole.dat\nfix.dat\n"}, {"pole.dat", "50 -100 1e308\n"}},
         R"(kelvor: expected a finite predicted east velocity for site "AAAA" with the rotation of plate "RF", found -?Inf)"},
        {"mode 1: infinite rotation",
         {{"kelvor.drv", "1 0\nvel.dat\npole.dat\nfix.dat\n"},
          {"pole.dat", "1 inf 3\n1 0 0 1 0 1\n"}},
         R"(kelvor: pole\.dat:1: expected a finite number \(rotation y\), found "inf")"},
        {"mode 1: negative variance",
         {{"kelvor.drv", "1 0\nvel.dat\npole.dat\nfix.dat\n"},
          {"pole.dat", "1 2 3\n1 0 0 -1 0 1\n"}},
         R"(kelvor: pole\.dat:2: expected a variance \(covariance yy\) of 0 or more, found "-1")"},
        {"mode 1: covariance not positive semi-definite",
         {{"kelvor.drv", "1 0\nvel.dat\npole.dat\nfix.dat\n"},
          {"pole.dat", "1 2 3\n1 2 0 1 0 1\n"}},
         R"(kelvor: pole\.dat:2: expected a rotation covariance \(xx xy xz yy yz zz\) that is positive semi-definite, to 1\.5e-6 \(1e-9 rad/yr\)\^2, found the eigenvalues -1, 1 and 3)"},
        // Bytes that a terminal would not show.
        {"NUL inside a site name",
         {{"vel.dat", vel_with(7, std::string("150 -30 5 60 0.3 0.3 0.5 'FR\0E'", 31))}},
         R"(kelvor: vel\.dat:7: expected a text \(site name\) without control characters, found the quoted text "FR\\x00E" \(a NUL character \(U\+0000\) at column 29\))"},
        {"binary garbage for a velocity file",
         {{"vel.dat", garbage}},
         R"(kelvor: vel\.dat:1: expected a number \(longitude\), found "\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x1b\[31m\\xef"\.\.\. \(a delete character \(U\+007F\) at column 1\))"},
        {"a 100 kB value",
         {{"vel.dat", std::string(100000, '7') + "x 45 1 1 1 1 0 LONG\n"}},
         R"(kelvor: vel\.dat:1: expected a number \(longitude\), found "7{40}"\.\.\.)"},
        {"zero-width space glued to a value",
         {{"vel.dat", vel_with(7, "150 -30 5 60 0.3 0.3 0.5\xe2\x80\x8b FREE")}},
         R"(kelvor: vel\.dat:7: expected a number \(east-north correlation\), found "0\.5\\xe2\\x80\\x8b" \(a zero-width space \(U\+200B\) at column 25\))"},
        // Results that cannot be written.
        {"a result name that is a folder",
         {},
         R"(kelvor: cannot create "xyzpole\.out": Is a directory)",
         [](const ScratchDir& d) {
             // The earlier run left xyzpole.out as a regular file. A folder of that name makes its
             // creation fail, and the comparison loop skips it because it is no longer a regular
             // file.
             fs::remove(d.file("xyzpole.out"));
             fs::create_directory(d.file("xyzpole.out"));
         }},
        {"a result file on a full disk",
         {},
         R"(kelvor: cannot write "velcalc\.out": No space left on device)",
         [](const ScratchDir& d) {
             // Every write to /dev/full fails with no space left on device, so velcalc.out cannot
             // be written through this link.
             fs::remove(d.file("velcalc.out"));
             fs::create_symlink("/dev/full", d.file("velcalc.out"));
         }},
        {"a file-size limit",
         {},
         R"(kelvor: cannot write (to standard output|"rescalc\.out"): File too large)",
         nullptr,
         512},
        {"closed standard output",
         {},
         R"(kelvor: cannot write to standard output: Bad file descriptor)",
         nullptr,
         0,
         testsupport::Output::shut()},
        {"standard output on a full disk",
         {},
         R"(kelvor: cannot write to standard output: No space left on device)",
         nullptr,
         0,
         testsupport::Output::to_file("/dev/full")},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scratch folder for each case, so one case's changes never reach the next.
        ScratchDir dir;
        dir.write("kelvor.drv", DRV0);
        dir.write("vel.dat", VEL);
        dir.write("fix.dat", FIX);
        // The good run comes first because it creates the five result files whose contents the
        // refused run must leave alone.
        ASSERT_EQ(run(dir).status, 0) << "the earlier run";
        std::map<std::string, std::string> earlier;
        for (const char* f : RESULTS) earlier[f] = dir.read(f);
        // Each named file is replaced whole; every other input keeps its plain text.
        for (const auto& [name, text] : c.files) dir.write(name, text);
        if (c.setup) c.setup(dir);

        const Outcome r = run(dir, c.file_size_limit, c.out);
        EXPECT_EQ(r.status, 1);
        // regex_match needs all of err to match, and the added newline makes the message exactly
        // one line with nothing before or after it.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.pattern + "\n"))) << r.err;
        for (const char* f : RESULTS) {
            // symlink_status does not follow links, so the folder and the /dev/full link of the
            // write cases are skipped rather than read.
            if (!fs::is_regular_file(fs::symlink_status(dir.file(f)))) continue;
            EXPECT_EQ(dir.read(f), earlier[f]) << f << " changed";
        }
        // Nothing is left behind: no temporary result file.
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

// Odd forms of the plain inputs, each applied to every input file.
TEST(CliBadInput, OddFormsGiveThePlainResults) {
    // `line` receives one line of an input without its newline and returns the whole replacement,
    // line end included. `start` is put once at the head of each file.
    struct OddCase {
        const char* label;
        std::function<std::string(std::string)> line;  // one line, without its newline
        const char* start = "";                        // put before each file
    };
    const OddCase cases[] = {
        {"tabs", [](std::string l) { return replace_all(l, " ", "\t") + "\n"; }},
        {"CRLF line ends", [](std::string l) { return l + "\r\n"; }},
        {"byte-order mark", [](std::string l) { return l + "\n"; }, "\xef\xbb\xbf"},
        {"commas",
         [](std::string l) {
             // Two passes shrink every run of up to four spaces to one; three spaces become two,
             // then one. Leading spaces are dropped and each remaining space becomes a comma, so "
             // 10.0   45.0" turns into "10.0,45.0".
             std::string s = replace_all(l, "  ", " ");
             s = replace_all(s, "  ", " ");
             while (!s.empty() && s[0] == ' ') s.erase(0, 1);
             return replace_all(s, " ", ",") + "\n";
         }},
        {"D exponents", [](std::string l) { return replace_all(l, ".0 ", ".0D0 ") + "\n"; }},
        {"blank lines", [](std::string l) { return "\n   \n" + l + "\n"; }},
        {"no-break spaces", [](std::string l) { return replace_all(l, " ", "\xc2\xa0") + "\n"; }},
    };
    ScratchDir plain;
    plain.write("kelvor.drv", DRV0);
    plain.write("vel.dat", VEL);
    plain.write("fix.dat", FIX);
    // This run of the plain inputs is the reference for every odd form: both its standard output
    // and its result files.
    const Outcome want = run(plain);
    ASSERT_EQ(want.status, 0) << want.err;
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        dir.write("kelvor.drv", DRV0);  // file-name lines keep their own form
        dir.write("vel.dat", c.start + each_line(VEL, c.line));
        dir.write("fix.dat", c.start + each_line(FIX, c.line));
        const Outcome r = run(dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard output must equal the plain run's byte for byte, so an odd form may not change
        // even the counts or the report.
        EXPECT_EQ(r.out, want.out);
        for (const char* f : RESULTS) EXPECT_EQ(dir.read(f), plain.read(f)) << f;
    }
    // Trailing text after the last value of a record, and a driver with a
    // byte-order mark and CRLF line ends.
    ScratchDir dir;
    // The driver gets a byte-order mark, CRLF line ends and the word "estimate" after the two mode
    // numbers. Its file-name lines carry no trailing text.
    dir.write("kelvor.drv",
              "\xef\xbb\xbf"
              "0 0 estimate\r\nvel.dat\r\npole.dat\r\nfix.dat\r\n");
    // The text after each record's name and after each entry's plate code must be ignored, leaving
    // the same sites and plates.
    dir.write("vel.dat",
              each_line(VEL, [](std::string l) { return l + " from the 2024 solution\n"; }));
    dir.write("fix.dat", each_line(FIX, [](std::string l) { return l + " plate of the site\n"; }));
    const Outcome r = run(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want.out);
    for (const char* f : RESULTS) EXPECT_EQ(dir.read(f), plain.read(f)) << f;
}

// A result file that is a symbolic link keeps working: the link stays and
// its target receives the new results.
TEST(CliBadInput, ResultFileBehindASymbolicLink) {
    ScratchDir dir;
    dir.write("kelvor.drv", DRV0);
    dir.write("vel.dat", VEL);
    dir.write("fix.dat", FIX);
    // The first run creates velcalc.out as a regular file. Its contents are what the later run
    // must write again, this time through the link.
    ASSERT_EQ(run(dir).status, 0);
    const std::string want = dir.read("velcalc.out");
    fs::create_directory(dir.file("keep"));
    dir.write("keep/velcalc.txt", "earlier\n");
    fs::remove(dir.file("velcalc.out"));
    // A relative link target is resolved from the folder that holds the link, so this link points
    // at keep/velcalc.txt inside the scratch folder.
    fs::create_symlink("keep/velcalc.txt", dir.file("velcalc.out"));
    ASSERT_EQ(run(dir).status, 0);
    // The link itself must survive the run, and its target must hold the new results in place of
    // "earlier".
    EXPECT_TRUE(fs::is_symlink(dir.file("velcalc.out")));
    EXPECT_EQ(dir.read("keep/velcalc.txt"), want);
}

}  // namespace
