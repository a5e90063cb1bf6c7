// Statistics over the common points, bit for bit, and the report lines.
//
// The expected bit patterns come from reference_stats.py beside this file,
// an independent emulation of single-precision arithmetic in Python; the
// data sets are rebuilt here by the same generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pairstats.h"

namespace {

using pairstats::CommonPoints;
using pairstats::PairStats;

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Residuals k/1024 with k in [-span, span), from a 32-bit linear
// congruential generator (the same as reference_stats.py).
std::vector<float> lcg_series(std::uint32_t seed, int n, long span) {
    std::uint32_t state = seed;
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const long k =
            static_cast<long>((state >> 8) % static_cast<std::uint32_t>(2 * span)) - span;
        out.push_back(static_cast<float>(static_cast<double>(k) / 1024.0));
    }
    return out;
}

struct StatsCase {
    const char* label;
    CommonPoints p;
    std::uint32_t covar, sig1, sig2, corr;  // from reference_stats.py
};

std::vector<StatsCase> stats_cases() {
    std::vector<StatsCase> cases;
    cases.push_back({"1234/2468",
                     {{1, 2, 3, 4}, {2, 4, 6, 8}},
                     0x40200000,
                     0x3f8f1bbd,
                     0x400f1bbd,
                     0x3f800000});
    cases.push_back({"lcg 1000",
                     {lcg_series(12345, 1000, 1L << 20), lcg_series(777, 1000, 1L << 20)},
                     0xc58e127a,
                     0x44142143,
                     0x4411e3da,
                     0xbc576c17});
    // Strongly correlated: large sums that round at every step.
    CommonPoints p;
    p.s1 = lcg_series(99, 20000, 1L << 22);
    const std::vector<float> noise = lcg_series(4242, 20000, 1L << 18);
    for (std::size_t k = 0; k < p.s1.size(); ++k) p.s2.push_back(p.s1[k] + noise[k]);
    cases.push_back({"lcg 20000", p, 0x4aabf071, 0x45145df3, 0x45149f8a, 0x3f7f8185});
    return cases;
}

TEST(PairStatistics, BitForBitAgainstSinglePrecisionReference) {
    for (const StatsCase& c : stats_cases()) {
        SCOPED_TRACE(c.label);
        const PairStats st = pairstats::pair_statistics(c.p);
        EXPECT_EQ(bits(st.covar), c.covar) << st.covar;
        EXPECT_EQ(bits(st.sig1), c.sig1) << st.sig1;
        EXPECT_EQ(bits(st.sig2), c.sig2) << st.sig2;
        EXPECT_EQ(bits(st.corr), c.corr) << st.corr;
    }
}

TEST(PairStatistics, NoCommonPointGivesNaN) {
    const PairStats st = pairstats::pair_statistics(CommonPoints{});
    EXPECT_TRUE(std::isnan(st.covar));
    EXPECT_TRUE(std::isnan(st.sig1));
    EXPECT_TRUE(std::isnan(st.sig2));
    EXPECT_TRUE(std::isnan(st.corr));
}

TEST(PairStatistics, OnePointHasZeroSpreadAndUndefinedCorrelation) {
    // One point: no deviation from the mean, so sig = covar = 0 and
    // corr = 0/0.
    const PairStats st = pairstats::pair_statistics({{3.5f}, {-2.0f}});
    EXPECT_EQ(st.sig1, 0.0f);
    EXPECT_EQ(st.sig2, 0.0f);
    EXPECT_EQ(st.covar, 0.0f);
    EXPECT_TRUE(std::isnan(st.corr));
}

struct ReportCase {
    const char* label;
    long long n1, n2, n;
    PairStats st;
    std::vector<std::string> expected;  // written out by hand
};

TEST(ReportLines, LayoutOfTheSixLines) {
    const float nan = std::nanf("");
    const ReportCase cases[] = {
        {"ordinary values",
         4,
         5,
         4,
         {2.5f, 1.118034f, 2.236068f, 1.0f},
         {" n1 = 4 n2 = 5", " 4 common points", " covar = 2.5", "sig1 =      1.11803",
          "sig2 =      2.23607", "corr =   1.000"}},
        {"negative correlation, rounding at the last decimal",
         12000,
         30000,
         22500,
         {-0.25f, 0.0000049f, 123456.789f, -0.8666f},
         {" n1 = 12000 n2 = 30000", " 22500 common points", " covar = -0.25", "sig1 =      0.00000",
          "sig2 = 123456.78906", "corr =  -0.867"}},
        {"no common point",
         2,
         3,
         0,
         {nan, nan, nan, nan},
         {" n1 = 2 n2 = 3", " 0 common points", " covar = NaN", "sig1 =          NaN",
          "sig2 =          NaN", "corr =     NaN"}},
        {"values too wide for their fields",
         1,
         1,
         1,
         {0.0f, 12345678.0f, 1.0f, -100.0f},
         {" n1 = 1 n2 = 1", " 1 common points", " covar = 0", "sig1 = ************",
          "sig2 =      1.00000", "corr = *******"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pairstats::report_lines(c.n1, c.n2, c.n, c.st), c.expected);
    }
}

}  // namespace
