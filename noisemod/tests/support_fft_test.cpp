// The companion library's complex FFT against a direct Fourier sum in long
// double: the radix-4 transform of power-of-two lengths (radix-4 stages
// only, or a radix-2 stage last) and the mixed-radix one of smooth lengths,
// both directions, out of place and in place where the plan allows it; the
// radix-4 transform's instruction sets against one another, and one plan
// used by several threads at once.
#include "nms_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// The direct sum of x (interleaved re, im) with exp(sign 2 pi i j k / n),
// its n roots of unity tabled once from their own angles.
std::vector<double> direct_dft(const std::vector<double>& x, int n, int sign) {
    const long double two_pi = 6.283185307179586476925286766559L;
    std::vector<long double> c(n), s(n);
    for (int k = 0; k < n; k++) {
        const long double a = sign * two_pi * static_cast<long double>(k) / n;
        c[k] = std::cos(a);
        s[k] = std::sin(a);
    }
    std::vector<double> out(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; k++) {
        long double re = 0.0L, im = 0.0L;
        for (int j = 0, jk = 0; j < n; j++, jk = (jk + k) % n) {
            re += x[2 * j] * c[jk] - x[2 * j + 1] * s[jk];
            im += x[2 * j] * s[jk] + x[2 * j + 1] * c[jk];
        }
        out[2 * k] = static_cast<double>(re);
        out[2 * k + 1] = static_cast<double>(im);
    }
    return out;
}

// A signal without structure the transform could exploit.
std::vector<double> signal(int n) {
    std::vector<double> x(2 * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < x.size(); i++)
        x[i] = std::sin(0.37 * static_cast<double>(i * i) + 1.0) + 0.1 * static_cast<double>(i % 3);
    return x;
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
    const std::vector<double> x = signal(n);
    std::vector<double> y(x.size()), z(x.size());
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

// Beyond 1024, the lengths of the convolution grids: log2 n odd (a radix-2
// stage last) and even.
INSTANTIATE_TEST_SUITE_P(Cases, FftLengths,
                         ::testing::Values(Length{2, true}, Length{4, true}, Length{8, true},
                                           Length{16, true}, Length{32, true}, Length{64, true},
                                           Length{512, true}, Length{1024, true},
                                           Length{2048, true}, Length{4096, true},
                                           Length{8192, true}, Length{16384, true},
                                           Length{12, false}, Length{30, false}, Length{750, false},
                                           Length{462, false}));

// The plain, SSE2 and AVX2 butterflies round alike: every instruction set
// the processor has gives the bits of the plain one, at every power of two
// (the short ones take the narrower forms where the wide ones do not fit).
TEST(FftPaths, GiveTheSameBitsOnEveryInstructionSet) {
    bool any_wide = false;
    for (int path : {NMS_FFT_SSE2, NMS_FFT_AVX2}) {
        nms_fft* probe = nms_fft_new_path(2, path);
        if (!probe) continue;
        nms_fft_free(probe);
        any_wide = true;
        for (int n = 2; n <= 16384; n *= 2) {
            const std::vector<double> x = signal(n);
            nms_fft* plain = nms_fft_new_path(n, NMS_FFT_SCALAR);
            nms_fft* wide = nms_fft_new_path(n, path);
            ASSERT_NE(plain, nullptr);
            ASSERT_NE(wide, nullptr);
            std::vector<double> want(x.size()), got(x.size());
            nms_fft_forward(plain, x.data(), want.data());
            nms_fft_forward(wide, x.data(), got.data());
            EXPECT_EQ(got, want) << "forward, path " << path << ", n = " << n;
            nms_fft_inverse(plain, x.data(), want.data());
            nms_fft_inverse(wide, x.data(), got.data());
            EXPECT_EQ(got, want) << "inverse, path " << path << ", n = " << n;
            nms_fft_free(plain);
            nms_fft_free(wide);
        }
    }
    // The default plan is one of them.
    const std::vector<double> x = signal(4096);
    std::vector<double> want(x.size()), got(x.size());
    nms_fft* plain = nms_fft_new_path(4096, NMS_FFT_SCALAR);
    nms_fft* chosen = nms_fft_new(4096);
    nms_fft_forward(plain, x.data(), want.data());
    nms_fft_forward(chosen, x.data(), got.data());
    EXPECT_EQ(got, want);
    nms_fft_free(plain);
    nms_fft_free(chosen);
    EXPECT_EQ(nms_fft_new_path(12, NMS_FFT_SCALAR), nullptr) << "not a power of two";
    EXPECT_EQ(nms_fft_new_path(16, 7), nullptr) << "no such instruction set";
    if (!any_wide) GTEST_SKIP() << "this processor has neither SSE2 nor AVX2";
}

// Threads sharing one plan, each transforming its own signal over and over
// (the radix-4 transform in its threads' scratch buffers, a length with a
// factor 7 and 11 through KissFFT's generic butterfly), get what one thread
// alone gets.
TEST(FftThreads, SharePlansAndGetWhatOneThreadGets) {
    for (int n : {4096, 8192, 462}) {
        nms_fft* plan = nms_fft_new(n);
        ASSERT_NE(plan, nullptr);
        const int threads = 4, rounds = 30;
        std::vector<std::vector<double>> x(threads), want(threads), got(threads);
        for (int t = 0; t < threads; t++) {
            x[t] = signal(n);
            for (double& v : x[t]) v *= 1.0 + t;
            want[t].resize(x[t].size());
            nms_fft_forward(plan, x[t].data(), want[t].data());
        }
        std::vector<int> wrong(threads, 0);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++)
            pool.emplace_back([&, t] {
                std::vector<double> y(x[t].size());
                for (int r = 0; r < rounds; r++) {
                    nms_fft_forward(plan, x[t].data(), y.data());
                    if (y != want[t]) wrong[t]++;
                }
            });
        for (std::thread& th : pool) th.join();
        for (int t = 0; t < threads; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t << ", n = " << n;
        nms_fft_free(plan);
    }
}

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
