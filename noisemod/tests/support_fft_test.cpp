// The companion library's complex FFT against a direct Fourier sum in long
// double: the radix-4 transform of power-of-two lengths (radix-4 stages
// only, or a radix-2 stage last) and the mixed-radix one of smooth lengths,
// both directions, out of place and in place where the plan allows it.
#include "nms_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The direct sum of x (interleaved re, im) with exp(sign 2 pi i j k / n).
std::vector<double> direct_dft(const std::vector<double>& x, int n, int sign) {
    const long double two_pi = 6.283185307179586476925286766559L;
    std::vector<double> out(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; k++) {
        long double re = 0.0L, im = 0.0L;
        for (int j = 0; j < n; j++) {
            const long double a = sign * two_pi * static_cast<long double>((1LL * j * k) % n) / n;
            const long double c = std::cos(a), s = std::sin(a);
            re += x[2 * j] * c - x[2 * j + 1] * s;
            im += x[2 * j] * s + x[2 * j + 1] * c;
        }
        out[2 * k] = static_cast<double>(re);
        out[2 * k + 1] = static_cast<double>(im);
    }
    return out;
}

double max_abs_diff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); i++) d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
}

struct Length {
    int n;
    bool in_place;  // the radix-4 plans accept in == out
};

class FftLengths : public ::testing::TestWithParam<Length> {};

TEST_P(FftLengths, MatchTheDirectSumToRoundOff) {
    const int n = GetParam().n;
    std::vector<double> x(2 * static_cast<std::size_t>(n)), y(x.size()), z(x.size());
    for (std::size_t i = 0; i < x.size(); i++)
        x[i] = std::sin(0.37 * static_cast<double>(i * i) + 1.0) + 0.1 * static_cast<double>(i % 3);
    nms_fft* plan = nms_fft_new(n);
    ASSERT_NE(plan, nullptr);
    // Rounding grows like log n times the size of the sums (about sqrt n).
    const double tol = 1e-14 * std::sqrt(static_cast<double>(n)) * std::log2(2.0 * n);
    nms_fft_forward(plan, x.data(), y.data());
    EXPECT_LE(max_abs_diff(y, direct_dft(x, n, -1)), tol) << "forward, n = " << n;
    nms_fft_inverse(plan, x.data(), z.data());
    EXPECT_LE(max_abs_diff(z, direct_dft(x, n, +1)), tol) << "inverse, n = " << n;
    if (GetParam().in_place) {
        std::vector<double> w = x;
        nms_fft_forward(plan, w.data(), w.data());
        EXPECT_EQ(w, y) << "forward in place, n = " << n;
        nms_fft_inverse(plan, w.data(), w.data());
        for (std::size_t i = 0; i < w.size(); i++) w[i] /= n;
        EXPECT_LE(max_abs_diff(w, x), tol) << "round trip in place, n = " << n;
    }
    nms_fft_free(plan);
}

INSTANTIATE_TEST_SUITE_P(Cases, FftLengths,
                         ::testing::Values(Length{2, true}, Length{4, true}, Length{8, true},
                                           Length{16, true}, Length{32, true}, Length{64, true},
                                           Length{512, true}, Length{1024, true}, Length{12, false},
                                           Length{30, false}, Length{750, false}));

TEST(FftSizes, ConvolutionGridsArePowersOfTwoAndPeriodogramGridsSmooth) {
    const int conv[][2] = {{1, 2}, {2, 2}, {3, 4}, {14600, 16384}, {16384, 16384}, {16385, 32768}};
    for (const auto& c : conv) EXPECT_EQ(nms_fft_convolution_size(c[0]), c[1]) << c[0];
    // Beyond the largest power of two an int holds: a smooth length, no
    // overflow.
    const int huge = 1600000000;
    EXPECT_EQ(nms_fft_convolution_size(huge), nms_fft_good_size(huge));
    EXPECT_GE(nms_fft_good_size(huge), huge);
    EXPECT_EQ(nms_fft_good_size(7300), 7500);
}

}  // namespace
