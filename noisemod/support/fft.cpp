// fft.cpp: the complex FFT of the companion library behind a C interface.
// Lengths that are powers of two (the convolution grids, chosen so) use a
// radix-4 Stockham transform written here; other lengths (the periodogram
// grid, whose length fixes the frequencies) use KissFFT's header-only C++
// template (BSD-3-Clause) in double precision.
//
// The Stockham transform reads one buffer and writes the other at every
// stage, so no bit reversal is needed, and its twiddle factors are tabled
// per stage from cos and sin of their own angles (no recurrence), which
// keeps its rounding error at that of a table-driven transform, O(log n)
// units of rounding. It does about half the instructions of the template
// at the convolution lengths used here.
#include "nms_internal.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <kissfft/kissfft.hh>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Radix-4 Stockham transform of a power-of-two length n >= 2: stages of
// radix 4 from the full length down, one radix-2 stage last when log2 n is
// odd. Data are interleaved (re, im) doubles.
class Radix4 {
  public:
    explicit Radix4(int n) : n_(n), work_(2 * static_cast<std::size_t>(n)) {
        const double pi = 3.14159265358979323846;
        for (int len = n; len >= 4; len /= 4) {
            const int quarter = len / 4;
            for (int p = 0; p < quarter; p++)
                for (int r = 1; r <= 3; r++) {
                    // exp(-2 pi i r p / len) from its own angle.
                    const double a = 2.0 * pi * r * p / len;
                    tw_.push_back(std::cos(a));
                    tw_.push_back(-std::sin(a));
                }
        }
    }

    // Forward (exp(-i ...)) when inverse is false, unnormalised.
    void run(const double* in, double* out, bool inverse) const {
        int stages = 0;
        for (int len = n_; len >= 2; len = len >= 4 ? len / 4 : 1) stages++;
        // Stage s writes to out when (stages - 1 - s) is even, so that the
        // last one does; the first reads in, copied aside when it is out.
        double* buf[2] = {out, work_.data()};
        const double* src = in;
        if (in == out && (stages - 1) % 2 == 0) {
            std::memcpy(work_.data(), in, sizeof(double) * 2 * static_cast<std::size_t>(n_));
            src = work_.data();
        }
        const double* tw = tw_.data();
        int len = n_, stride = 1, s = 0;
        for (; len >= 4; len /= 4, stride *= 4, s++) {
            double* dst = buf[(stages - 1 - s) % 2];
            if (inverse)
                stage4<true>(src, dst, len, stride, tw);
            else
                stage4<false>(src, dst, len, stride, tw);
            tw += 6 * static_cast<std::size_t>(len / 4);
            src = dst;
        }
        if (len == 2) stage2(src, buf[0], stride);
    }

  private:
    // One radix-4 stage of a sub-length len repeated stride times: the
    // element (q, p + j len/4) of src, j = 0..3, goes to (q, 4p + j) of dst
    // after the butterfly and the twiddle w^(j p) (none at p = 0, where it
    // is 1).
    template <bool Inverse>
    static void stage4(const double* x, double* y, int len, int stride, const double* tw) {
        const int quarter = len / 4;
        const std::size_t s = static_cast<std::size_t>(stride);
        for (int p = 0; p < quarter; p++) {
            const double* a = x + 2 * s * p;
            const double* b = x + 2 * s * (p + quarter);
            const double* c = x + 2 * s * (p + 2 * quarter);
            const double* d = x + 2 * s * (p + 3 * quarter);
            double* y0 = y + 2 * s * (4 * p);
            if (p == 0)
                butterflies<Inverse, false>(a, b, c, d, y0, s, tw);
            else
                butterflies<Inverse, true>(a, b, c, d, y0, s, tw + 6 * p);
        }
    }

#ifdef __SSE2__
    // (re, im) times (wr, wi) with two lanes: exactly the scalar
    // re wr - im wi, re wi + im wr (a product by -1 and an addition are
    // exact, and no contraction is allowed).
    static __m128d times(__m128d t, __m128d wr, __m128d wi, __m128d neg_re) {
        const __m128d swapped = _mm_shuffle_pd(t, t, 1);
        return _mm_add_pd(_mm_mul_pd(t, wr), _mm_mul_pd(_mm_mul_pd(swapped, wi), neg_re));
    }

