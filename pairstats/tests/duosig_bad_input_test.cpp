// duosig end to end on input it cannot use and on output it cannot write:
// one line on standard error, status 1, nothing on standard output. Odd
// forms of valid input (tabs, CRLF, a byte-order mark, commas, D exponents,
// blank lines, trailing text, no-break spaces) print exactly what the plain
// form prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "duosig_fixture.h"
#include "testsupport.h"

namespace {

using testsupport::each_line;
using testsupport::replace_all;

namespace fs = std::filesystem;

using Outcome = testsupport::RunResult;

// Adds nothing to DuosigRun; each test writes files into the scratch folder with write and runs
// duosig there with run.
class DuosigBadInput : public DuosigRun {};

// A and B hold four pairs each and share their first three epochs, so the plain run pairs three
// points; 2005.0096 and 2005.0123 match nothing.
const std::string A = "2005.0014  1.52\n2005.0041 -0.87\n2005.0068  2.10\n2005.0096  0.35\n";
const std::string B = "2005.0014  1.10\n2005.0041 -0.52\n2005.0068  1.75\n2005.0123 -1.02\n";

TEST_F(DuosigBadInput, RefusedRunsPrintOneLineAndNothingElse) {
    // One refused run: the files that replace A or B, the names on standard input, and a regular
    // expression for the whole of standard error, so dots and parentheses in the messages are
    // escaped.
    struct Case {
        const char* label;
        std::map<std::string, std::string> files;
        std::string input;    // standard input
        std::string pattern;  // the whole of standard error
        // An empty Output keeps standard output captured; shut() closes it and to_file() redirects
        // it, for the cases that fail when writing.
        testsupport::Output out = {};
    };
    // In the sum case, 3e38 + 3e38 exceeds single precision, so the first file's sum overflows. In
    // the squares case, each square of 1e20 is 1e40, so the second file's sums overflow although
    // both residuals are in range.
    const Case cases[] = {
        {"NaN residual",
         {{"b.res", "2005.0014 1.1\n2005.0041 NaN\n"}},
         "a.res\nb.res\n",
         R"(duosig: b\.res:2: expected a finite number \(residual\), found "NaN")"},
        {"infinite epoch",
         {{"a.res", "inf 1.1\n"}},
         "a.res\nb.res\n",
         R"(duosig: a\.res:1: expected a finite number \(epoch\), found "inf")"},
        {"a residual beyond single precision",
         {{"a.res", "1 3.5e38\n"}},
         "a.res\nb.res\n",
         R"(duosig: a\.res:1: expected a number \(residual\) within the range of single precision, found "3\.5e38")"},
        {"residuals whose sum overflows",
         {{"a.res", "1 3e38\n2 3e38\n"}, {"b.res", "1 1\n2 2\n"}},
         "a.res\nb.res\n",
         R"(duosig: expected residuals whose sums stay within single precision \(below 3\.4e38\), found sums of the first file's residuals that overflow over the 2 common points)"},
        {"residuals whose squares overflow",
         {{"a.res", "1 1\n2 2\n"}, {"b.res", "1 1e20\n2 -1e20\n"}},
         "a.res\nb.res\n",
         R"(duosig: expected residuals whose sums stay within single precision \(below 3\.4e38\), found sums of the second file's residuals that overflow over the 2 common points)"},
        {"binary garbage",
         {{"a.res", std::string("\x1b[2J\x00\x01\x02", 7)}},
         "a.res\nb.res\n",
         R"(duosig: a\.res:1: expected a number \(epoch\), found "\\x1b\[2J\\x00\\x01\\x02" \(an escape character \(U\+001B\) at column 1\))"},
        {"NUL in a file name",
         {},
         std::string("a\0.res\nb.res\n", 13),
         R"(duosig: standard input:1: expected a file name without control characters, found "a\\x00\.res" \(a NUL character \(U\+0000\) at column 2\))"},
        {"a folder for a file", {}, "sub\nb.res\n", R"(duosig: cannot read "sub": Is a directory)"},
        {"closed standard output",
         {},
         "a.res\nb.res\n",
         R"(duosig: cannot write to standard output: Bad file descriptor)",
         testsupport::Output::shut()},
        {"standard output on a full disk",
         {},
         "a.res\nb.res\n",
         R"(duosig: cannot write to standard output: No space left on device)",
         testsupport::Output::to_file("/dev/full")},
    };
    // Created once for the folder case, since the loop rewrites only files.
    fs::create_directory(dir_.file("sub"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The plain files are written again before each case, so that a bad file from an earlier
        // case does not carry over; the case's own files then overwrite them.
        write("a.res", A);
        write("b.res", B);
        for (const auto& [name, text] : c.files) write(name, text);
        const Outcome r = run(c.input, c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // regex_match must cover all of standard error, so the pattern and a single newline make
        // exactly one line.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.pattern + "\n"))) << r.err;
    }
}

TEST_F(DuosigBadInput, OddFormsPrintThePlainResult) {
    write("a.res", A);
    write("b.res", B);
    // The output of the plain form is the reference for every case, so a failure here stops the
    // test.
    const Outcome want = run("a.res\nb.res\n");
    ASSERT_EQ(want.status, 0) << want.err;
    struct Case {
        const char* label;
        // Turns one line of A or B into its odd form and appends its own line end; start goes
        // before each whole file and names is standard input.
        std::function<std::string(std::string)> line;
        std::string start = "";
        std::string names = "a.res\nb.res\n";
    };
    // For commas, double blanks are first made single, so "2005.0014  1.52" becomes
    // "2005.0014,1.52", not two commas in a row.
    const Case cases[] = {
        {"tabs", [](std::string l) { return replace_all(l, " ", "\t") + "\n"; }},
        {"CRLF line ends", [](std::string l) { return l + "\r\n"; }, "", "a.res\r\nb.res\r\n"},
        {"byte-order marks", [](std::string l) { return l + "\n"; }, "\xef\xbb\xbf",
         "\xef\xbb\xbf"
         "a.res\nb.res\n"},
        {"commas",
         [](std::string l) { return replace_all(replace_all(l, "  ", " "), " ", ",") + "\n"; }},
        {"D exponents", [](std::string l) { return l + "D0\n"; }},
        {"blank lines", [](std::string l) { return "\n \n" + l + "\n"; }},
        {"trailing text", [](std::string l) { return l + " mm, daily solution\n"; }},
        {"no-break spaces", [](std::string l) { return replace_all(l, " ", "\xc2\xa0") + "\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write("a.res", c.start + each_line(A, c.line));
        write("b.res", c.start + each_line(B, c.line));
        const Outcome r = run(c.names);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want.out);
        EXPECT_EQ(r.err, "");
    }
}

// A single common point has standard deviations of zero: the correlation
// is 0/0 and printed as NaN, not refused.
TEST_F(DuosigBadInput, OneCommonPointGivesANaNCorrelation) {
    // Epoch 1 is the only common point, so both deviations are 0, covar is 0 and corr is 0/0;
    // check_statistics lets the NaN through and the run succeeds.
    write("a.res", "1 5\n");
    write("b.res", "1 7\n");
    const Outcome r = run("a.res\nb.res\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " n1 = 1 n2 = 1\n 1 common points\n covar = 0\n"
              "sig1 =      0.00000\nsig2 =      0.00000\ncorr =     NaN\n");
}

}  // namespace
