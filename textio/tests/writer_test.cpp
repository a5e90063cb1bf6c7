// Fixed-format fields, layouts and free-form lines.
#include "textio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

struct FCase {
    double v;
    int w, d;
    const char* expected;
    const char* why;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// Each case pins one put_f rule; the "why" text is attached to any failure through SCOPED_TRACE,
// so a mismatch names the rule it broke.
TEST(PutF, FixedPointFields) {
    const FCase cases[] = {
        {6.371008, 10, 3, "     6.371", "plain rounding down"},
        {35.2643896828, 10, 3, "    35.264", "pole latitude"},
        {-35.2643896828, 10, 3, "   -35.264", "negative"},
        {0.5, 4, 3, ".500", "zero before the point dropped when it does not fit"},
        {0.5, 5, 3, "0.500", "zero kept when it fits"},
        {-0.5, 5, 3, "-.500", "negative: zero dropped, sign kept"},
        {-0.5, 6, 3, "-0.500", "negative with room for the zero"},
        {123456.0, 5, 1, "*****", "too wide gives asterisks"},
        {-10.0, 5, 2, "*****", "sign makes it too wide"},
        {99.995, 6, 2, "100.00", "carry into a new digit (99.995 is above the tie in binary)"},
        {0.125, 5, 2, " 0.12", "exact binary tie rounds to even, as printf"},
        {0.375, 5, 2, " 0.38", "exact binary tie rounds to even, as printf"},
        {2.675, 5, 2, " 2.67", "2.675 is below the tie in binary"},
        {-0.001, 6, 2, " -0.00", "a negative value rounding to zero keeps its sign, as printf"},
        {0.0, 8, 2, "    0.00", "zero"},
        {1e20, 30, 2, "      100000000000000000000.00", "large value in a wide field"},
        {2.5, 4, 0, "  2.", "F w.0 shows the point; tie to even"},
        {NaN, 10, 3, "       NaN", "not a number"},
        {INF, 8, 2, "     Inf", "infinity"},
        {-INF, 8, 2, "    -Inf", "minus infinity"},
        {NaN, 2, 1, "**", "NaN does not fit"},
        {-0.0, 6, 2, " -0.00", "negative zero keeps its sign, as printf"},
        {5e-324, 6, 2, "  0.00", "smallest subnormal"},
        {1e9 + 0.5, 14, 0, "   1000000000.", "beyond the fast path: tie to even"},
        {-2.5e12, 20, 3, "  -2500000000000.000", "beyond the fast path, negative"},
        // 2026-12-17: with more than 60 decimals the zero before the point
        // was kept and the field filled with asterisks.
        {0.5, 66, 65, ".50000000000000000000000000000000000000000000000000000000000000000",
         "many decimals: zero dropped"},
    };
    // Every case starts from an empty string, because put_f appends, so the string compared holds
    // only that one field.
    for (const FCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::string out;
        textio::put_f(out, c.v, c.w, c.d);
        EXPECT_EQ(out, c.expected);
    }
}

// Every fixed field equals printf's correctly rounded rendering, right-justified.
TEST(PutF, AgreesWithPrintfOnRandomValues) {
    // The fixed seed makes the 20000 values the same on every run, so a failure can be reproduced.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    // Exponents from -12 to 12 keep |v| below 1e12, so the printf text (at most 13 digits, sign,
    // point and 9 decimals) fits in ref[64].
    std::uniform_int_distribution<int> expo(-12, 12), dec(0, 9);
    for (int k = 0; k < 20000; ++k) {
        double v = mant(rng) * std::pow(10.0, expo(rng));
        int d = dec(rng);
        char ref[64];
        int n = std::snprintf(ref, sizeof ref, "%.*f", d, v);
        // printf's "%.0f" writes no decimal point but F w.0 always shows one (2.5 in F4.0 is "
        // 2."), so a point is appended to the reference.
        if (d == 0) {
            ref[n++] = '.';
            ref[n] = '\0';
        }
        // Two columns more than the reference text means the leading zero is never dropped and
        // asterisks never appear, so the expected field is exactly two blanks followed by printf's
        // text.
        int w = n + 2;
        std::string out;
        textio::put_f(out, v, w, d);
        // ASSERT rather than EXPECT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(out, std::string(2, ' ') + ref) << "value " << v << " d " << d;
    }
}

// -123 needs four characters, one more than I3 allows, so the field becomes three asterisks; A
// fields cut from the right and pad on the left.
TEST(PutIA, IntegerAndTextFields) {
    std::string out;
    textio::put_i(out, 14, 10);
    EXPECT_EQ(out, "        14");
    out.clear();
    textio::put_i(out, -123, 3);
    EXPECT_EQ(out, "***");
    out.clear();
    textio::put_a(out, "ABCD", 10);
    EXPECT_EQ(out, "      ABCD");
    out.clear();
    textio::put_a(out, "ABCDEFG", 4);
    EXPECT_EQ(out, "ABCD") << "a longer text keeps its first w characters";
    out.clear();
    textio::put_x(out, 3);
    EXPECT_EQ(out, "   ");
}

// Field widths add up to the line length: 2×10 + 4×9 + 8 + 8 + 4 = 76, checked on its own below.
TEST(Layout, SiteRecordAndLiterals) {
    const textio::Layout site("(2F10.4,4F9.2,F8.2,A8,A4)");
    std::string line = site.line({12.5, -45.25, 1.234, -5.678, 0.5, 0.25, 0.1, "ABCD", "NA"});
    EXPECT_EQ(line, "   12.5000  -45.2500     1.23    -5.68     0.50     0.25    0.10    ABCD  NA");
    EXPECT_EQ(line.size(), 76u);

    // A quoted literal at the end of a layout takes no item, so six fields take six items and the
    // text follows the last one.
    const textio::Layout rank("(A10,2F10.2,F10.2,2F10.1,A6,'  Data Importance Table')");
    EXPECT_EQ(rank.line({"ABCD", 0.5, 0.25, 0.75, 25.0, 25.0, "EU"}),
              "      ABCD      0.50      0.25      0.75      25.0      25.0    EU  Data Importance "
              "Table");

    // 2X puts two blanks between the A12 and F10.2 fields without taking an item.
    const textio::Layout res("(4F12.2,A12,2X,F10.2,A6)");
    EXPECT_EQ(res.line({1.0, 2.0, 3.0, 4.0, "SITE", 5.0, "PA"}),
              "        1.00        2.00        3.00        4.00        SITE        5.00    PA");

    const textio::Layout pole("(3F14.6,2X,2A2,2X,'ROT')");
    // 3×14 + 2 + 2×2 + 2 + 3 ("ROT") = 53 characters.
    EXPECT_EQ(pole.line({10.0, 10.0, 10.0, "AA", "BB"}).size(), 53u);
    const textio::Layout wrmsl("(7X,3F10.3)");
    // sqrt(12.5) = 3.5355... rounds to 3.536 in F10.3, after the 7 leading blanks of 7X.
    EXPECT_EQ(wrmsl.line({3.0, 4.0, std::sqrt(12.5)}), "            3.000     4.000     3.536");
    const textio::Layout ints("(A,I10)");
    // An A field without a width writes the text at its own length.
    EXPECT_EQ(ints.line({"  dof       = ", 14}), "  dof       =         14");
}

TEST(Layout, MisuseIsAProgrammingError) {
    // F without ".d" and an unknown letter are refused while parsing; the three line() calls pass
    // too few items, too many, and a text where F needs a number.
    EXPECT_THROW(textio::Layout("(F10)"), std::invalid_argument);
    EXPECT_THROW(textio::Layout("(Q5)"), std::invalid_argument);
    const textio::Layout l("(F5.1,A4)");
    EXPECT_THROW(l.line({1.0}), std::invalid_argument);
    EXPECT_THROW(l.line({1.0, "A", 2.0}), std::invalid_argument);
    EXPECT_THROW(l.line({"A", "B"}), std::invalid_argument);
}

TEST(FreeLine, ItemsAfterOneBlank) {
    struct Case {
        std::string got, expected;
    };
    const Case cases[] = {
        {textio::free_line({"found ", 3, " plates"}), " found 3 plates"},
        {textio::free_line({"Read fixed sites =", 12}), " Read fixed sites = 12"},
        {textio::free_line({"Fixed sites found in velocity file = ", 0}),
         " Fixed sites found in velocity file = 0"},
        {textio::free_line({"End of filein "}), " End of filein "},
        {textio::free_line({" RMS (mm/yr): East    North"}), "  RMS (mm/yr): East    North"},
        {textio::free_line({"sum = ", 6.0}), " sum = 6"},
        {textio::free_line({"covar = ", 0.1f}), " covar = 0.1"},
        {textio::free_line({"n1 = ", 5, " n2 = ", 7}), " n1 = 5 n2 = 7"},
        {textio::free_line({0, "common points"}), " 0 common points"},
        {textio::free_line({"x", NaN, INF, -INF}), " x NaN Inf -Inf"},
    };
    // The blank between two items is added only where neither side already has one; a text item's
    // own leading blank is kept, which gives two blanks at the start.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(textio::free_number(6.371008), "6.371008");
    // 0.1 + 0.2 is not the double nearest 0.3, so the shortest text that reads back as the same
    // value needs 17 digits.
    EXPECT_EQ(textio::free_number(0.1 + 0.2), "0.30000000000000004") << "round-trip exact";
}

// /dev/full is a device, so it is written directly; the buffered writes fail only when flushed,
// and close() must report the loss.
TEST(OutFile, WriteErrorIsReportedAtClose) {
    textio::OutFile f;
    f.open("/dev/full");
    for (int i = 0; i < 10000; ++i) f.line("a line that fills the buffer of the stream");
    try {
        f.close();
        FAIL() << "a full device must not be reported as success";
    } catch (const textio::Error& e) {
        // Only the start of the message is matched, because the reason that follows comes from the
        // system.
        EXPECT_NE(std::string(e.what()).find("cannot write \"/dev/full\""), std::string::npos)
            << e.what();
    }
}

TEST(OutFile, UncreatableFileIsReported) {
    textio::OutFile f;
    try {
        // The temporary file is created beside the target, so a missing directory makes open()
        // throw at once.
        f.open("/nonexistent-folder/rescalc.out");
        FAIL();
    } catch (const textio::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot create \"/nonexistent-folder/rescalc.out\": No such file or directory");
    }
}

}  // namespace
