// End-to-end runs of the built yrday program: exact standard output, the
// start of standard error and the exit status, for every mode, the usage
// text, and arguments the program refuses.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

using Result = testsupport::RunResult;

// Builds the trace label from the program name and each argument in single quotes, so empty and
// blank arguments stay visible: {"2008", ""} gives "yrday '2008' ''".
std::string shown(const std::vector<std::string>& args) {
    std::string s = "yrday";
    for (const std::string& a : args) s += " '" + a + "'";
    return s;
}

// The exact text yrday prints for argument counts other than 1, 2, 3 and 5. Each line starts and
// ends with a blank, and check compares standard output byte for byte, so any change to the
// program's usage text must be copied here.
const char USAGE[] =
    " Usage : year month day tp_window pv_window \n"
    " Usage : year month day \n"
    " Usage : year yrday \n"
    " Usage : yymmmdd \n"
    " Give 'em a try \n";

// Each test runs the built program found through TOOLBOX_BIN_DIR. A fatal assertion in SetUp keeps
// the test body from running, so no case runs against a missing program.
class Yrday : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("TOOLBOX_BIN_DIR"), nullptr) << "TOOLBOX_BIN_DIR is not set";
        program_ = testsupport::program_path("yrday");
        // access with X_OK tests execute permission, and errno from that call gives the reason
        // printed with the path.
        ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_ << ": " << std::strerror(errno);
    }

    // Runs yrday with the arguments; standard output goes to `out_path`
    // when given (e.g. /dev/full), else it is captured.
    Result run(const std::vector<std::string>& args, const char* out_path = nullptr) {
        testsupport::RunOptions options;
        // With out_path set, standard output goes to that file instead of being captured;
        // WriteErrorIsReported relies on this to make writes fail.
        if (out_path != nullptr) options.out = testsupport::Output::to_file(out_path);
        return testsupport::run_program(program_, args, options);
    }

    // One run and what it must give. Standard output and status are compared whole; standard error
    // is compared only by its start.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string out;
        // Must never be null: check reads its first character to choose between the two checks.
        const char* err_prefix;  // "" when standard error must stay empty
        int status;
    };

    // Runs the program once per case. Standard error must be empty, or begin with err_prefix and
    // hold exactly one newline, as its last byte.
    void check(const Case& c) {
        SCOPED_TRACE(std::string(c.label) + ": " + shown(c.args));
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.err_prefix[0] == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.compare(0, std::strlen(c.err_prefix), c.err_prefix), 0) << r.err;
            // One message, one line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
    }

    std::string program_;
};

// Argument counts 0, 4, 6 and 7 all give the usage text on standard output, nothing on standard
// error and status 1. The letters in the seven-argument case show that the count alone decides,
// before any argument is read.
TEST_F(Yrday, UsageForOtherArgumentCounts) {
    const Case cases[] = {
        {"no arguments", {}, USAGE, "", 1},
        {"four arguments", {"2008", "1", "5", "3"}, USAGE, "", 1},
        {"six arguments", {"2008", "1", "5", "3", "10", "1"}, USAGE, "", 1},
        {"seven arguments", {"a", "b", "c", "d", "e", "f", "g"}, USAGE, "", 1},
    };
    for (const Case& c : cases) check(c);
}

// The year is printed with %2d as written, so "08" shows as " 8". The day is not range-checked, so
// 99 passes. Refused forms expect only a message start; the "year beyond int" case checks a
// shorter prefix.
TEST_F(Yrday, CompactDate) {
    const Case cases[] = {
        {"worked example", {"08jan05"}, " 8 01 05\n", "", 0},
        {"leap day", {"08feb29"}, " 8 02 29\n", "", 0},
        {"four-digit year as written", {"2008dec31"}, "2008 12 31\n", "", 0},
        {"straddling letters give the month where the match starts",
         {"08anf05"},
         " 8 01 05\n",
         "",
         0},
        {"letters across feb and mar", {"08ebm05"}, " 8 02 05\n", "", 0},
        {"no range test on the day", {"08jan99"}, " 8 01 99\n", "", 0},
        // 2026-12-17: arguments not of this form once printed whatever the
        // scan left behind; they are now refused.
        {"upper-case month",
         {"08JAN05"},
         "",
         "yrday: argument 1: expected a compact date yymmmdd",
         1},
        {"unknown letters",
         {"08xyz05"},
         "",
         "yrday: argument 1: expected a compact date yymmmdd",
         1},
        {"no day", {"08jan"}, "", "yrday: argument 1: expected a compact date yymmmdd", 1},
        {"no year", {"jan05"}, "", "yrday: argument 1: expected a compact date yymmmdd", 1},
        {"empty argument", {""}, "", "yrday: argument 1: expected a compact date yymmmdd", 1},
        {"year beyond int",
         {"99999999999jan05"},
         "",
         "yrday: argument 1: expected a compact date",
         1},
    };
    for (const Case& c : cases) check(c);
}

