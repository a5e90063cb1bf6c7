// whittle_MLE: closed-form anchors, and the defining Whittle sum
// -sum[ln(s2 Pfull) + P/(s2 Pfull)] at s2 = mean of P/Pfull as an
// independent formula.
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(WhittleMLE, ClosedFormAnchors) {
    const double ln2 = std::log(2.0);
    const double e = std::exp(1.0);
    struct Case {
        const char* label;
        std::vector<double> P, Pfull;
        double scale, loglik;
    };
    const Case cases[] = {
        // P = Pfull: scale 1, result -(c1 + N); c1 = ln(1 e e^2) = 3.
        {"P equal to Pfull", {1.0, e, e * e}, {1.0, e, e * e}, 1.0, -(3.0 + 3.0)},
        // P = 4 Pfull: scale 2, result -(N ln 4 + c1 + N).
        {"P four times Pfull",
         {4.0, 4.0 * e, 4.0 * e * e},
         {1.0, e, e * e},
         2.0,
         -(3.0 * 2.0 * ln2 + 3.0 + 3.0)},
        // Flicker model 1/f at f = 1, 2, 4, 8, P = 4/f: c1 = -6 ln 2.
        {"power law, P four times Pfull",
         {4.0, 2.0, 1.0, 0.5},
         {1.0, 0.5, 0.25, 0.125},
         2.0,
         -(4.0 * 2.0 * ln2 - 6.0 * ln2 + 4.0)},
        // One point: scale sqrt(P/Pfull), result -(ln P + 1).
        {"one point", {9.0}, {4.0}, 1.5, -(std::log(9.0) + 1.0)},
        // The first point takes part like any other.
        {"first point counts", {0.0, 2.0}, {1.0, 1.0}, 1.0, -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        double r = -1.0;
        const double ll =
            whittle_MLE(c.P.data(), c.Pfull.data(), static_cast<int>(c.P.size()), &r, 0);
        EXPECT_NEAR(r, c.scale, 1e-15);
        EXPECT_NEAR(ll, c.loglik, 1e-13);
    }
}

TEST(WhittleMLE, MatchesTheWhittleSumAtTheBestScale) {
    const std::vector<double> P = {3.1, 0.4, 2.2, 7.9, 0.05, 1.3};
    const std::vector<double> Pfull = {2.0, 1.0, 0.5, 4.0, 0.1, 0.9};
    double s2 = 0.0;
    for (std::size_t j = 0; j < P.size(); ++j) s2 += P[j] / Pfull[j];
    s2 /= static_cast<double>(P.size());
    double ref = 0.0;
    for (std::size_t j = 0; j < P.size(); ++j)
        ref -= std::log(s2 * Pfull[j]) + P[j] / (s2 * Pfull[j]);

    double r = 0.0;
    const double ll = whittle_MLE(P.data(), Pfull.data(), 6, &r, 0);
    EXPECT_NEAR(ll, ref, 1e-12);
    EXPECT_NEAR(r * r, s2, 1e-14);
    // The result is the maximum over the scale: nearby scales do worse.
    for (double f : {0.9, 1.1}) {
        double other = 0.0;
        for (std::size_t j = 0; j < P.size(); ++j)
            other -= std::log(f * s2 * Pfull[j]) + P[j] / (f * s2 * Pfull[j]);
        EXPECT_GT(ll, other);
    }
}

TEST(WhittleMLE, NoPointsGiveNotANumber) {
    const double dummy = 1.0;
    for (int n : {0, -2}) {
        SCOPED_TRACE(n);
        double r = 0.0;
        const double ll = whittle_MLE(&dummy, &dummy, n, &r, 0);
        EXPECT_TRUE(std::isnan(r));
        EXPECT_TRUE(std::isnan(ll));
    }
}

TEST(WhittleMLE, EndFlagHasNoEffect) {
    const double P[] = {1.5, 2.5, 0.3};
    const double Pfull[] = {1.0, 3.0, 0.2};
    double r0 = 0.0;
    const double ll0 = whittle_MLE(P, Pfull, 3, &r0, 0);
    for (int flag : {1, -1, 12345}) {
        SCOPED_TRACE(flag);
        double r = 0.0;
        EXPECT_EQ(whittle_MLE(P, Pfull, 3, &r, flag), ll0);
        EXPECT_EQ(r, r0);
    }
}

}  // namespace
