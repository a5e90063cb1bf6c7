// check_statistics: refuses statistics whose single-precision sums overflowed.
#include "pairstats.h"

#include <cmath>

#include "textio.h"

namespace pairstats {

namespace {

[[noreturn]] void overflow(const char* which, std::size_t n) {
    throw textio::Error(
        textio::expected_found("residuals whose sums stay within single precision (below 3.4e38)",
                               std::string("sums of ") + which + " that overflow over the " +
                                   std::to_string(n) + " common points"));
}

}  // namespace

void check_statistics(const PairStats& st, std::size_t n) {
    // With no common point every statistic is NaN by construction, so nothing is checked and the
    // report of NaNs goes out.
    if (n == 0) return;
    if (!std::isfinite(st.sig1)) overflow("the first file's residuals", n);
    if (!std::isfinite(st.sig2)) overflow("the second file's residuals", n);
    if (!std::isfinite(st.covar)) overflow("the products of the two files' residuals", n);
    // A zero standard deviation makes the correlation 0/0, a NaN that is reported; only with both
    // deviations positive and finite is a non-finite correlation refused, with the message naming
    // their product.
    if (st.sig1 > 0.0f && st.sig2 > 0.0f && !std::isfinite(st.corr))
        overflow("the product of the two standard deviations", n);
}

}  // namespace pairstats
