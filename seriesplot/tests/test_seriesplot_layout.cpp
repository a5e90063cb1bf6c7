// The choices a figure makes from its data before drawing: the time axis
// for 25 years, a few years and a few weeks; times as GMT reads them; value
// and log ranges; wrapped warnings; the format from the file name; the
// panels' ranges of a component.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "seriesplot.h"

using namespace seriesplot;

namespace {

const double MJD_2000 = 51544;  // 2000-01-01
const double MJD_2020 = 58849;  // 2020-01-01

TEST(SeriesplotLayout, TimeAxisFitsTheSpanAndTheWidth) {
    struct Case {
        const char* what;
        double first, last, width;
        std::vector<std::string> frame;
        std::string label;
    };
    const Case cases[] = {
        {"25 years on a wide panel", MJD_2000, MJD_2000 + 25 * 365.25, 16, {"-Bpxa5f1"}, "Year"},
        {"25 years on a narrow panel", MJD_2000, MJD_2000 + 25 * 365.25, 9, {"-Bpxa5f1"}, "Year"},
        {"10 years", MJD_2000, MJD_2000 + 3650, 16, {"-Bpxa1f1"}, "Year"},
        {"a century", MJD_2000 - 36525, MJD_2000 + 3650, 9, {"-Bpxa20f4"}, "Year"},
        {"two years", MJD_2020, MJD_2020 + 730, 16, {"-Bpxa2Of1O", "-Bsxa1Y"}, "Date (2020-2021)"},
        {"half a year", MJD_2020, MJD_2020 + 180, 9, {"-Bpxa1Of1O", "-Bsxa1Y"}, "Date (2020)"},
        {"30 days", MJD_2020 + 40, MJD_2020 + 70, 16, {"-Bpxa7Df1D"}, "Date (2020)"},
        {"30 days over new year",
         MJD_2020 - 15,
         MJD_2020 + 15,
         9,
         {"-Bpxa7Df1D"},
         "Date (2019-2020)"},
        {"one day", MJD_2020, MJD_2020 + 1, 16, {"-Bpxa1Df1D"}, "Date (2020)"},
        {"one epoch", MJD_2020 + 0.5, MJD_2020 + 0.5, 16, {"-Bpxa1Df1D"}, "Date (2020)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeAxis a = time_axis(c.first, c.last, c.width);
        EXPECT_EQ(a.frame, c.frame);
        EXPECT_EQ(a.label, c.label);
        // A margin of 2 % of the span each side, at least half a day.
        const double margin = std::max(0.5, 0.02 * (c.last - c.first));
        EXPECT_DOUBLE_EQ(a.begin_mjd, c.first - margin);
        EXPECT_DOUBLE_EQ(a.end_mjd, c.last + margin);
        EXPECT_FALSE(a.settings.empty());
        // Years on a decimal-year axis, shorter spans on a calendar axis.
        EXPECT_EQ(a.decimal_years, c.label == "Year");
    }
    // Epochs given the wrong way round span the same axis.
    const TimeAxis a = time_axis(MJD_2020 + 70, MJD_2020 + 40, 16);
    EXPECT_DOUBLE_EQ(a.begin_mjd, MJD_2020 + 40 - 0.6);
}

TEST(SeriesplotLayout, IsoTimesOfModifiedJulianDates) {
    struct Case {
        double mjd;
        const char* iso;
    };
    const Case cases[] = {
        {0, "1858-11-17T00:00:00"},
        {-1, "1858-11-16T00:00:00"},
        {51544.5, "2000-01-01T12:00:00"},
        {51603, "2000-02-29T00:00:00"},
        {55631, "2011-03-11T00:00:00"},
        {55631.25, "2011-03-11T06:00:00"},
        {59999.9999999, "2023-02-25T00:00:00"},  // rounded to the second
        {60000 + 3661.0 / 86400, "2023-02-25T01:01:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(iso_time(c.mjd), c.iso) << c.mjd;
}

TEST(SeriesplotLayout, DecimalYearsAndAxisCoordinates) {
    struct Case {
        double mjd, year;
    };
    const Case cases[] = {
        {MJD_2000, 2000.0},       {MJD_2000 + 183, 2000.5},  // 2000 has 366 days
        {MJD_2020 - 365, 2019.0}, {MJD_2020 - 0.25 * 365, 2019.75},
        {0, 1858 + 320.0 / 365},  {-678575, 1.0},  // 0001-01-01
    };
    for (const Case& c : cases) EXPECT_NEAR(decimal_year(c.mjd), c.year, 1e-9) << c.mjd;
    const TimeAxis years = time_axis(MJD_2000, MJD_2020, 16);
    const TimeAxis days = time_axis(MJD_2020, MJD_2020 + 30, 16);
    EXPECT_EQ(time_x(years, MJD_2000 + 183), "2000.50000000");
    EXPECT_EQ(time_x(days, MJD_2020 + 1.5), "2020-01-02T12:00:00");
}

TEST(SeriesplotLayout, ValueAndLogRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> empty, constant = {3, 3}, spread = {-2, nan, 8, 1};
    Range r = value_range({&empty});
    EXPECT_EQ(r.low, -1);
    EXPECT_EQ(r.high, 1);
    r = value_range({&constant});
    EXPECT_LT(r.low, 3);
    EXPECT_GT(r.high, 3);
    r = value_range({&spread, &empty});
    EXPECT_DOUBLE_EQ(r.low, -2 - 0.6);
    EXPECT_DOUBLE_EQ(r.high, 8 + 0.6);

    // Half decades around the positive values; zero and negative values
    // cannot be drawn on log axes.
    const std::vector<double> power = {0.004, 0, -1, 20, nan};
    r = log_range({&power});
    EXPECT_NEAR(std::log10(r.low), -2.5, 1e-12);
    EXPECT_NEAR(std::log10(r.high), 1.5, 1e-12);
    const std::vector<double> narrow = {2, 2.5};
    r = log_range({&narrow});
    EXPECT_GE(std::log10(r.high) - std::log10(r.low), 1.0);
    r = log_range({&empty});
    EXPECT_EQ(r.low, 0.1);
    EXPECT_EQ(r.high, 10);
}

TEST(SeriesplotLayout, WarningsWrapAtWords) {
    EXPECT_EQ(wrap("a bb ccc dddd", 6), (std::vector<std::string>{"a bb", "ccc", "dddd"}));
    EXPECT_EQ(wrap("  spaced   out  ", 40), (std::vector<std::string>{"spaced out"}));
    EXPECT_EQ(wrap("unbreakable", 4), (std::vector<std::string>{"unbreakable"}));
    EXPECT_TRUE(wrap("", 10).empty());
}

TEST(SeriesplotLayout, FormatFromTheFileName) {
    struct Case {
        const char* path;
        const char* format;
    };
    const Case cases[] = {{"a.png", "png"},  {"dir/a.pdf", "pdf"}, {"a.b.ppm", "ppm"},
                          {"a.PNG", ""},     {"a.jpg", ""},        {"png", ""},
                          {"dir.png/a", ""}, {"a.png.txt", ""}};
    for (const Case& c : cases) EXPECT_EQ(format_of(c.path), c.format) << c.path;
}

TEST(SeriesplotLayout, RegionsOfAComponent) {
    Component c;
    c.mjd = {MJD_2020, MJD_2020 + 1, MJD_2020 + 2};
    c.value_mm = {1, 2, 4};
    c.sigma_mm = {0.5, 0.5, 3};
    c.model_mm = {1, 2, 3};
    c.residual_mm = {0, 0, 1};
    c.outlier_mjd = {MJD_2020 + 10};
    c.outlier_mm = {-5};
    c.frequency_cpy = {0, 10, 100};
    c.power = {5, 1, 0.1};
    const Regions g = regions(c, 16);
    // The time axis reaches the outlier; the values its value and the
    // sigma bars; the residuals are symmetric about zero.
    EXPECT_GT(g.axis.end_mjd, MJD_2020 + 10);
    EXPECT_LT(g.values.low, -5);
    EXPECT_GT(g.values.high, 7);
    EXPECT_LT(g.values.high, 8);
    EXPECT_DOUBLE_EQ(g.residuals.low, -g.residuals.high);
    EXPECT_GT(g.residuals.high, 1);
    // The frequency 0 is left out of the log axis.
    EXPECT_DOUBLE_EQ(g.frequency.low, 10 / 1.25);
    EXPECT_DOUBLE_EQ(g.frequency.high, 100 * 1.25);
    EXPECT_LE(g.power.low, 0.1);
    EXPECT_GE(g.power.high, 5);
    EXPECT_EQ(region_arg(g.axis, Range{-1, 2.5}), "-R" + time_x(g.axis, g.axis.begin_mjd) + "/" +
                                                      time_x(g.axis, g.axis.end_mjd) + "/-1/2.5");
}

}  // namespace
