// The maximum-likelihood noise amplitudes for fixed unit spectra: the
// optimality conditions of the Whittle likelihood hold at the result (zero
// gradient in a free amplitude, a gradient pointing out of the range at an
// amplitude on zero), the returned maximum is the likelihood there, no
// nearby admissible point is higher, and the simplex over log-ratios never
// finds a higher one.
#include "amplitudes.h"
#include "noisemod_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double FS = 365.25;

// A periodogram drawn around sum_c var[c] unit_c (chi-square with two
// degrees of freedom per frequency, as a periodogram is), with unit
// spectra of white noise and of power laws of the given indices.
struct Problem {
    int nf = 0, n_comp = 0;
    std::vector<double> P, unit;
};

Problem make_problem(int nf, const std::vector<double>& kappa, const std::vector<double>& var,
                     unsigned seed) {
    Problem pr;
    pr.nf = nf;
    pr.n_comp = static_cast<int>(kappa.size()) + 1;
    pr.unit.assign(static_cast<std::size_t>(pr.n_comp) * nf, 0.0);
    pr.P.assign(nf, 0.0);
    std::mt19937_64 rng(seed);
    std::exponential_distribution<double> expo(1.0);
    for (int j = 0; j < nf; ++j) {
        const double f = (j + 1) * FS / (2.0 * nf + 2.0);
        double e = 0.0;
        for (int c = 0; c < pr.n_comp; ++c) {
            const double u = c == 0 ? nms_unit_spectrum('W', 0.0, f, FS)
                                    : nms_unit_spectrum('P', kappa[c - 1], f, FS);
            pr.unit[static_cast<std::size_t>(c) * nf + j] = u;
            e += var[c] * u;
        }
        pr.P[j] = e * expo(rng);
    }
    return pr;
}

double loglik(const Problem& pr, const std::vector<double>& v) {
    double s = 0.0;
    for (int j = 0; j < pr.nf; ++j) {
        double e = 0.0;
        for (int c = 0; c < pr.n_comp; ++c)
            e += v[c] * pr.unit[static_cast<std::size_t>(c) * pr.nf + j];
        s -= std::log(e) + pr.P[j] / e;
    }
    return s;
}

struct Case {
    const char* what;
    std::vector<double> kappa;  // indices of the power laws
    std::vector<double> var;    // variances drawn from, white first
    int nf;
};

class AmplitudeMl : public ::testing::TestWithParam<Case> {};

TEST_P(AmplitudeMl, MeetsTheOptimalityConditions) {
    const Case& c = GetParam();
    for (unsigned seed : {1u, 2u, 3u}) {
        const Problem pr = make_problem(c.nf, c.kappa, c.var, seed);
        std::vector<double> sigma(pr.n_comp, 0.0), v(pr.n_comp);
        const double best =
            nms_amplitude_ml(pr.P.data(), pr.unit.data(), pr.nf, pr.n_comp, 0, sigma.data());
        for (int k = 0; k < pr.n_comp; ++k) v[k] = sigma[k] * sigma[k];
        EXPECT_NEAR(best, loglik(pr, v), 1e-9 * std::fabs(best)) << c.what << " seed " << seed;

        // Gradient d l / d v_c = sum_j U_cj (P_j - E_j) / E_j^2: zero for a
        // free amplitude, at most zero for one held at zero. Scaled by
        // v-independent sums so that the tolerance is relative.
        for (int k = 0; k < pr.n_comp; ++k) {
            double g = 0.0, scale = 0.0;
            for (int j = 0; j < pr.nf; ++j) {
                double e = 0.0;
                for (int q = 0; q < pr.n_comp; ++q)
                    e += v[q] * pr.unit[static_cast<std::size_t>(q) * pr.nf + j];
                const double u = pr.unit[static_cast<std::size_t>(k) * pr.nf + j];
                g += u * (pr.P[j] - e) / (e * e);
                scale += u * (pr.P[j] + e) / (e * e);
            }
            if (v[k] > 0)
                EXPECT_LT(std::fabs(g), 1e-7 * scale) << c.what << " component " << k;
            else
                EXPECT_LE(g, 1e-7 * scale) << c.what << " component " << k << " at zero";
        }

        // No admissible point nearby is higher.
        std::mt19937_64 rng(seed + 100);
        std::uniform_real_distribution<double> step(-1e-3, 1e-3);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<double> w = v;
            for (int k = 0; k < pr.n_comp; ++k)
                w[k] = std::max(0.0, v[k] * (1.0 + step(rng)) + 1e-6 * step(rng) * v[0]);
            EXPECT_LE(loglik(pr, w), best + 1e-9 * std::fabs(best)) << c.what;
        }

        // The simplex over log-ratios, which cannot reach a zero amplitude,
        // never does better.
        std::vector<double> s_simplex(pr.n_comp), model(pr.nf);
        const double simplex = nms_ratio_search(pr.P.data(), pr.unit.data(), pr.nf, pr.n_comp, 1e-6,
                                                s_simplex.data(), model.data());
        EXPECT_GE(best, simplex - 1e-9 * std::fabs(best)) << c.what;

        // A warm start from the result stays there.
        std::vector<double> again = sigma;
        const double warm =
            nms_amplitude_ml(pr.P.data(), pr.unit.data(), pr.nf, pr.n_comp, 1, again.data());
        EXPECT_NEAR(warm, best, 1e-12 * std::fabs(best)) << c.what;
        for (int k = 0; k < pr.n_comp; ++k)
            EXPECT_NEAR(again[k], sigma[k], 1e-6 * (sigma[0] + sigma[k])) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmplitudeMl,
    ::testing::Values(
        Case{"white and flicker", {-1.0}, {1.0, 4.0}, 2000},
        Case{"flicker without white (white on zero)", {-1.0}, {0.0, 9.0}, 2000},
        Case{"white alone in a white-plus-random-walk model", {-2.0}, {2.0, 0.0}, 1500},
        Case{"white, flicker and random walk", {-1.0, -2.0}, {1.0, 3.0, 0.5}, 3000},
        Case{"short series", {-1.3}, {1.5, 2.0}, 40}),
    [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

}  // namespace
