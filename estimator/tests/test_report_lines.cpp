// Fit report of kelvor: fixed lines, summary block, importance ranking and
// per-plate statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "report.h"
#include "test_fit_support.h"

using kelvor::Fit;
using kelvor::Tables;

namespace {

// A fit result set by hand: residuals, covariances and importances chosen
// by the test, not computed.
Fit fit_of(const Tables& t, const std::vector<double>& res, const std::vector<double>& hdiag) {
    // Two observations per listed site and three parameters per plate. ndof may come out zero or
    // negative, as the summary cases below rely on.
    Fit f;
    f.nobs = 2 * t.nfix;
    f.npar = 3 * t.nplate;
    f.ndof = f.nobs - f.npar;
    f.res = res;
    f.velmod.assign(f.nobs, 0.0);
    f.hdiag = hdiag;
    f.covmod.assign(t.nfix, kelvor::Cov2{0, 0, 0});
    return f;
}

TEST(ReportLines, FixedTextsAndSummaryBlock) {
    const std::vector<std::string> conf = kelvor::confidence_lines();
    const std::vector<std::string> expect = {"    %      DCHI2 (2dof)", "   68.3     2.30 ",
                                             "   90.0     4.61 ",       "   95.4     6.17 ",
                                             "   99.0     9.21 ",       "   99.99   18.40 "};
    EXPECT_EQ(conf, expect);

    // F10.3 fits 500000.000 in exactly ten characters, but 1500000.000 needs eleven, so only CHI2
    // overflows to asterisks.
    const struct {
        const char* label;
        double chi2;
        int ndof;
        double ratio;
        std::vector<std::string> lines;
    } cases[] = {
        {"ordinary values",
         18.4,
         6,
         18.4 / 6,
         {"  CHI2      =     18.400", "  dof       =          6", "  CHI^2/dof =      3.067"}},
        {"no degree of freedom",
         0.0,
         0,
         std::numeric_limits<double>::quiet_NaN(),
         {"  CHI2      =      0.000", "  dof       =          0", "  CHI^2/dof =        NaN"}},
        {"one site on a plate",
         2.5,
         -1,
         -2.5,
         {"  CHI2      =      2.500", "  dof       =         -1", "  CHI^2/dof =     -2.500"}},
        {"only the wider value fills F10.3 with asterisks",
         1.5e6,
         3,
         5e5,
         {"  CHI2      = **********", "  dof       =          3", "  CHI^2/dof = 500000.000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The ratio is passed in rather than computed, so NaN and negative ratios reach the
        // formatter as given.
        EXPECT_EQ(kelvor::summary_lines(c.chi2, c.ndof, c.ratio), c.lines);
    }
}

TEST(ReportLines, TwoSiteWrmsExample) {
    // Two sites with rE = 3, rN = 4, sigma 1: WRMS 3, 4 and sqrt(50/4);
    // chi2 50 on 2*2-3 = 1 degree of freedom. With no model covariance dchi2
    // is 9 + 16 = 25.
    Tables t = kelvor_test::tables_of(
        {{0, 0, 0, 0, 1, 1, 0, "AAAA", "NA"}, {90, 0, 0, 0, 1, 1, 0, "BBBB", "NA"}});
    // Residuals are ordered east, north per site.
    const Fit f = fit_of(t, {3, 4, 3, 4}, {0.5, 0.5, 1, 1});
    const std::vector<std::string> expect = {
        " PLATE NA",
        " Residuals:",
        "      E(mm/yr)    N(mm/yr)      sigE        sigN      Fix_Sta       dchi2",
        "        3.00        4.00        1.00        1.00        AAAA       25.00    NA",
        "        3.00        4.00        1.00        1.00        BBBB       25.00    NA",
        " WRMS (mm/yr): East    North     Tot",
        "            3.000     4.000     3.536",
        "  RMS (mm/yr): East    North",
        "            3.000     4.000",
        "  CHI2      =     50.000",
        "  dof       =          1",
        "  CHI^2/dof =     50.000",
        " ===================================================",
    };
    EXPECT_EQ(kelvor::plate_lines(t, f, 0), expect);
    // Pins the header width so the column alignment of the rows is checked too.
    EXPECT_EQ(expect[2].size(), 73u);
}

TEST(ReportLines, DchiUsesFullBlockWithModelCovariance) {
    // M = covvel + covmod = [[2, 1], [1, 2]]: M^-1 = [[2, -1], [-1, 2]] / 3;
    // r = (1, 2): dchi2 = (2*1 + 2*4 - 2*1*2) / 3 = 2.
    Tables t = kelvor_test::tables_of(
        {{0, 0, 0, 0, 1, 1, 0.5, "AAAA", "NA"}, {90, 0, 0, 0, 1, 1, 0, "BBBB", "NA"}});
    // Only AAAA carries a residual, (1, 2).
    Fit f = fit_of(t, {1, 2, 0, 0}, {0, 0, 0, 0});
    // Together with the site's own covariance [[1, 0.5], [0.5, 1]], this gives the M of the
    // comment above.
    f.covmod[0] = kelvor::Cov2{1, 0.5, 1};
    const kelvor::PlateStats s = kelvor::plate_stats(t, f, 0);
    EXPECT_NEAR(s.dchi2[0], 2.0, 1e-14);
    // The plate chi-square uses the variances alone: 1 + 4.
    EXPECT_NEAR(s.chi2, 5.0, 1e-14);
}

TEST(ReportLines, ImportanceRankingKeepsSiteOrderOnTies) {
    struct Case {
        const char* label;
        std::vector<double> hdiag;  // east, north per site
        std::vector<int> order;
    };
    // Each site's sum is east plus north. In "descending with a tie" the sums are 1, 2, 1, 3, so
    // the order is 3, 1, 0, 2, with sites 0 and 2 kept in site order.
    const Case cases[] = {
        {"three equal sites", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0, 1, 2}},
        {"descending with a tie", {0.5, 0.5, 1.0, 1.0, 0.25, 0.75, 2.0, 1.0}, {3, 1, 0, 2}},
        {"already descending", {2, 2, 1, 1, 0.5, 0.5, 0.1, 0.1}, {0, 1, 2, 3}},
        {"ascending", {0.1, 0, 0.2, 0, 0.3, 0, 0.4, 0}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<kelvor_test::FixedSite> sites;
        const char* names[] = {"AAAA", "BBBB", "CCCC", "DDDD"};
        for (std::size_t j = 0; j < c.hdiag.size() / 2; ++j)
            sites.push_back({10.0 * j, 0, 0, 0, 1, 1, 0, names[j], "NA"});
        Tables t = kelvor_test::tables_of(sites);
        const Fit f = fit_of(t, std::vector<double>(c.hdiag.size(), 0.0), c.hdiag);
        const kelvor::Importance imp = kelvor::rank_importance(t, f);
        EXPECT_EQ(imp.irank, c.order);
        // psum comes back sorted along with irank, non-increasing.
        for (std::size_t i = 1; i < imp.psum.size(); ++i) EXPECT_GE(imp.psum[i - 1], imp.psum[i]);
    }

    // The table of three equal sites: 33.3 each, cumulative 33.3, 66.7, 100.0.
    Tables t = kelvor_test::tables_of({{0, 0, 0, 0, 1, 1, 0, "AAAA", "NA"},
                                       {10, 0, 0, 0, 1, 1, 0, "BBBB", "EU"},
                                       {20, 0, 0, 0, 1, 1, 0, "CCCC", "NA"}});
    // Each site sums to 1.0 out of 3.0: 33.3 percent each.
    const Fit f = fit_of(t, std::vector<double>(6, 0.0), {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    const std::vector<std::string> expect = {
        " Data Importance Table",
        "      Site      East     North      Tot        %        %cum",
        "      AAAA      0.50      0.50      1.00      33.3      33.3    NA  Data Importance Table",
        "      BBBB      0.50      0.50      1.00      33.3      66.7    EU  Data Importance Table",
        "      CCCC      0.50      0.50      1.00      33.3     100.0    NA  Data Importance Table",
        " sum = 3",
    };
    EXPECT_EQ(kelvor::importance_lines(t, f), expect);
    // The header width fixes the column positions of the rows above.
    EXPECT_EQ(expect[1].size(), 60u);
}

// The ranking as the report defines it: straight insertion, each pair
// moved left past smaller values only.
void straight_insertion(std::vector<double>& psum, std::vector<int>& irank) {
    for (std::size_t j = 1; j < psum.size(); ++j) {
        const double a = psum[j];
        const int b = irank[j];
        std::size_t i = j;
        while (i > 0 && psum[i - 1] < a) {
            psum[i] = psum[i - 1];
            irank[i] = irank[i - 1];
            --i;
        }
        psum[i] = a;
        irank[i] = b;
    }
}

TEST(ReportLines, RankingEqualsStraightInsertionOnRandomInputsWithTies) {
    struct Case {
        const char* label;
        int n;             // values per input
        int distinct;      // values drawn from this many levels: many ties
        double nan_share;  // share of NaN values
    };
    const Case cases[] = {
        {"empty and single", 1, 1, 0.0},
        {"two levels", 50, 2, 0.0},
        {"ten levels, 400 values", 400, 10, 0.0},
        {"many distinct values", 300, 100000, 0.0},
        {"ties, zeros of both signs and infinities", 200, 6, 0.0},
        {"ties with NaNs among them", 300, 5, 0.05},
        {"mostly NaN", 60, 3, 0.7},
    };
    // Fixed seed, so every run draws the same inputs.
    std::mt19937 gen(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int trial = 0; trial < 30; ++trial) {
            std::uniform_int_distribution<int> level(0, c.distinct - 1);
            std::uniform_real_distribution<double> u(0.0, 1.0);
            // For the n == 1 case, trials alternate between empty and one-element inputs.
            const int n = c.n == 1 ? trial % 2 : c.n;
            std::vector<double> psum(n);
            for (double& v : psum) {
                const int l = level(gen);
                // Drawing from a few levels scaled by 0.001 produces many exact ties.
                v = 0.001 * l;
                // -0.0 and 0.0 compare equal and so form a tie. 0.25 fills two of the six slots
                // and so appears twice as often.
                if (c.distinct == 6) {
                    const double special[6] = {0.0, -0.0, INFINITY, -INFINITY, 0.25, 0.25};
                    v = special[l];
                }
                // NaN replaces a value after the level draw, so NaNs fall among the ties.
                if (u(gen) < c.nan_share) v = std::numeric_limits<double>::quiet_NaN();
            }
            std::vector<int> irank(n);
            for (int j = 0; j < n; ++j) irank[j] = j;
            std::vector<double> ps = psum, pi = psum;
            std::vector<int> rs = irank, ri = irank;
            kelvor::rank_descending(ps, rs);
            straight_insertion(pi, ri);
            // Rankings must agree exactly, including the placement of ties and NaNs.
            ASSERT_EQ(rs, ri) << "trial " << trial;
            for (int j = 0; j < n; ++j) {
                // NaN never equals NaN, so NaN positions are compared through isnan. ASSERT_EQ
                // treats 0.0 and -0.0 as equal.
                ASSERT_EQ(std::isnan(ps[j]), std::isnan(pi[j]));
                if (!std::isnan(pi[j])) {
                    ASSERT_EQ(ps[j], pi[j]);
                }
            }
        }
    }
}

}  // namespace