    template <bool Inverse, bool Twiddled>
    static void butterflies(const double* a, const double* b, const double* c, const double* d,
                            double* y0, std::size_t s, const double* tw) {
        double *y1 = y0 + 2 * s, *y2 = y1 + 2 * s, *y3 = y2 + 2 * s;
        const double sg = Inverse ? -1.0 : 1.0;  // conjugates the twiddles
        const __m128d neg_re = _mm_set_pd(1.0, -1.0);
        // -i z forward, +i z inverse, as a sign on the swapped pair.
        const __m128d rot = Inverse ? _mm_set_pd(1.0, -1.0) : _mm_set_pd(-1.0, 1.0);
        __m128d w1r = _mm_set1_pd(1.0), w1i = w1r, w2r = w1r, w2i = w1r, w3r = w1r, w3i = w1r;
        if (Twiddled) {
            w1r = _mm_set1_pd(tw[0]);
            w1i = _mm_set1_pd(sg * tw[1]);
            w2r = _mm_set1_pd(tw[2]);
            w2i = _mm_set1_pd(sg * tw[3]);
            w3r = _mm_set1_pd(tw[4]);
            w3i = _mm_set1_pd(sg * tw[5]);
        }
        for (std::size_t q = 0; q < 2 * s; q += 2) {
            const __m128d va = _mm_loadu_pd(a + q), vb = _mm_loadu_pd(b + q);
            const __m128d vc = _mm_loadu_pd(c + q), vd = _mm_loadu_pd(d + q);
            const __m128d apc = _mm_add_pd(va, vc), amc = _mm_sub_pd(va, vc);
            const __m128d bpd = _mm_add_pd(vb, vd), bmd = _mm_sub_pd(vb, vd);
            const __m128d j = _mm_mul_pd(_mm_shuffle_pd(bmd, bmd, 1), rot);
            const __m128d t1 = _mm_add_pd(amc, j), t2 = _mm_sub_pd(apc, bpd);
            const __m128d t3 = _mm_sub_pd(amc, j);
            _mm_storeu_pd(y0 + q, _mm_add_pd(apc, bpd));
            if (Twiddled) {
                _mm_storeu_pd(y1 + q, times(t1, w1r, w1i, neg_re));
                _mm_storeu_pd(y2 + q, times(t2, w2r, w2i, neg_re));
                _mm_storeu_pd(y3 + q, times(t3, w3r, w3i, neg_re));
            } else {
                _mm_storeu_pd(y1 + q, t1);
                _mm_storeu_pd(y2 + q, t2);
                _mm_storeu_pd(y3 + q, t3);
            }
        }
    }
#else
    template <bool Inverse, bool Twiddled>
    static void butterflies(const double* a, const double* b, const double* c, const double* d,
                            double* y0, std::size_t s, const double* tw) {
        double *y1 = y0 + 2 * s, *y2 = y1 + 2 * s, *y3 = y2 + 2 * s;
        const double sg = Inverse ? -1.0 : 1.0;  // conjugates the twiddles
        double w1r = 1.0, w1i = 0.0, w2r = 1.0, w2i = 0.0, w3r = 1.0, w3i = 0.0;
        if (Twiddled) {
            w1r = tw[0];
            w1i = sg * tw[1];
            w2r = tw[2];
            w2i = sg * tw[3];
            w3r = tw[4];
            w3i = sg * tw[5];
        }
        for (std::size_t q = 0; q < 2 * s; q += 2) {
            const double apcr = a[q] + c[q], apci = a[q + 1] + c[q + 1];
            const double amcr = a[q] - c[q], amci = a[q + 1] - c[q + 1];
            const double bpdr = b[q] + d[q], bpdi = b[q + 1] + d[q + 1];
            // -i (b - d) forward, +i (b - d) inverse.
            const double bmdr = b[q] - d[q], bmdi = b[q + 1] - d[q + 1];
            const double jr = Inverse ? -bmdi : bmdi, ji = Inverse ? bmdr : -bmdr;
            const double t1r = amcr + jr, t1i = amci + ji;
            const double t2r = apcr - bpdr, t2i = apci - bpdi;
            const double t3r = amcr - jr, t3i = amci - ji;
            y0[q] = apcr + bpdr;
            y0[q + 1] = apci + bpdi;
            if (Twiddled) {
                y1[q] = t1r * w1r - t1i * w1i;
                y1[q + 1] = t1r * w1i + t1i * w1r;
                y2[q] = t2r * w2r - t2i * w2i;
                y2[q + 1] = t2r * w2i + t2i * w2r;
                y3[q] = t3r * w3r - t3i * w3i;
                y3[q + 1] = t3r * w3i + t3i * w3r;
            } else {
                y1[q] = t1r;
                y1[q + 1] = t1i;
                y2[q] = t2r;
                y2[q + 1] = t2i;
                y3[q] = t3r;
                y3[q + 1] = t3i;
            }
        }
    }
#endif

