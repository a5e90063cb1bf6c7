// pair_statistics: covariance, standard deviations and correlation of the
// residual pairs at the common epochs.
//
// Every operation is single precision and the sums run in point order, so
// that the results are reproducible to the last bit (the build forbids
// fused multiply-adds and reassociation). The square roots are taken in
// double precision and rounded back to single.
#include "pairstats.h"

#include <cmath>
#include <limits>

namespace pairstats {

PairStats pair_statistics(const CommonPoints& p) {
    const std::size_t n = p.s1.size();
    if (n == 0) {
        // 0/0 for every statistic: report not-a-number outright.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    const float fn = static_cast<float>(n);

    // Means.
    float sum1 = 0.0f, sum2 = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        sum1 += p.s1[k];
        sum2 += p.s2[k];
    }
    const float m1 = sum1 / fn;
    const float m2 = sum2 / fn;

    // Squared and crossed deviations from the means.
    float s11 = 0.0f, s22 = 0.0f, s12 = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        const float d1 = p.s1[k] - m1;
        const float d2 = p.s2[k] - m2;
        s11 += d1 * d1;
        s22 += d2 * d2;
        s12 += d1 * d2;
    }

    PairStats st;
    st.sig1 = static_cast<float>(std::sqrt(static_cast<double>(s11 / fn)));
    st.sig2 = static_cast<float>(std::sqrt(static_cast<double>(s22 / fn)));
    st.covar = s12 / fn;
    st.corr = st.covar / (st.sig1 * st.sig2);
    return st;
}

}  // namespace pairstats
