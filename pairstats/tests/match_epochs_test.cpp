// Matching of epochs: exact single-precision equality, every equal pair,
// in the order of comparing each epoch of the first file with each epoch of
// the second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "pairstats.h"

namespace {

using pairstats::CommonPoints;
using pairstats::ResidualSeries;

// Residual values that tell the positions apart: 100 + i in the first
// series, 200 + j in the second.
ResidualSeries series(const std::vector<float>& t, float base) {
    ResidualSeries s;
    s.t = t;
    // Each value is its base plus its position, so a matched value names where it came from. With
    // base 100, position 2 gives 102, and the checks below subtract the base to recover (i, j).
    for (std::size_t i = 0; i < t.size(); ++i) s.y.push_back(base + static_cast<float>(i));
    return s;
}

// NaN compares unequal to every float, itself included, so a NaN epoch can never be matched.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// One hand-written case holds the two epoch lists and every matched pair of positions, in the
// order match_epochs must give them.
struct MatchCase {
    const char* label;
    std::vector<float> t1, t2;
    std::vector<std::pair<int, int>> expected;  // (i, j) positions, in order
};

TEST(MatchEpochs, HandCases) {
    const MatchCase cases[] = {
        {"same epochs", {1, 2, 3}, {1, 2, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {"no epoch in common", {1, 2}, {3, 4}, {}},
        {"first series empty", {}, {1, 2}, {}},
        {"second series empty", {1, 2}, {}, {}},
        {"epoch twice in the first", {5, 5, 6}, {6, 5}, {{0, 1}, {1, 1}, {2, 0}}},
        {"epoch twice in the second, in its file order", {5}, {5, 7, 5}, {{0, 0}, {0, 2}}},
        {"2 times 3 repeats give 6 points",
         {4, 9, 4},
         {4, 4, 1, 4},
         {{0, 0}, {0, 1}, {0, 3}, {2, 0}, {2, 1}, {2, 3}}},
        {"files out of time order", {3, 1, 2}, {2, 3, 1}, {{0, 1}, {1, 2}, {2, 0}}},
        {"0 matches -0", {0.0f, -0.0f}, {-0.0f, 0.0f}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"NaN matches nothing, not even NaN", {NaN, 1}, {NaN, 1, NaN}, {{1, 1}}},
        {"infinities match their own sign", {INF, -INF}, {-INF, INF}, {{0, 1}, {1, 0}}},
        {"one unit in the last place apart: no match",
         {7.5f, std::nextafter(7.5f, 8.0f)},
         {std::nextafter(7.5f, 7.0f), 7.5f},
         {{0, 1}}},
        {"large epochs equal at single precision",
         {2000.00001f, 50000.5f},
         {2000.00002f, 50000.5f},
         {{0, 0}, {1, 1}}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Bases 100 and 200 keep the two series' values apart. These small integers are exact in
        // float, so EXPECT_EQ on them is an exact check.
        const CommonPoints p = pairstats::match_epochs(series(c.t1, 100), series(c.t2, 200));
        // ASSERT rather than EXPECT ends this case on a size mismatch, before the loop indexes
        // past the end of the shorter vector.
        ASSERT_EQ(p.s1.size(), c.expected.size());
        ASSERT_EQ(p.s2.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(p.s1[k], 100.0f + static_cast<float>(c.expected[k].first));
            EXPECT_EQ(p.s2[k], 200.0f + static_cast<float>(c.expected[k].second));
        }
    }
}

// The plain double loop over both files: the definition of the common
// points and their order.
CommonPoints double_loop(const ResidualSeries& a, const ResidualSeries& b) {
    // The outer loop runs over the first series and the inner over the second, so pairs come
    // ordered by i, then j. An epoch repeated m times in one series and n times in the other gives
    // m times n points.
    CommonPoints p;
    for (std::size_t i = 0; i < a.t.size(); ++i)
        for (std::size_t j = 0; j < b.t.size(); ++j)
            if (a.t[i] == b.t[j]) {
                p.s1.push_back(a.y[i]);
                p.s2.push_back(b.y[j]);
            }
    return p;
}

// memcpy gives the float's raw bits, so comparisons can tell -0 from 0 and can compare NaNs, which
// float == cannot.
std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Random series with many repeated epochs (a small pool of values, including
// both zeros and NaN): the hashed matching must give the double loop's
// points in its order, and hence bit-identical statistics.
TEST(MatchEpochs, SameAsDoubleLoopOnRandomSeries) {
    struct RandomCase {
        unsigned seed;
        int n1, n2, pool;
    };
    const RandomCase cases[] = {
        {1, 1500, 1700, 40},
        {2, 2000, 300, 500},
        {3, 50, 3000, 7},
        {4, 2500, 2500, 2000},
    };
    for (const RandomCase& c : cases) {
        SCOPED_TRACE(c.seed);
        // A fixed seed makes each case repeatable, and the trace names the seed on failure.
        std::mt19937 rng(c.seed);
        std::uniform_int_distribution<int> pick(0, c.pool - 1);
        std::uniform_real_distribution<float> resid(-50.0f, 50.0f);
        // k 0 gives -0, k 1 gives NaN, and other k give 2000 + k/8, which is exact in float; k = 3
        // gives 2000.375. A small pool means many repeated epochs.
        auto epoch = [&]() {
            const int k = pick(rng);
            if (k == 0) return -0.0f;
            if (k == 1) return NaN;
            return 2000.0f + static_cast<float>(k) * 0.125f;
        };
        ResidualSeries a, b;
        for (int i = 0; i < c.n1; ++i) {
            a.t.push_back(epoch());
            a.y.push_back(resid(rng));
        }
        for (int j = 0; j < c.n2; ++j) {
            // Every 17th epoch of the second series is +0. It must match the first series' -0 even
            // though their bit patterns differ.
            b.t.push_back(j % 17 == 0 ? 0.0f : epoch());
            b.y.push_back(resid(rng));
        }

        const CommonPoints want = double_loop(a, b);
        const CommonPoints got = pairstats::match_epochs(a, b);
        // Guards against an empty case in which no epoch is shared and the comparison would prove
        // nothing.
        ASSERT_GT(want.s1.size(), 0u);
        ASSERT_EQ(got.s1.size(), want.s1.size());
        ASSERT_EQ(got.s2.size(), want.s2.size());
        // Starts at the size to mean no difference; the loop lowers it to the first index where
        // the points differ.
        std::size_t first_diff = want.s1.size();
        for (std::size_t k = 0; k < want.s1.size(); ++k)
            if (bits(got.s1[k]) != bits(want.s1[k]) || bits(got.s2[k]) != bits(want.s2[k])) {
                first_diff = k;
                break;
            }
        EXPECT_EQ(first_diff, want.s1.size()) << "points differ from the double loop";

        // Float sums round differently in another order, so identical statistic bits confirm the
        // points arrived in the double loop's order.
        const pairstats::PairStats sg = pairstats::pair_statistics(got);
        const pairstats::PairStats sw = pairstats::pair_statistics(want);
        EXPECT_EQ(bits(sg.covar), bits(sw.covar));
        EXPECT_EQ(bits(sg.sig1), bits(sw.sig1));
        EXPECT_EQ(bits(sg.sig2), bits(sw.sig2));
        EXPECT_EQ(bits(sg.corr), bits(sw.corr));
    }
}

}  // namespace