// The refusal must show both the expected form (08jan05) and the argument itself in double quotes.
TEST_F(Yrday, CompactDateMessageNamesArgumentAndForm) {
    const Result r = run({"08JAN05"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("08jan05"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"08JAN05\""), std::string::npos) << r.err;
}

// Every expected output ends with a newline followed by one blank, matching the program's format.
// The year is printed in 64 bits, so year 2147483647 plus 366 days reads 2147483648.
TEST_F(Yrday, DayOfYear) {
    // Large counts: dates from expected_values.py (era-based civil day
    // count, checked there against Python's datetime).
    const Case cases[] = {
        {"worked example: leap day", {"2008", "60"}, " 2008 02 29\n ", "", 0},
        {"day 0 is the last day of the year before", {"2008", "0"}, " 2007 12 31\n ", "", 0},
        {"past the end of a leap year", {"2008", "367"}, " 2009 01 01\n ", "", 0},
        {"day 0 of a common year", {"2007", "0"}, " 2006 12 31\n ", "", 0},
        {"last day of a leap year", {"2008", "366"}, " 2008 12 31\n ", "", 0},
        {"leading blanks and sign", {"  +2008", " 60"}, " 2008 02 29\n ", "", 0},
        {"digits up to the first other character", {"2008xyz", "60days"}, " 2008 02 29\n ", "", 0},
        {"text reads as 0", {"abc", "5"}, " 0 01 05\n ", "", 0},
        // 2026-12-17: counts of more than a year beyond either end once came
        // back outside the year and read past the month table.
        {"two years on", {"2007", "732"}, " 2009 01 01\n ", "", 0},
        {"a million days on", {"2008", "1000000"}, " 4745 11 27\n ", "", 0},
        {"a million days back", {"2008", "-1000000"}, " -730 02 02\n ", "", 0},
        {"INT_MAX days", {"2008", "2147483647"}, " 5881618 07 10\n ", "", 0},
        {"INT_MIN days", {"2008", "-2147483648"}, " -5877603 06 21\n ", "", 0},
        {"year past INT_MAX", {"2147483647", "366"}, " 2147483648 01 01\n ", "", 0},
        {"year before INT_MIN", {"-2147483648", "0"}, " -2147483649 12 31\n ", "", 0},
        {"count beyond int",
         {"2008", "2147483648"},
         "",
         "yrday: argument 2: expected an integer from -2147483648 to 2147483647, found "
         "\"2147483648\"",
         1},
        {"year beyond int", {"-99999999999", "1"}, "", "yrday: argument 1: expected an integer", 1},
    };
    for (const Case& c : cases) check(c);
}

// Traced for 2008-01-05: 10226 days after time zero is week 1460, day 6. The seconds are 10226 *
// 86400 - 630763200 = 883526400 - 630763200 = 252763200. Before time zero the week truncates
// toward zero, so 1979-12-31 shows week 0, day -6.
TEST_F(Yrday, CalendarDate) {
    // GPS week and seconds of the ordinary dates are hand-checkable:
    // 2008-01-05 is day 10226 after 1980-01-06 = 7 * 1460 + 6, and J2000.0
    // lies 630763200 s after 1980-01-06 00:00. The rest come from
    // expected_values.py.
    const Case cases[] = {
        {"worked example", {"2008", "1", "5"}, " 08jan05  005 1460 6     252763200.00\n", "", 0},
        {"J2000 day", {"2000", "1", "1"}, " 00jan01  001 1042 6        -43200.00\n", "", 0},
        {"century base 1900",
         {"1999", "12", "31"},
         " 99dec31  365 1042 5       -129600.00\n",
         "",
         0},
        {"two-digit day of year",
         {"2008", "2", "29"},
         " 08feb29  060 1468 5     257515200.00\n",
         "",
         0},
        {"GPS time zero", {"1980", "1", "6"}, " 80jan06  006 0 0    -630763200.00\n", "", 0},
        {"day beyond the month is carried",
         {"2008", "1", "40"},
         " 08feb09  040 1465 6     255787200.00\n",
         "",
         0},
        // 2026-12-17: from 2048-01-25 the seconds overflowed 32 bits.
        {"after 2048-01-25", {"2050", "6", "15"}, " 50jun15  166 3675 3    1592136000.00\n", "", 0},
        {"2048-01-25 itself",
         {"2048", "1", "25"},
         " 48jan25  025 3550 6    1516795200.00\n",
         "",
         0},
        {"exact day count after 2099",
         {"2100", "3", "1"},
         " 100mar01  060 6269 1    3160814400.00\n",
         "",
         0},
        {"before GPS time zero",
         {"1979", "12", "31"},
         " 79dec31  365 0 -6    -631281600.00\n",
         "",
         0},
        {"month given as text reads as 0: counts no month",
         {"2008", "x", "5"},
         " 08jan05  005 1460 6     252763200.00\n",
         "",
         0},
        {"huge day",
         {"2008", "12", "2147483647"},
         " 5879619jun10  2147483982 306784886 1  185542868376000.00\n",
         "",
         0},
        {"largest year",
         {"2147483647", "12", "31"},
         " 2147481647dec31  365 112050224731 2  67767975286718400.00\n",
         "",
         0},
        {"smallest year and day",
         {"-2147483648", "1", "-2147483648"},
         " -2153365159jun21  00-2147483648 -112357214734 -1  -67953644101972800.00\n",
         "",
         0},
        // 2026-12-17: months outside 1..12 once read past the month table.
        {"month 13",
         {"2008", "13", "5"},
         "",
         "yrday: argument 2: expected a month from 1 to 12 (or 0, which counts no month), found "
         "\"13\"",
         1},
        {"negative month",
         {"2008", "-1", "5"},
         "",
         "yrday: argument 2: expected a month from 1 to 12",
         1},
        {"day beyond int",
         {"2008", "1", "3000000000"},
         "",
         "yrday: argument 3: expected an integer",
         1},
    };
    for (const Case& c : cases) check(c);
}

// Each mode-5 line holds four dates in the order -tp_window, +tp_window, -pv_window, +pv_window,
// so a negative window swaps each pair. For 2008-01-05 with windows 3 and 10: 02-JAN, 08-JAN,
// 26-DEC-2007, 15-JAN. A window of 0 prints the compact form instead.
TEST_F(Yrday, DateWindows) {
    const Case cases[] = {
        {"worked example",
         {"2008", "1", "5", "3", "10"},
         " 02-JAN-2008  08-JAN-2008  26-DEC-2007  15-JAN-2008  \n",
         "",
         0},
        {"window 0 prints the compact form",
         {"2008", "1", "5", "0", "10"},
         " 08jan05  08jan05  26-DEC-2007  15-JAN-2008  \n",
         "",
         0},
        {"both windows 0",
         {"1999", "12", "31", "0", "0"},
         " 99dec31  99dec31  99dec31  99dec31  \n",
         "",
         0},
        {"negative window swaps the order",
         {"2008", "3", "1", "-1", "1"},
         " 02-MAR-2008  29-FEB-2008  29-FEB-2008  02-MAR-2008  \n",
         "",
         0},
        // 2026-12-17: windows of more than a year once read past the month
        // table. Dates from expected_values.py.
        {"windows of years",
         {"2008", "1", "5", "1000", "100000"},
         " 10-APR-2005  01-OCT-2010  22-MAR-1734  20-OCT-2281  \n",
         "",
         0},
        {"extreme windows",
         {"2008", "1", "5", "-2147483648", "2147483647"},
         " 16-JUL-5881618  26-JUN--5877603  27-JUN--5877603  15-JUL-5881618  \n",
         "",
         0},
        {"month 0 counts no month",
         {"2008", "0", "5", "3", "10"},
         " 02-JAN-2008  08-JAN-2008  26-DEC-2007  15-JAN-2008  \n",
         "",
         0},
        {"month 13",
         {"2008", "13", "5", "3", "10"},
         "",
         "yrday: argument 2: expected a month from 1 to 12",
         1},
        {"window beyond int",
         {"2008", "1", "5", "3", "-2147483649"},
         "",
         "yrday: argument 5: expected an integer",
         1},
    };
    for (const Case& c : cases) check(c);
}

// Arguments the program refuses: one printable line of bounded length,
// whatever the argument holds, and nothing on standard output. Months:
// 1 to 12, and 0 (which text reads as) counting no month; below 0 and
// above 12 stop the program.
TEST_F(Yrday, RefusedArgumentsGiveOnePrintableLine) {
    // Unlike Case, the pattern must match all of standard error, not just its start.
    struct Refusal {
        const char* label;
        std::vector<std::string> args;
        std::string pattern;  // the whole of standard error
    };
    // Long arguments are expected cut to 40 characters followed by "...". Control and non-ASCII
    // bytes are expected as \x escapes, with the escape character also named, so a refused
    // argument cannot put raw bytes on the terminal.
    const Refusal cases[] = {
        {"a 100 kB argument",
         {std::string(100000, '9') + "jan05"},
         R"(yrday: argument 1: expected a compact date yymmmdd \(year, lower-case three-letter month, day\) such as 08jan05, found "9{40}"\.\.\.)"},
        {"a 100 kB number",
         {"2008", std::string(100000, '1')},
         R"(yrday: argument 2: expected an integer from -2147483648 to 2147483647, found "1{40}"\.\.\.)"},
        {"control bytes",
         {"08\x1b[2Jjan05"},
         R"(yrday: argument 1: expected a compact date yymmmdd .* found "08\\x1b\[2Jjan05" \(an escape character \(U\+001B\)\))"},
        {"UTF-8 month letters",
         {"08\xc3\xa9t05"},
         R"(yrday: argument 1: expected a compact date yymmmdd .* found "08\\xc3\\xa9t05")"},
        {"month 13",
         {"2008", "13", "5"},
         R"(yrday: argument 2: expected a month from 1 to 12 \(or 0, which counts no month\), found "13")"},
        {"month -1",
         {"2008", "-1", "5", "3", "10"},
         R"(yrday: argument 2: expected a month from 1 to 12 \(or 0, which counts no month\), found "-1")"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.label);
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // regex_match must match the whole string, and the appended "\n" requires exactly one
        // final newline. In the default ECMAScript grammar "." does not match a newline, so ".*"
        // in a pattern cannot span lines.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.pattern + "\n"))) << r.err;
    }
    // Month 0 counts no month: the 60th day of 2008.
    const Result r = run({"2008", "0", "60"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " 08feb29  060 1468 5     257515200.00\n");
}

// Standard output is closed for this run. The expected text "Bad file descriptor" is the C
// library's message for a closed descriptor, so the test depends on that exact wording.
TEST_F(Yrday, ClosedStandardOutputIsReported) {
    testsupport::RunOptions options;
    options.out = testsupport::Output::shut();
    const Result r = testsupport::run_program(program_, {"2008", "1", "5"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "yrday: cannot write to standard output: Bad file descriptor\n");
}

TEST_F(Yrday, WriteErrorIsReported) {
    // Writes to /dev/full fail because the device reports no space left. Where the device is
    // missing or not writable, the test is skipped instead of failing.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    // One run of each mode plus the no-argument usage run, so every output path, usage text
    // included, must report a failed write.
    const std::vector<std::string> runs[] = {
        {"08jan05"}, {"2008", "60"}, {"2008", "1", "5"}, {"2008", "1", "5", "3", "10"}, {}};
    for (const auto& args : runs) {
        SCOPED_TRACE(shown(args));
        const Result r = run(args, "/dev/full");
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 tests only whether the message begins with the prefix; the reason
        // after it is not fixed.
        EXPECT_EQ(r.err.rfind("yrday: cannot write to standard output", 0), 0u) << r.err;
    }
}

}  // namespace
