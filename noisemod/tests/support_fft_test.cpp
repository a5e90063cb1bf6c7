// The companion library's complex FFT against a direct Fourier sum in long
// double: the Stockham transform of powers of two (radix-4 stages only, or
// a radix-2 stage last) and of the other products of 2, 3 and 5 (every
// mix of radix 4, 2, 3 and 5 stages), and the generic one of lengths with
// a larger prime factor, both directions, out of place and in place where
// the plan allows it; the Stockham transform's instruction sets against
// one another, and one plan used by several threads at once.
#include "nms_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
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
    bool in_place;  // the Stockham plans accept in == out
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

// Powers of two: beyond 1024, the lengths of the convolution grids, log2 n
// odd (a radix-2 stage last) and even.
const int POWERS[] = {2, 4, 8, 16, 32, 64, 512, 1024, 2048, 4096, 8192, 16384};

// Smooth lengths, every mix of stages: 6 (radix 2 3), 10 (2 5), 12 (4 3)
// and 30 (2 3 5), whose first stage has an odd number of butterflies (the
// AVX2 form pairs them); 60 (4 3 5), 90 (2 3 3 5), 750 (2 3 5 5 5),
// 1000 (4 2 5 5 5: a radix-2 stage with twiddles), 7500 (4 3 5 5 5 5: the
// periodogram grid of 7,300 days), 9000 (4 2 3 3 5 5 5), 14400
// (4 4 4 3 3 5 5); odd ones, whose strides after the first stage are odd:
// 3, 5, 45 (3 3 5).
const int SMOOTH[] = {6, 10, 12, 30, 60, 90, 750, 1000, 7500, 9000, 14400, 3, 5, 45};

// Both, in place, and 462 = 2 3 7 11, left to the generic transform.
std::vector<Length> lengths() {
    std::vector<Length> all;
    for (int n : POWERS) all.push_back({n, true});
    for (int n : SMOOTH) all.push_back({n, true});
    all.push_back({462, false});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, FftLengths, ::testing::ValuesIn(lengths()));

// The plain, SSE2 and AVX2 butterflies round alike: every instruction set
// the processor has gives the bits of the plain one, at every power of two
// and at the smooth lengths (the short ones and the odd last butterfly of
// a first stage take the narrower forms where the wide ones do not fit).
TEST(FftPaths, GiveTheSameBitsOnEveryInstructionSet) {
    std::vector<int> lengths;
    for (int n = 2; n <= 16384; n *= 2) lengths.push_back(n);
    lengths.insert(lengths.end(), std::begin(SMOOTH), std::end(SMOOTH));
    bool any_wide = false;
    for (int path : {NMS_FFT_SSE2, NMS_FFT_AVX2}) {
        nms_fft* probe = nms_fft_new_path(2, path);
        if (!probe) continue;
        nms_fft_free(probe);
        any_wide = true;
        for (int n : lengths) {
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
    for (int n : {4096, 7500}) {
        const std::vector<double> x = signal(n);
        std::vector<double> want(x.size()), got(x.size());
        nms_fft* plain = nms_fft_new_path(n, NMS_FFT_SCALAR);
        nms_fft* chosen = nms_fft_new(n);
        nms_fft_forward(plain, x.data(), want.data());
        nms_fft_forward(chosen, x.data(), got.data());
        EXPECT_EQ(got, want) << "n = " << n;
        nms_fft_free(plain);
        nms_fft_free(chosen);
    }
    EXPECT_EQ(nms_fft_new_path(462, NMS_FFT_SCALAR), nullptr) << "a prime factor beyond 5";
    EXPECT_EQ(nms_fft_new_path(1, NMS_FFT_SCALAR), nullptr) << "shorter than 2";
    EXPECT_EQ(nms_fft_new_path(16, 7), nullptr) << "no such instruction set";
    if (!any_wide) GTEST_SKIP() << "this processor has neither SSE2 nor AVX2";
}

// Threads sharing one plan, each transforming its own signal over and over
// (the Stockham transform of powers of two and of a smooth length in its
// threads' scratch buffers, a length with a factor 7 and 11 through
// KissFFT's generic butterfly), get what one thread alone gets.
TEST(FftThreads, SharePlansAndGetWhatOneThreadGets) {
    for (int n : {4096, 8192, 7500, 462}) {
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
