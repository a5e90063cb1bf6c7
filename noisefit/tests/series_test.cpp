// The series readers: each format from a small fixture, the choice of
// format and component, sorting and averaging, and the line messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "series.h"
#include "textio.h"

namespace {

using namespace noisefit;

// Two tenv3 rows of LHAS form; the second has another integer part of north.
const char* const TENV3 =
    "site YYMMMDD yyyy.yyyy __MJD week d reflon _e0(m) __east(m) ____n0(m) _north(m) u0(m) "
    "____up(m) _ant(m) sig_e(m) sig_n(m) sig_u(m) __corr_en __corr_eu __corr_nu _latitude(deg) "
    "_longitude(deg) __height(m)\n"
    "LHAS 95MAY19 1995.3785 49856  801 5   91.1    385  0.888603   3282129  0.602585  3624  "
    "0.707878  0.0000 0.002231 0.001932 0.008643 -0.009728 -0.044382 -0.198749  29.6573392384 "
    "-268.8960142076  3624.70788\n"
    "LHAS 95MAY20 1995.3812 49857  801 6   91.1    385  0.913134   3282130  0.597342  3624  "
    "0.721752  0.0000 0.002567 0.002110 0.009596 -0.134953 -0.142806 -0.121507  29.6573391912 "
    "-268.8960139543  3624.72175\n";

const char* const POS =
    "PBO Station Position Time Series. Reference Frame : ITRF08\n"
    "Format Version: 1.1.0\n"
    "End Field Description\n"
    "*YYYYMMDD HHMMSS JJJJJ.JJJJ         X             Y             Z            Sx        Sy     "
    "  Sz     Rxy   Rxz    Ryz            NLat         Elong         Height         dN        dE   "
    "     dU         Sn       Se       Su      Rne    Rnu    Reu  Soln\n"
    " 20060608 120000 53894.5000 -2728552.75872 -4059578.68050  4080378.65052  0.00524  0.00799  "
    "0.00709  0.845 -0.808 -0.830      40.0244418478  236.0938835998  489.00262    -0.12280   "
    "0.06265   0.00276    0.00312  0.00246  0.01122 -0.159 -0.205  0.127 repro\n"
    " 20060609 120000 53895.5000 -2728552.75864 -4059578.68047  4080378.65349  0.00305  0.00468  "
    "0.00411  0.833 -0.797 -0.841      40.0244418688  236.0938836005  489.00448    -0.12046   "
    "0.06271   0.00462    0.00178  0.00149  0.00654 -0.108 -0.224  0.150 repro\n";

// neu with its first line out of order, as in the USUD file.
const char* const NEU =
    "#PBO Station Position Time Series. Reference Frame : Unknown\n"
    "#*YYYYMMDD HHMMSS JJJJJ.JJJJ         X\n"
    " 2000.0041 2000   2        0.04691       -0.07492       -0.00369   0.00270   0.00324   "
    "0.00931\n"
    " 1999.0014 1999   1        0.05781       -0.07425        0.00044   0.00615   0.00800   "
    "0.01308\n"
    " 1999.0041 1999   2        0.05464       -0.07501       -0.00653   0.00572   0.00623   "
    "0.01191\n";

// Reads the text under the file name "s.txt" with the given format, component and epoch unit, and
// returns only the series. The report is a local that is thrown away, so tests that check the
// report call parse_series or report_of instead.
Series parse(const std::string& text, Format f = Format::automatic, Component c = Component::east,
             EpochUnit u = EpochUnit::automatic) {
    ReadReport rep;
    return parse_series(text, "s.txt", ReadOptions{f, c, u}, rep);
}

// Counterpart of parse that keeps only the report. It reads with default ReadOptions, so the
// format and epoch unit are chosen from the text itself.
ReadReport report_of(const std::string& text) {
    ReadReport rep;
    parse_series(text, "s.txt", ReadOptions{}, rep);
    return rep;
}

// The message of the error the text raises, or "" when none.
std::string error_of(const std::string& text, Format f = Format::automatic,
                     EpochUnit u = EpochUnit::automatic) {
    // Only textio::Error is turned into its message; any other exception leaves the helper and
    // fails the calling test. Callers compare messages by prefix with rfind(expected, 0) == 0.
    try {
        parse(text, f, Component::east, u);
    } catch (const textio::Error& e) {
        return e.what();
    }
    return "";
}

TEST(SeriesReader, Tenv3ComponentsNoonEpochsAndRelativeInteger) {
    ReadReport rep;
    const Series e = parse_series(
        TENV3, "s.txt", ReadOptions{Format::automatic, Component::east, EpochUnit::automatic}, rep);
    // The tenv3 title line starting with "site" is enough for the automatic choice of format.
    EXPECT_EQ(rep.format, Format::tenv3);
    ASSERT_EQ(e.mjd.size(), 2u);
    // The MJD column holds whole days and the reader places each epoch at noon, so 49856 becomes
    // 49856.5.
    EXPECT_EQ(e.mjd[0], 49856.5);
    EXPECT_EQ(e.mjd[1], 49857.5);
    // East is written as an integer part of 385 m and a fraction of 0.888603 m. The value is that
    // fraction in millimetres: 888.603.
    EXPECT_NEAR(e.value[0], 888.603, 1e-6);
    // Sigmas are converted from metres to millimetres: the second row's sig_e of 0.002567 m gives
    // 2.567.
    EXPECT_NEAR(e.sigma[1], 2.567, 1e-9);
    EXPECT_TRUE(rep.has_origin);
    // origin_m keeps the first row's east integer part, 385, and values are measured from it.
    EXPECT_EQ(rep.origin_m, 385);
    // North: the integer part grows by one metre on the second row.
    const Series n = parse(TENV3, Format::automatic, Component::north);
    EXPECT_NEAR(n.value[0], 602.585, 1e-6);
    // The second row's north integer part is 3282130 against 3282129 on the first row. That adds
    // 1000 mm to 0.597342 m, giving 1597.342.
    EXPECT_NEAR(n.value[1], 1597.342, 1e-6);
    EXPECT_NEAR(n.sigma[0], 1.932, 1e-9);
    const Series u = parse(TENV3, Format::automatic, Component::up);
    EXPECT_NEAR(u.value[1], 721.752, 1e-6);
    EXPECT_NEAR(u.sigma[1], 9.596, 1e-9);
}

TEST(SeriesReader, PosColumnsInMillimetres) {
    ReadReport rep;
    // The pos title line is present here, so it alone can decide the format.
    const Series e = parse_series(POS, "s.txt", ReadOptions{}, rep);
    EXPECT_EQ(rep.format, Format::pos);
    // Without the title line, the column line tells the format; without the
    // column line, the header ends at the end of the field description.
    const std::string pos(POS);
    // Cutting the text at the '*' drops the title and the field description, leaving the column
    // line first.
    EXPECT_EQ(parse(pos.substr(pos.find('*'))).mjd.size(), 2u);
    const std::size_t star = pos.find('*'), after = pos.find('\n', star) + 1;
    // Splicing out the line from '*' through its newline removes the column line but keeps "End
    // Field Description".
    EXPECT_EQ(parse(pos.substr(0, star) + pos.substr(after)).mjd.size(), 2u);
    ASSERT_EQ(e.mjd.size(), 2u);
    EXPECT_EQ(e.mjd[0], 53894.5);
    // The dE column, 0.06265 m, gives 62.65 mm, and Se, 0.00246 m, gives 2.46 mm. The series uses
    // the local offsets, not X, Y or Z.
    EXPECT_NEAR(e.value[0], 62.65, 1e-9);
    EXPECT_NEAR(e.sigma[0], 2.46, 1e-9);
    const Series n = parse(POS, Format::automatic, Component::north);
    // North comes from dN, -0.12046 m on the second row, and its sigma from Sn, 0.00178 m.
    EXPECT_NEAR(n.value[1], -120.46, 1e-9);
    EXPECT_NEAR(n.sigma[1], 1.78, 1e-9);
    const Series u = parse(POS, Format::automatic, Component::up);
    EXPECT_NEAR(u.value[1], 4.62, 1e-9);
    EXPECT_NEAR(u.sigma[0], 11.22, 1e-9);
}

TEST(SeriesReader, NeuSortedWithNoonOfTheDayOfYear) {
    const ReadReport rep = report_of(NEU);
    EXPECT_EQ(rep.format, Format::neu);
    EXPECT_EQ(rep.out_of_order, 1);  // the 2000 line placed before the 1999 lines
    EXPECT_EQ(rep.first_out_of_order_line, 3);
    const Series e = parse(NEU);
    ASSERT_EQ(e.mjd.size(), 3u);
    // After sorting, the 1999 day-1 row comes first: MJD 51179 for 1999-01-01, plus half a day.
    EXPECT_EQ(e.mjd[0], 51179.5);  // 1999-01-01 noon
    EXPECT_EQ(e.mjd[1], 51180.5);
    EXPECT_EQ(e.mjd[2], 51545.5);  // 2000-01-02 noon
    // In neu rows the north column comes before east, so east here is the second value, -0.07425
    // m, taken from the sorted first row.
    EXPECT_NEAR(e.value[0], -74.25, 1e-9);
    EXPECT_NEAR(e.value[2], -74.92, 1e-9);
    const Series n = parse(NEU, Format::automatic, Component::north);
    // North is the first value column, 0.05781 m, with its sigma 0.00615 m three columns later.
    EXPECT_NEAR(n.value[0], 57.81, 1e-9);
    EXPECT_NEAR(n.sigma[0], 6.15, 1e-9);
    const Series u = parse(NEU, Format::automatic, Component::up);
    EXPECT_NEAR(u.value[2], -3.69, 1e-9);
    EXPECT_NEAR(u.sigma[2], 9.31, 1e-9);
}

TEST(SeriesReader, PlainEpochUnitsBySizeOrOption) {
    // Decimal years, with GMT-style comments and a comma separator.
    const std::string years = "# station X\n2001.0 1.5 0.5\n\n2001.5, 2.5, 0.7\n";
    ReadReport rep;
    // The first line starts with '#', one line is empty, and the last uses commas. None of these
    // stops the plain form from being chosen.
    const Series y = parse_series(years, "s.txt", ReadOptions{}, rep);
    EXPECT_EQ(rep.format, Format::plain);
    EXPECT_EQ(rep.epochs, EpochUnit::year);
    ASSERT_EQ(y.mjd.size(), 2u);
    // MJD 51910 is midnight on 2001-01-01, so a decimal year maps to the start of its day, not to
    // noon.
    EXPECT_EQ(y.mjd[0], 51910);  // 2001-01-01 00:00
    // 2001 has 365 days, so 2001.5 lies 182.5 days after the start of the year.
    EXPECT_EQ(y.mjd[1], 51910 + 0.5 * 365);
    EXPECT_EQ(y.value[1], 2.5);
    EXPECT_EQ(y.sigma[1], 0.7);
    EXPECT_FALSE(rep.julian_years);
    // NGL's decimal years are 365.25-day years from J2000.0: read that way
    // they fall on whole days, read as calendar years they drift.
    ReadReport ngl;
    // Read as 365.25-day years from MJD 51544.5, the first epoch gives 51544.5 - 4.6215 * 365.25 ≈
    // 49856.497. That is within the 0.02 tolerance of noon on MJD 49856.
    const Series j = parse_series("1995.3785 1\n1995.3812 2\n1997.0021 3\n1997.0048 4\n", "s.txt",
                                  ReadOptions{}, ngl);
    EXPECT_TRUE(ngl.julian_years);
    EXPECT_NEAR(j.mjd[0], 49856.5, 0.02);
    EXPECT_NEAR(j.mjd[1], 49857.5, 0.02);
    EXPECT_NEAR(j.mjd[3], 50450.5, 0.02);
    // MJD, no sigmas.
    const Series m = parse(" , \n55000.5 1\n,,\n55001.5 2\n");  // lines of separators are blank
    EXPECT_EQ(m.mjd[1], 55001.5);
    EXPECT_TRUE(m.sigma.empty());
    // Small MJDs name their unit.
    EXPECT_NE(error_of("5000 1\n5001 2\n").find("--epochs"), std::string::npos);
    EXPECT_EQ(parse("5000 1\n5001 2\n", Format::plain, Component::east, EpochUnit::mjd).mjd[0],
              5000);
}

TEST(SeriesReader, LinesOutOfOrderAreTheFewestThatMove) {
    struct Case {
        const char* text;
        long out_of_order, first_line;
    };
    // The expected counts equal the number of lines minus the longest run that is already in
    // order: four reversed lines keep one, so three move. first_line is the 1-based file line of
    // the first moved line, and 0 when nothing moves.
    const Case cases[] = {
        {"55000.5 1\n55001.5 1\n55002.5 1\n", 0, 0},
        {"55009.5 1\n55001.5 1\n55002.5 1\n55003.5 1\n", 1, 1},  // a late line first
        {"55001.5 1\n55002.5 1\n55003.5 1\n55000.5 1\n", 1, 4},  // an early line last
        {"55003.5 1\n55002.5 1\n55001.5 1\n55000.5 1\n", 3, 1},  // reversed
        {"55001.5 1\n55003.5 1\n55002.5 1\n55004.5 1\n", 1, 2},  // two swapped
    };
    for (const Case& c : cases) {
        const ReadReport rep = report_of(c.text);
        EXPECT_EQ(rep.out_of_order, c.out_of_order) << c.text;
        EXPECT_EQ(rep.first_out_of_order_line, c.first_line) << c.text;
        const Series s = parse(c.text);
        // Whatever the input order, the returned epochs come out in non-decreasing order.
        EXPECT_TRUE(std::is_sorted(s.mjd.begin(), s.mjd.end())) << c.text;
    }
}

TEST(SeriesReader, EqualEpochsAreAveraged) {
    ReadReport rep;
    // Three lines share epoch 55001.5, so five lines collapse to three epochs.
    const Series s =
        parse_series("55000.5 1 2\n55001.5 4 3\n55001.5 6 3\n55001.5 8 3\n55002.5 0 1\n", "s.txt",
                     ReadOptions{}, rep);
    ASSERT_EQ(s.mjd.size(), 3u);
    EXPECT_EQ(rep.duplicates, 2);
    EXPECT_EQ(rep.first_duplicate_line, 3);
    // The averaged value is (4 + 6 + 8) / 3 = 6, and the sigma of three equal sigmas of 3 is 3 /
    // sqrt(3) ≈ 1.732.
    EXPECT_EQ(s.value[1], 6);
    EXPECT_NEAR(s.sigma[1], 3 / std::sqrt(3.0), 1e-12);  // the sigma of a mean of three
    // Equal epochs in a row are not counted as out of order.
    EXPECT_EQ(rep.out_of_order, 0);
}

TEST(SeriesReader, BadLinesNameFileLineAndValue) {
    struct Case {
        std::string text;
        Format format;
        std::string expected;  // start of the message
    };
    const std::string pos_head = "*YYYYMMDD HHMMSS\n";
    // The first data line fixes the plain column count. A 3-column line after a 2-column first
    // line is refused, and a third column, once present, must be a sigma that is not negative.
    const Case cases[] = {
        {"55000.5 1\n55001.5 x\n", Format::automatic,
         "s.txt:2: expected a finite number (value (mm)) in column 2, found \"x\""},
        {"55000.5 1\n55001.5 nan\n", Format::automatic,
         "s.txt:2: expected a finite number (value (mm)) in column 2, found \"nan\""},
        {"55000.5 1\n55001.5 0x10\n", Format::automatic, "s.txt:2: expected a finite number"},
        {"55000.5 1\n55001.5 1e400\n", Format::automatic, "s.txt:2: expected a finite number"},
        {"55000.5 1\n55001.5 1e9\n", Format::automatic,
         "s.txt:2: value (mm) \"1e9\" is out of range"},
        {"55000.5 1\n55001.5 1 2\n", Format::automatic, "s.txt:2: expected 2 columns"},
        {"55000.5 1 1\n55001.5 1 -2\n", Format::automatic,
         "s.txt:2: sigma (mm) \"-2\" is out of range"},
        {"55000.5 1\n55001.5 1 2 3\n", Format::automatic, "s.txt:2: expected 2 or 3 columns"},
        {"2001.0 1\n9000 1\n", Format::plain, "s.txt: cannot tell whether the epochs"},
        {"2001.0 1\n2200.5 1\n", Format::plain,
         "s.txt:2: epoch \"2200.5\" is out of range: expected a decimal year"},
        {"1 2 3 4 5\n", Format::automatic, "s.txt:1: cannot tell the format"},
        {"# only comments\n\n", Format::automatic, "s.txt: no data lines"},
        {" 1999.0014 1999 366 0.05 0.07 0.00 0.006 0.008 0.013\n", Format::automatic,
         "s.txt:1: expected an integer from 1 to 365 (day of year)"},
        {" 1999.0014 1999.5 1 0.05 0.07 0.00 0.006 0.008 0.013\n", Format::neu,
         "s.txt:1: expected an integer from 1859 to 2132 (year)"},
        {" 1999.0014 1999 1 0.05 0.07\n", Format::neu, "s.txt:1: expected at least 9 columns"},
        {" 1999.0014 1999 1 0.05 -7e4 0.00 0.006 0.008 0.013\n", Format::automatic,
         "s.txt:1: east (m) \"-7e4\" is out of range: expected -10000 to 10000 m"},
        {pos_head + " 20060608 120000 -5 1 2 3 4 5 6 7 8 9 10 11 12 0.1 0.1 0.1 0.003 0.002 0.01\n",
         Format::pos, "s.txt:2: MJD \"-5\" is out of range"},
        {std::string(TENV3) + "LHAS 95MAY21 1995.38 49858 801 6 91.1 385 0.9\n", Format::automatic,
         "s.txt:4: expected at least 17 columns"},
        {std::string(TENV3) + "LHAS 95MAY21 1995.38 49858 801 6 91.1 99385 0.9 3282129 0.5 3624 "
                              "0.7 0 0.002 0.002 0.009\n",
         Format::automatic, "s.txt:4: east (m) integer part \"99385\" is more than 10000 m"},
    };
    // Only the start of each message is checked, so the text after the given prefix may vary.
    for (const Case& c : cases) {
        const std::string msg = error_of(c.text, c.format);
        EXPECT_EQ(msg.rfind(c.expected, 0), 0u) << "text:\n" << c.text << "message: " << msg;
    }
}

// Every plain decimal form reads as the C library reads it (correctly
// rounded); a sign alone or doubled, or an exponent without digits, is
// refused.
TEST(SeriesReader, NumbersInEveryDecimalForm) {
    const struct {
        const char* value;
        bool ok;
    } cases[] = {
        {"+1.5", true},   {".5", true},
        {"5.", true},     {"-0.25e1", true},
        {"1E2", true},    {"+7e-3", true},
        {"1e-400", true}, {"0.1000000000000000055511151231257827", true},
        {"+-1", false},   {"--1", false},
        {"+", false},     {"1e", false},
        {"1.2.3", false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("55000.5 1\n55001.5 ") + c.value + "\n";
        if (!c.ok) {
            // Refused forms only have to give a message that starts with "s.txt:2: expected". The
            // exact wording is not checked here.
            EXPECT_EQ(error_of(text, Format::automatic).rfind("s.txt:2: expected", 0), 0u)
                << c.value;
            continue;
        }
        ReadReport rep;
        const Series s = parse_series(text, "s.txt", ReadOptions{}, rep);
        ASSERT_EQ(s.value.size(), 2u) << c.value;
        // Accepted forms must equal strtod's result exactly, not just within a tolerance. That
        // includes 1e-400, which underflows, whereas 1e400 overflows and is refused as not finite
        // in the bad-lines test.
        EXPECT_EQ(s.value[1], std::strtod(c.value, nullptr)) << c.value;
    }
}

TEST(SeriesReader, FilesThatCannotBeOpenedOrRead) {
    ReadReport rep;
    try {
        read_series("/nonexistent/x.pos", ReadOptions{}, rep);
        FAIL() << "no error";
    } catch (const textio::Error& e) {
        // The message quotes the path and appends the system's text for the failed open.
        EXPECT_EQ(std::string(e.what()),
                  "cannot open series file \"/nonexistent/x.pos\": No such file or directory");
    }
    // A directory opens but does not read.
    const std::string dir = std::filesystem::temp_directory_path().string();
    // Opening a directory succeeds on this platform, so the error has to come from the read that
    // follows.
    EXPECT_THROW(read_series(dir, ReadOptions{}, rep), textio::Error);
}

TEST(Epochs, CalendarAndUserEpochs) {
    // MJD 0 is 1858-11-17, the origin of the modified Julian date.
    EXPECT_EQ(mjd_from_date(1858, 11, 17), 0);
    EXPECT_EQ(mjd_from_date(2000, 1, 1), 51544);
    EXPECT_EQ(mjd_from_date(2011, 3, 11), 55631);
    // The fraction of the day is dropped: 55631.9 is still 2011-03-11.
    EXPECT_EQ(date_from_mjd(55631.9), "2011-03-11");
    // 2000 is a leap year, and MJD 51603 is 59 days after 2000-01-01, which is February 29.
    EXPECT_EQ(date_from_mjd(51603), "2000-02-29");
    EXPECT_NEAR(decimal_year_from_mjd(mjd_from_decimal_year(2004.6)), 2004.6, 1e-12);
    double mjd = 0;
    struct Case {
        const char* text;
        bool ok;
        double mjd;
    };
    // Each case checks both the result flag and, on success, the MJD. 2000 has 366 days, so 2000.5
    // is 183 days after 51544. A plain number such as 55631.25 is taken as an MJD.
    const Case cases[] = {
        {"2011-03-11", true, 55631},  {"2000.5", true, 51544 + 183},
        {"55631.25", true, 55631.25}, {"2011-02-29", false, 0},
        {"2012-02-29", true, 55986},  {"5000", false, 0},
        {"2011-3-11", false, 0},      {"abc", false, 0},
        {"200000", false, 0},         {"nan", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_epoch(c.text, mjd), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(mjd, c.mjd) << c.text;
        }
    }
}

// The SOPAC/MEaSUREs combination form: model terms and a DMS reference
// position in the '#' header, millimetres, days of year from 000.
const char* const COMBINATION =
    "##################################################################\n"
    "# MEASURES COMBINATION ATS Model Terms:\n"
    "#     slope 1: -10.94  +/- 0.15  mm/yr (2006-05-02 [2006.3329] - 2015-03-06 [2015.1767])\n"
    "# Reference position: N55 34 48.366879 W133  4  6.551858 17.54637 Datum: WGS84\n"
    "#\n"
    "# Dec Yr  Yr DayOfYr   N       E       U     N sig   E sig   U sig (mm)\n"
    "2006.9986 2006 364   -1.69    1.82   -6.56    3.50    2.70    4.20 \n"
    "2007.0014 2007 000   -1.06    0.71   -1.18    3.50    2.70    4.20 \n"
    "2007.0041 2007 001   -0.12   -0.51   -3.71    2.40    1.90    2.90 \n";

TEST(StationReader, NamesPositionsAndComponentsOfEachFormat) {
    // Builds a tenv3 text whose data rows lose their trailing fields and trailing spaces, while
    // the header line starting with "site" is kept unchanged.
    const std::string tenv3_bare = [] {
        // Without the last six columns a tenv3 file has no position.
        std::string t, line;
        for (std::size_t a = 0, b; (b = std::string(TENV3).find('\n', a)) != std::string::npos;
             a = b + 1) {
            line = std::string(TENV3).substr(a, b - a);
            // rfind with position 0 only matches at the start of the line, so it tests for the
            // prefix "site".
            if (line.rfind("site", 0) != 0) {
                for (int k = 0; k < 6; ++k) line.erase(line.find_last_of(' '));
                line.erase(line.find_last_not_of(' ') + 1);
            }
            t += line + "\n";
        }
        return t;
    }();
    struct Case {
        std::string text, file;
        std::string name;
        bool name_from_file;
        int components;
        bool has_position;
        double lon, lat, height;
        double first_mjd, north0_mm;
    };
    const Case cases[] = {
        // tenv3: name from the first column, position from the first row's
        // columns, a longitude beyond -180 brought back.
        {TENV3, "dir/x.tenv3", "LHAS", false, 3, true, -268.8960142076 + 360, 29.6573392384,
         3624.70788, 49856.5, 602.585},
        {tenv3_bare, "dir/lhas.tenv3", "LHAS", false, 3, false, 0, 0, 0, 49856.5, 602.585},
        // pos: the ID and NEU reference position in the header (the
        // longitude east of 180 is brought below it); without them, the
        // file's name and the first row.
        {std::string("PBO Station Position Time Series.\n4-character ID: P156\n"
                     "NEU Reference position :    40.0244429509  236.0938828649  488.99986 "
                     "(ITRF08/WGS84)\n") +
             POS,
         "a/b/file.pos", "P156", false, 3, true, 236.0938828649 - 360, 40.0244429509, 488.99986,
         53894.5, -122.80},
        {POS, "a/b/gibs.pos", "GIBS", true, 3, true, 236.0938835998 - 360, 40.0244418478, 489.00262,
         53894.5, -122.80},
        // neu (metres, days from 001) with a PBO-style header.
        {std::string("#4-character ID: USUD\n#NEU Reference position :    36.1331104696  "
                     "138.3620443420 1508.60980 (Unknown/WGS84)\n") +
             NEU,
         "usud.neu", "USUD", false, 3, true, 138.3620443420, 36.1331104696, 1508.60980, 51179.5,
         57.81},
        // The combination form: name from the file, DMS position.
        {COMBINATION, "/data/ab49CleanResid.neu", "AB49", true, 3, true,
         -(133 + 4 / 60.0 + 6.551858 / 3600), 55 + 34 / 60.0 + 48.366879 / 3600, 17.54637, 54100.5,
         -1.69},
        // A plain series: one component, no position, name from the file.
        {"55000.5 1\n55001.5 2\n", "ab.txt", "AB.T", true, 1, false, 0, 0, 0, 55000.5, 0},
    };
    for (const Case& c : cases) {
        ReadReport rep;
        const Station s = parse_station(c.text, c.file, ReadOptions{}, rep);
        SCOPED_TRACE(c.file);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(rep.name_from_file, c.name_from_file);
        EXPECT_EQ(s.n_components, c.components);
        EXPECT_EQ(s.has_position, c.has_position);
        EXPECT_NEAR(s.lon_deg, c.lon, 1e-9);
        EXPECT_NEAR(s.lat_deg, c.lat, 1e-9);
        EXPECT_NEAR(s.height_m, c.height, 1e-9);
        // Every longitude, converted or not, must fall in (-180, 180].
        EXPECT_GT(s.lon_deg, -180);
        EXPECT_LE(s.lon_deg, 180);
        ASSERT_FALSE(s.east.mjd.empty());
        EXPECT_EQ(s.east.mjd[0], c.first_mjd);
        if (c.components == 3) {
            // All three components share one epoch vector, and each has one sigma per epoch.
            EXPECT_EQ(s.north.mjd, s.east.mjd);
            EXPECT_EQ(s.up.mjd, s.east.mjd);
            EXPECT_EQ(s.north.sigma.size(), s.north.mjd.size());
            EXPECT_NEAR(s.north.value[0], c.north0_mm, 1e-9);
        } else {
            // A plain series fills only east, so north and up stay empty.
            EXPECT_TRUE(s.north.mjd.empty());
            EXPECT_TRUE(s.up.mjd.empty());
        }
    }
}

TEST(StationReader, CombinationFormInMillimetresWithDaysFromZero) {
    ReadReport rep;
    const Station s = parse_station(COMBINATION, "ab49CleanResid.neu", ReadOptions{}, rep);
    EXPECT_EQ(rep.format, Format::neu);
    EXPECT_TRUE(rep.values_in_mm);
    EXPECT_TRUE(rep.day_from_zero);
    ASSERT_EQ(s.east.mjd.size(), 3u);
    // Counting from day 000, day 364 of 2006 is the 365th day, December 31.
    EXPECT_EQ(s.east.mjd[0], mjd_from_date(2006, 12, 31) + 0.5);  // day 364 of 2006
    EXPECT_EQ(s.east.mjd[1], mjd_from_date(2007, 1, 1) + 0.5);    // day 000
    EXPECT_EQ(s.east.mjd[2], mjd_from_date(2007, 1, 2) + 0.5);
    // Values are kept as written, not scaled, because the file declares millimetres.
    EXPECT_EQ(s.east.value[1], 0.71);  // millimetres as written
    EXPECT_EQ(s.north.value[2], -0.12);
    EXPECT_EQ(s.up.sigma[2], 2.90);
    // noisefit's one component from the same file, found without naming it.
    EXPECT_EQ(parse(COMBINATION, Format::automatic, Component::up).value[0], -6.56);
    // The decimal-year column decides the count: days from 001 when it
    // agrees with them, also in millimetres.
    ReadReport one;
    const Station t =
        parse_station("# N E U (mm)\n2007.0014 2007 1 1 2 3 1 1 1\n2007.0041 2007 2 1 2 3 1 1 1\n",
                      "t.neu", ReadOptions{}, one);
    EXPECT_FALSE(one.day_from_zero);
    EXPECT_TRUE(one.values_in_mm);
    EXPECT_EQ(t.east.mjd[0], mjd_from_date(2007, 1, 1) + 0.5);
    EXPECT_EQ(t.east.value[0], 2);
    // A day 000 alone, with a decimal-year column of no use, also counts
    // from 000; day 365 of a common year is then refused.
    ReadReport zero;
    // The decimal-year column is 0 and gives no help, so a day 000 decides that days count from
    // zero.
    EXPECT_EQ(parse_station("0 2007 000 1 2 3 1 1 1\n0 2007 100 1 2 3 1 1 1\n", "z.neu",
                            ReadOptions{}, zero)
                  .east.mjd[0],
              mjd_from_date(2007, 1, 1) + 0.5);
    EXPECT_TRUE(zero.day_from_zero);
    // Once days count from 000, a common year ends at day 364, and 365 is refused with its column
    // and value.
    EXPECT_EQ(error_of("0 2007 000 1 2 3 1 1 1\n0 2007 365 1 2 3 1 1 1\n")
                  .rfind("s.txt:2: expected an integer from 0 to 364 (day of year, from 000) in "
                         "column 3, found "
                         "\"365\"",
                         0),
              0u);
}

TEST(StationReader, BadHeaderPositionsNameTheLine) {
    struct Case {
        std::string text, expected;
    };
    const std::string data = "2007.0014 2007 000 1 2 3 1 1 1\n";
    const Case cases[] = {
        {"# Reference position: N55 34 48.3 133 4 6.5 17.5\n" + data,
         "s.txt:1: expected a position like \"N40 1 27.99 W123 54 22.01 488.99\" (degrees, "
         "minutes, seconds, height in m), found \"N55 34 48.3 133 4 6.5 17.5\""},
        {"# Reference position: N95 34 48.3 W133 4 6.5 17.5\n" + data,
         "s.txt:1: latitude \"95\" is out of range: expected 0 to 90 degrees"},
        {"# Reference position: N55 64 48.3 W133 4 6.5 17.5\n" + data,
         "s.txt:1: minutes \"64\" is out of range"},
        {"# Reference position: N55 34 48.3 W133 4 6.5\n" + data,
         "s.txt:1: expected a position like"},
        {"#NEU Reference position :    36.13 x 1508.6\n" + data,
         "s.txt:1: expected a finite number (longitude) in column 2, found \"x\""},
        {"#NEU Reference position :    36.13\n" + data,
         "s.txt:1: expected latitude, longitude (degrees) and height (m), found only 1 values"},
    };
    for (const Case& c : cases) {
        const std::string msg = error_of(c.text);
        EXPECT_EQ(msg.rfind(c.expected, 0), 0u) << c.text << "message: " << msg;
    }
}

TEST(StationReader, ByteOrderMarkAndControlCharactersInTheFileName) {
    // A byte-order mark before data, and before a '#' header line.
    EXPECT_EQ(parse("\xEF\xBB\xBF"
                    "55000.5 1\n55001.5 2\n")
                  .value[1],
              2);
    ReadReport rep;
    const Station s =
        parse_station(std::string("\xEF\xBB\xBF") + COMBINATION, "ab49.neu", ReadOptions{}, rep);
    EXPECT_TRUE(rep.values_in_mm);
    EXPECT_TRUE(s.has_position);
    // Only at the start: elsewhere it is a value that cannot be read.
    EXPECT_EQ(error_of("55000.5 1\n\xEF\xBB\xBF"
                       "55001.5 2\n")
                  .rfind("s.txt:2: expected", 0),
              0u);
    // A file name with an escape and a line feed stays on one line.
    try {
        ReadReport r;
        // The escape character and the line feed in the file name are written as \x1b and \x0a, so
        // the message stays on one line.
        parse_series("55000.5 x\n", "a\x1b[31m\nb.txt", ReadOptions{}, r);
        FAIL() << "no error";
    } catch (const textio::Error& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("a\\x1b[31m\\x0ab.txt:1: expected a finite number", 0), 0u)
            << e.what();
    }
    ReadReport r;
    // The same escaping applies to the path in an open failure: the message contains no newline.
    EXPECT_THROW(read_series("/nonexistent/a\nb", ReadOptions{}, r), textio::Error);
    try {
        read_series("/nonexistent/a\nb", ReadOptions{}, r);
    } catch (const textio::Error& e) {
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

TEST(UnitsGuard, ValuesThatLookLikeAnotherUnit) {
    // Daily positions changing by millimetres, as metres and as millimetres.
    std::string plain_mm, plain_m, neu_m, neu_mm, neu_mm_as_m;
    // Builds 40 daily epochs in five forms from one sequence of millimetre changes, as plain and
    // neu text in metres and in millimetres.
    for (int i = 0; i < 40; ++i) {
        const double v = 3.0 * std::sin(1.7 * i) + 0.01 * i;  // mm
        char buf[200];
        std::snprintf(buf, sizeof buf, "%.1f %.4f\n", 55000.5 + i, v);
        plain_mm += buf;
        std::snprintf(buf, sizeof buf, "%.1f %.7f\n", 55000.5 + i, v / 1000);
        plain_m += buf;
        const int day = 1 + i;
        // Each decimal year is set to the noon of its day of year in 2007.
        const double year = 2007 + (day - 0.5) / 365;
        std::snprintf(buf, sizeof buf, "%.4f 2007 %d %.5f %.5f %.5f 0.002 0.002 0.005\n", year, day,
                      v / 1000, v / 1000, 3 * v / 1000);
        neu_m += buf;
        std::snprintf(buf, sizeof buf, "%.4f 2007 %d %.2f %.2f %.2f 2 2 5\n", year, day, v, v,
                      3 * v);
        neu_mm_as_m += buf;
        std::snprintf(buf, sizeof buf, "%.4f 2007 %d %.5f %.5f %.2f 2 2 5\n", year, day, v / 1000,
                      v / 1000, 3 * v);
        neu_mm += buf;
    }
    // The header declares millimetres, but east and north are written in metres and only up in
    // millimetres. That is why the expected note names only east and north.
    neu_mm = "# N E U N sig E sig U sig (mm)\n" + neu_mm;
    struct Case {
        std::string text;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {plain_mm, {}},
        {neu_m, {}},
        {plain_m,
         {"note: s.txt: the values change by less than 0.0028 mm from one epoch to the next: they "
          "look like metres, not the millimetres a plain series holds"}},
        {neu_mm,
         {"note: s.txt: the east and north values change by less than 0.0028 mm from one epoch "
          "to the next: they look like metres, not the millimetres the header declares"}},
        {neu_mm_as_m,
         {"note: s.txt: the east, north and up values change by more than 2765 mm from one "
          "epoch to the next: they look like millimetres, not the metres a neu file holds"}},
    };
    for (const Case& c : cases) {
        ReadReport rep;
        parse_station(c.text, "s.txt", ReadOptions{}, rep);
        // unit_notes gives an empty list when the values match their declared or assumed unit, and
        // one note when they look like another unit.
        EXPECT_EQ(unit_notes(rep, "s.txt"), c.notes) << c.text.substr(0, 60);
    }
}

TEST(Epochs, CalendarOfTheTimeLibraryOverTheWholeRange) {
    // Every day from MJD 0 to 100000: the date of a day and the day of a
    // date agree, and consecutive days step through the calendar.
    int y = 1858, m = 11, d = 17;
    // Walks each day from MJD 0 to 100000 while stepping a calendar date by hand, checking both
    // directions of the conversion against it.
    for (int mjd = 0; mjd <= 100000; ++mjd) {
        char iso[48];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
        // Adding 0.75 checks that a fraction late in the day still maps to the same date.
        ASSERT_EQ(date_from_mjd(mjd + 0.75), iso) << mjd;
        ASSERT_EQ(mjd_from_date(y, m, d), mjd) << iso;
        // Gregorian rule: 1900 is a common year, 2000 is a leap year.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int len[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (++d > len[m - 1]) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    EXPECT_EQ(decimal_year_from_mjd(mjd_from_date(2004, 1, 1)), 2004);
    // 2004 is a leap year, and 182 days come before July 1, so July 2 is day 183 of 366.
    EXPECT_EQ(decimal_year_from_mjd(mjd_from_date(2004, 7, 2)), 2004 + 183.0 / 366);
    // 2003 is a common year, so 2003.5 is 182.5 days after January 1.
    EXPECT_EQ(mjd_from_decimal_year(2003.5), mjd_from_date(2003, 1, 1) + 182.5);
}

// The real files: the three series and the twenty combination residual
// series of ../shared/data, each with its name, position and units.
TEST(StationReader, RealFilesOfTheSharedData) {
    const std::string dir = SHARED_DATA_DIR;
    // The test is skipped, not failed, when either data directory is missing under
    // SHARED_DATA_DIR.
    if (!std::filesystem::is_directory(dir + "/wnam-resid") ||
        !std::filesystem::is_directory(dir + "/gnss-series"))
        GTEST_SKIP() << "the real series are not in " << dir;
    struct Case {
        const char* file;
        const char* name;
        double lon, lat;
        std::size_t epochs;
    };
    const Case series[] = {
        {"gnss-series/LHAS.tenv3", "LHAS", 91.1039857924, 29.6573392384, 3631},
        {"gnss-series/P156.pbo.final_igs08.pos", "P156", -123.9061171351, 40.0244429509, 3196},
        {"gnss-series/USUD.icd.final_igs08.pos.neu", "USUD", 138.3620443420, 36.1331104696, 5183},
        {"wnam-resid/ab49CleanResid.neu", "AB49", -(133 + 4 / 60.0 + 6.551858 / 3600),
         55 + 34 / 60.0 + 48.366879 / 3600, 2985},
    };
    for (const Case& c : series) {
        ReadReport rep;
        const Station s = read_station(dir + "/" + c.file, ReadOptions{}, rep);
        SCOPED_TRACE(c.file);
        EXPECT_EQ(s.name, c.name);
        EXPECT_NEAR(s.lon_deg, c.lon, 1e-7);
        EXPECT_NEAR(s.lat_deg, c.lat, 1e-7);
        EXPECT_EQ(s.east.mjd.size(), c.epochs);
        // Real files in their declared units must raise no unit note.
        EXPECT_TRUE(unit_notes(rep, c.file).empty());
    }
    int combination = 0;
    // The directory order does not matter: each .neu file is checked on its own and only the total
    // is compared.
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/wnam-resid")) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".neu") continue;
        ++combination;
        ReadReport rep;
        const Station s = read_station(path, ReadOptions{}, rep);
        SCOPED_TRACE(path);
        EXPECT_TRUE(rep.values_in_mm);
        EXPECT_TRUE(rep.day_from_zero);
        EXPECT_TRUE(rep.name_from_file);
        // The expected name is the first four characters of the file name, upper-cased, as for
        // "ab49CleanResid.neu" giving AB49.
        std::string upper = entry.path().filename().string().substr(0, 4);
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(s.name, upper);
        EXPECT_TRUE(s.has_position);
        EXPECT_TRUE(s.lon_deg < -100 && s.lon_deg > -170 && s.lat_deg > 30 && s.lat_deg < 66)
            << s.lon_deg << " " << s.lat_deg;
        EXPECT_GT(s.east.mjd.size(), 500u);
        EXPECT_EQ(s.north.mjd, s.east.mjd);
        EXPECT_TRUE(unit_notes(rep, path).empty());
        // Residual series: each day's decimal year is the day's noon.
        EXPECT_EQ(rep.out_of_order, 0);
    }
    // Exactly twenty .neu files must be found, so a missing or extra file fails the test.
    EXPECT_EQ(combination, 20);
}

TEST(Offsets, FileOfEpochs) {
    // Comment, separator-only and empty lines are skipped. A date may be followed by free text,
    // and decimal years and MJDs are accepted too.
    const auto v = parse_offsets(
        "# equipment changes\n,\n2011-03-11 Tohoku earthquake\n\n2004.5\n55000\n", "o.txt");
    // Offsets keep file order: 55631 from the 2011 date comes before the later 55000.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], 55631);
    EXPECT_EQ(v[2], 55000);
    try {
        // A line that is none of these forms stops the read with a message naming the file and
        // line.
        parse_offsets("2011-03-11\nsoon\n", "o.txt");
        FAIL() << "no error";
    } catch (const textio::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("o.txt:2: expected an offset epoch", 0), 0u)
            << e.what();
    }
}

}  // namespace
