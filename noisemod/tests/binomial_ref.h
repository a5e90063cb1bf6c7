// Independent reference for the power-law filter coefficients:
// h_k = (-1)^k * binomial(degree, k).
//  - whole degree >= 0: the integer binomial coefficient from Pascal's
//    triangle (0 for k > degree);
//  - any other degree: Gamma(k - degree) / (Gamma(-degree) * k!), from
//    lgamma with the signs of the Gamma values taken from tgamma.
#ifndef NOISEMOD_TEST_BINOMIAL_REF_H
#define NOISEMOD_TEST_BINOMIAL_REF_H

#include <cmath>
#include <vector>

inline double binomial_filter_ref(double degree, int k) {
    if (degree >= 0.0 && degree == std::floor(degree)) {
        const int d = static_cast<int>(degree);
        if (k > d) return 0.0;
        std::vector<double> row(1, 1.0);  // Pascal's triangle up to row d
        for (int r = 1; r <= d; ++r) {
            std::vector<double> next(r + 1, 1.0);
            for (int j = 1; j < r; ++j) next[j] = row[j - 1] + row[j];
            row = next;
        }
        return (k % 2 == 0 ? 1.0 : -1.0) * row[k];
    }
    const double x = k - degree;
    const double sign_num = std::signbit(std::tgamma(x)) ? -1.0 : 1.0;
    const double sign_den = std::signbit(std::tgamma(-degree)) ? -1.0 : 1.0;
    return sign_num * sign_den *
           std::exp(std::lgamma(x) - std::lgamma(-degree) - std::lgamma(k + 1.0));
}

#endif
