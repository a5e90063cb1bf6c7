// duosig end to end: the built program in a scratch directory, residual
// files written by the test, the two names on standard input. Pins standard
// output, the start of standard error and the exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "duosig_fixture.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

using Result = testsupport::RunResult;

class Duosig : public DuosigRun {
  protected:
    void SetUp() override {
        DuosigRun::SetUp();
        ASSERT_TRUE(fs::exists(program_)) << program_;
    }
};

struct RunCase {
    const char* label;
    std::string file1, file2;
    std::string expected;  // worked out by hand
};

// The residual pairs of the worked cases, and what duosig prints for them.
TEST_F(Duosig, WorkedCases) {
    const RunCase cases[] = {
        {"identical files: corr 1", "1.0 0.5\n2.0 -0.5\n3.0 1.5\n4.0 -1.5\n",
         "1.0 0.5\n2.0 -0.5\n3.0 1.5\n4.0 -1.5\n",
         // mean 0, S11 = 5, sig = sqrt(5/4), covar = 5/4
         " n1 = 4 n2 = 4\n 4 common points\n covar = 1.25\n"
         "sig1 =      1.11803\nsig2 =      1.11803\ncorr =   1.000\n"},
        {"negated residuals: corr -1", "1.0 0.5\n2.0 -0.5\n3.0 1.5\n4.0 -1.5\n",
         "1.0 -0.5\n2.0 0.5\n3.0 -1.5\n4.0 1.5\n",
         " n1 = 4 n2 = 4\n 4 common points\n covar = -1.25\n"
         "sig1 =      1.11803\nsig2 =      1.11803\ncorr =  -1.000\n"},
        {"7.5 matches 7.50; epochs equal at single precision match", "7.5 1.0\n2000.00001 3.0\n",
         "7.50 2.0\n2000.00002 4.0\n9 1.0\n",
         // s1 = 1, 3; s2 = 2, 4: deviations +-1, sig 1, covar 1
         " n1 = 2 n2 = 3\n 2 common points\n covar = 1\n"
         "sig1 =      1.00000\nsig2 =      1.00000\ncorr =   1.000\n"},
        {"epoch twice in the first file", "1 1\n1 3\n2 5\n", "2 4\n1 10\n",
         // s1 = 1, 3, 5 (mean 3); s2 = 10, 10, 4 (mean 8); S11 = 8, S22 = 24,
         // S12 = -12: sig1 = sqrt(8/3), sig2 = sqrt(8), covar -4,
         // corr = -4 / sqrt(64/3) = -0.866
         " n1 = 3 n2 = 2\n 3 common points\n covar = -4\n"
         "sig1 =      1.63299\nsig2 =      2.82843\ncorr =  -0.866\n"},
        {"last line with only an epoch is dropped", "1 1\n2 3\n3\n", "1 2\n2 4\n3 5\n",
         " n1 = 2 n2 = 3\n 2 common points\n covar = 1\n"
         "sig1 =      1.00000\nsig2 =      1.00000\ncorr =   1.000\n"},
        {"blank lines between pairs", "1 1\n\n2 3\n", "1 2\n   \n\n2 4\n\n",
         " n1 = 2 n2 = 2\n 2 common points\n covar = 1\n"
         "sig1 =      1.00000\nsig2 =      1.00000\ncorr =   1.000\n"},
        {"commas, trailing text, a pair split over two lines",
         "1,1 first pair\n2\n3 rest of the second pair\n", "1, 2, 99\n2 4 , extra\n",
         " n1 = 2 n2 = 2\n 2 common points\n covar = 1\n"
         "sig1 =      1.00000\nsig2 =      1.00000\ncorr =   1.000\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.label);
        write("a.res", c.file1);
        write("b.res", c.file2);
        const Result r = run("a.res\nb.res\n");
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Nothing paired: the report with NaN statistics as before, then a message
// naming both files' epoch ranges, and status 1, so that a script does not
// take the NaN for a result.
TEST_F(Duosig, NoCommonEpochIsReportedWithBothRanges) {
    const std::string nan_report =
        " 0 common points\n covar = NaN\nsig1 =          NaN\nsig2 =          NaN\n"
        "corr =     NaN\n";
    const std::string hint =
        " (epochs pair only when equal: write both files in one unit, decimal years or MJD)\n";
    struct Case {
        const char* label;
        std::string file1, file2;
        std::string counts, err;
    };
    const Case cases[] = {
        {"no epoch in common", "2 1\n1 2\n", "3 1\n5 2\n4 0\n", " n1 = 2 n2 = 3\n",
         "duosig: expected epochs in common, found none: first file \"a.res\" has 2 epochs from 1 "
         "to 2; second file \"b.res\" has 3 epochs from 3 to 5" +
             hint},
        {"MJD against decimal years", "55000.5 1.5\n", "2009.5 1\n2009.75 2\n", " n1 = 1 n2 = 2\n",
         "duosig: expected epochs in common, found none: first file \"a.res\" has 1 epoch, "
         "55000.5; second file \"b.res\" has 2 epochs from 2009.5 to 2009.75" +
             hint},
        {"empty files", "", "\n", " n1 = 0 n2 = 0\n",
         "duosig: expected epochs in common, found none: first file \"a.res\" has no epochs; "
         "second file \"b.res\" has no epochs" +
             hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write("a.res", c.file1);
        write("b.res", c.file2);
        const Result r = run("a.res\nb.res\n");
        EXPECT_EQ(r.out, c.counts + nan_report);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// Name lines: the first 35 characters, trailing blanks dropped.
TEST_F(Duosig, NameLines) {
    const std::string name35 = "residuals_of_station_ALG_2005_1.res";
    ASSERT_EQ(name35.size(), 35u);
    write(name35, "1 1\n2 3\n");
    write("b.res", "1 2\n2 4\n");
    const std::string expected =
        " n1 = 2 n2 = 2\n 2 common points\n covar = 1\n"
        "sig1 =      1.00000\nsig2 =      1.00000\ncorr =   1.000\n";
    struct NameCase {
        const char* label;
        std::string input;
    };
    const NameCase cases[] = {
        {"characters past 35 ignored", name35 + "_IGNORED\nb.res\n"},
        {"trailing blanks dropped", name35 + "\nb.res      \n"},
        {"last line without newline", name35 + "\nb.res"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Result r = run(c.input);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Beyond the historical capacity of 10000 pairs and 10000 common points.
TEST_F(Duosig, BeyondTenThousandPairs) {
    // 25000 pairs against 30000 written in reverse time order: residual +-1
    // alternating in the first file, twice that in the second (7 where the
    // first has no epoch). Means 0, sig1 = 1, sig2 = 2, covar = 2, corr = 1.
    std::string f1, f2;
    for (int i = 1; i <= 25000; ++i) f1 += std::to_string(i) + (i % 2 ? " 1\n" : " -1\n");
    for (int i = 30000; i >= 1; --i)
        f2 += std::to_string(i) + (i > 25000 ? " 7\n" : i % 2 ? " 2\n" : " -2\n");
    write("a.res", f1);
    write("b.res", f2);
    Result r = run("a.res\nb.res\n");
    EXPECT_EQ(r.out,
              " n1 = 25000 n2 = 30000\n 25000 common points\n covar = 2\n"
              "sig1 =      1.00000\nsig2 =      2.00000\ncorr =   1.000\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // One epoch 150 times in each file: 22500 common points. Residuals +-1
    // alternating in the first, 3 and 1 alternating in the second: means 0
    // and 2, sig1 = sig2 = 1, and the crossed deviations cancel: covar 0.
    f1.clear();
    f2.clear();
    for (int i = 0; i < 150; ++i) {
        f1 += i % 2 ? "5 -1\n" : "5 1\n";
        f2 += i % 2 ? "5 1\n" : "5 3\n";
    }
    write("a.res", f1);
    write("b.res", f2);
    r = run("a.res\nb.res\n");
    EXPECT_EQ(r.out,
              " n1 = 150 n2 = 150\n 22500 common points\n covar = 0\n"
              "sig1 =      1.00000\nsig2 =      1.00000\ncorr =   0.000\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

struct ErrorCase {
    const char* label;
    std::string input;                // standard input
    std::string err_prefix;           // start of standard error
    std::vector<std::string> quotes;  // also somewhere in standard error
};

TEST_F(Duosig, UnusableInput) {
    write("a.res", "1 1\n2 3\n");
    write("b.res", "1 2\n2 4\n");
    write("bad_epoch.res", "1 1\n\n12.3.4 2\n");
    write("bad_resid.res", "1 1\n2 x\n");
    fs::create_directory(dir_.file("subdir"));
    const ErrorCase cases[] = {
        {"standard input empty", "", "duosig: standard input:", {"first residual file"}},
        {"standard input ends after one name",
         "a.res\n",
         "duosig: standard input:",
         {"second residual file"}},
        {"first file missing",
         "nosuch.res\nb.res\n",
         "duosig: cannot open first residual file \"nosuch.res\": No such file or directory\n",
         {}},
        {"second file missing",
         "a.res\nnosuch.res\n",
         "duosig: cannot open second residual file \"nosuch.res\": No such file or directory\n",
         {}},
        {"blank name line", "\nb.res\n", "duosig: cannot open first residual file \"\": ", {}},
        {"a directory, not a file", "a.res\nsubdir\n", "duosig: ", {"subdir"}},
        {"epoch not a number", "bad_epoch.res\nb.res\n", "duosig: bad_epoch.res:3: ", {"12.3.4"}},
        {"residual not a number", "a.res\nbad_resid.res\n", "duosig: bad_resid.res:2: ", {"\"x\""}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Result r = run(c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.compare(0, c.err_prefix.size(), c.err_prefix), 0) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line expected: " << r.err;
        for (const std::string& q : c.quotes)
            EXPECT_NE(r.err.find(q), std::string::npos) << q << " not in: " << r.err;
    }
}

TEST_F(Duosig, WriteErrorIsNotSuccess) {
    write("a.res", "1 1\n2 3\n");
    write("b.res", "1 2\n2 4\n");
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Result r = run("a.res\nb.res\n", testsupport::Output::to_file("/dev/full"));
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.compare(0, 8, "duosig: "), 0) << r.err;
}

}  // namespace