    // The last stage of an odd power of two: stride pairs (q, q + stride).
    static void stage2(const double* x, double* y, int stride) {
        const std::size_t s = static_cast<std::size_t>(stride);
        for (std::size_t q = 0; q < 2 * s; q += 2) {
            const double ar = x[q], ai = x[q + 1], br = x[q + 2 * s], bi = x[q + 2 * s + 1];
            y[q] = ar + br;
            y[q + 1] = ai + bi;
            y[q + 2 * s] = ar - br;
            y[q + 2 * s + 1] = ai - bi;
        }
    }

    int n_;
    std::vector<double> tw_;
    mutable std::vector<double> work_;  // the other buffer of the stages
};

bool power_of_two(int n) {
    return n >= 2 && (n & (n - 1)) == 0;
}

}  // namespace

struct nms_fft {
    std::unique_ptr<Radix4> radix4;
    std::unique_ptr<kissfft<double>> forward;
    std::unique_ptr<kissfft<double>> inverse;
    explicit nms_fft(int n) {
        const std::size_t len = static_cast<std::size_t>(n);
        if (power_of_two(n)) {
            radix4.reset(new Radix4(n));
        } else {
            forward.reset(new kissfft<double>(len, false));
            inverse.reset(new kissfft<double>(len, true));
        }
    }
};

extern "C" nms_fft* nms_fft_new(int n) {
    // The plan's tables are vectors: their allocation failing throws, which
    // must not cross into C.
    try {
        return new nms_fft(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" void nms_fft_free(nms_fft* plan) {
    delete plan;
}

extern "C" void nms_fft_forward(const nms_fft* plan, const double* in, double* out) {
    if (plan->radix4) {
        plan->radix4->run(in, out, false);
        return;
    }
    plan->forward->transform(reinterpret_cast<const std::complex<double>*>(in),
                             reinterpret_cast<std::complex<double>*>(out));
}

extern "C" void nms_fft_inverse(const nms_fft* plan, const double* in, double* out) {
    if (plan->radix4) {
        plan->radix4->run(in, out, true);
        return;
    }
    plan->inverse->transform(reinterpret_cast<const std::complex<double>*>(in),
                             reinterpret_cast<std::complex<double>*>(out));
}

extern "C" int nms_fft_good_size(int n) {
    if (n < 2) return 2;
    for (int m = n;; m++) {
        if (m % 2 != 0) continue;
        int r = m;
        while (r % 2 == 0) r /= 2;
        while (r % 3 == 0) r /= 3;
        while (r % 5 == 0) r /= 5;
        if (r == 1) return m;
    }
}

extern "C" int nms_fft_convolution_size(int n) {
    // Beyond the largest power of two an int holds, a smooth length.
    const int largest = 1 << 30;
    if (n > largest) return nms_fft_good_size(n);
    int m = 2;
    while (m < n) m *= 2;
    return m;
}
