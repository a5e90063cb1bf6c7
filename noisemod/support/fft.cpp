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
//
// Its butterflies come in three forms, chosen once per plan: plain C++,
// SSE2 (one complex number per register, every x86-64 processor) and AVX2
// (two per register, chosen when the processor has it). All three round
// alike: each complex product is re wr - im wi, re wi + im wr with every
// product rounded (no fused multiply-add), so a transform gives the same
// bits on every processor. (Fused multiply-adds in the AVX2 products would
// save about 6 % of its time, measured, at the price of that sameness;
// radix-8 stages on AVX2 were slower, the butterflies being held by their
// arithmetic rather than by the passes over memory.)
//
// Several threads may use one plan at once. The second buffer of the
// stages is a scratch buffer of the calling thread, grown on demand, or,
// when it cannot grow, the plan's own buffer under the plan's lock; that
// lock also serialises KissFFT's lengths with a factor beyond 5, whose
// template keeps a scratch buffer in the plan.
#include "nms_internal.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <kissfft/kissfft.hh>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// The AVX2 butterflies are compiled for that instruction set function by
// function, whatever the flags of the rest of the build, and run only
// where the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NMS_FFT_HAVE_AVX2 1
#define NMS_AVX2 __attribute__((target("avx2")))
#endif

namespace {

enum class Isa { scalar = NMS_FFT_SCALAR, sse2 = NMS_FFT_SSE2, avx2 = NMS_FFT_AVX2 };

bool isa_available(Isa isa) {
    switch (isa) {
        case Isa::scalar:
            return true;
        case Isa::sse2:
#ifdef __SSE2__
            return true;
#else
            return false;
#endif
        case Isa::avx2:
#ifdef NMS_FFT_HAVE_AVX2
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

Isa widest_isa() {
    if (isa_available(Isa::avx2)) return Isa::avx2;
    if (isa_available(Isa::sse2)) return Isa::sse2;
    return Isa::scalar;
}

// The twiddles of one butterfly, conjugated for the inverse.
struct Twiddles {
    double w1r, w1i, w2r, w2i, w3r, w3i;
};

// The twiddle table of a stage of sub-length len holds, for p = 0 ..
// len/4 - 1, w^p, then w^2p, then w^3p (w = exp(-2 pi i / len)) as
// interleaved (re, im): each power in consecutive p, so that two
// neighbouring butterflies load theirs together.
template <bool Inverse>
Twiddles twiddles_at(const double* tw, std::size_t quarter, std::size_t p) {
    const double sg = Inverse ? -1.0 : 1.0;  // conjugates the twiddles
    const double *t1 = tw + 2 * p, *t2 = t1 + 2 * quarter, *t3 = t2 + 2 * quarter;
    return {t1[0], sg * t1[1], t2[0], sg * t2[1], t3[0], sg * t3[1]};
}

// Butterflies in plain C++: the element q (0 <= q < s) of a, b, c and d
// gives that of y0 .. y3 (each s complex numbers apart), twiddled by w
// when Twiddled.
struct Scalar {
    template <bool Inverse, bool Twiddled>
    static void butterflies(const double* a, const double* b, const double* c, const double* d,
                            double* y0, std::size_t s, const Twiddles& w) {
        double *y1 = y0 + 2 * s, *y2 = y1 + 2 * s, *y3 = y2 + 2 * s;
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
                y1[q] = t1r * w.w1r - t1i * w.w1i;
                y1[q + 1] = t1r * w.w1i + t1i * w.w1r;
                y2[q] = t2r * w.w2r - t2i * w.w2i;
                y2[q + 1] = t2r * w.w2i + t2i * w.w2r;
                y3[q] = t3r * w.w3r - t3i * w.w3i;
                y3[q + 1] = t3r * w.w3i + t3i * w.w3r;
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

    // The last stage of an odd power of two: s pairs (q, q + s).
    static void radix2(const double* x, double* y, std::size_t s) {
        for (std::size_t q = 0; q < 2 * s; q += 2) {
            const double ar = x[q], ai = x[q + 1], br = x[q + 2 * s], bi = x[q + 2 * s + 1];
            y[q] = ar + br;
            y[q + 1] = ai + bi;
            y[q + 2 * s] = ar - br;
            y[q + 2 * s + 1] = ai - bi;
        }
    }
};

#ifdef __SSE2__
// The same butterflies with one complex number per register.
struct Sse2 {
    // (re, im) times (wr, wi): exactly the scalar re wr - im wi,
    // re wi + im wr (a product by -1 and an addition are exact, and no
    // contraction is allowed).
    static __m128d times(__m128d t, __m128d wr, __m128d wi, __m128d neg_re) {
        const __m128d swapped = _mm_shuffle_pd(t, t, 1);
        return _mm_add_pd(_mm_mul_pd(t, wr), _mm_mul_pd(_mm_mul_pd(swapped, wi), neg_re));
    }

    template <bool Inverse, bool Twiddled>
    static void butterflies(const double* a, const double* b, const double* c, const double* d,
                            double* y0, std::size_t s, const Twiddles& w) {
        double *y1 = y0 + 2 * s, *y2 = y1 + 2 * s, *y3 = y2 + 2 * s;
        const __m128d neg_re = _mm_set_pd(1.0, -1.0);
        // -i z forward, +i z inverse, as a sign on the swapped pair.
        const __m128d rot = Inverse ? _mm_set_pd(1.0, -1.0) : _mm_set_pd(-1.0, 1.0);
        const __m128d w1r = _mm_set1_pd(w.w1r), w1i = _mm_set1_pd(w.w1i);
        const __m128d w2r = _mm_set1_pd(w.w2r), w2i = _mm_set1_pd(w.w2i);
        const __m128d w3r = _mm_set1_pd(w.w3r), w3i = _mm_set1_pd(w.w3i);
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

    static void radix2(const double* x, double* y, std::size_t s) {
        for (std::size_t q = 0; q < 2 * s; q += 2) {
            const __m128d va = _mm_loadu_pd(x + q), vb = _mm_loadu_pd(x + q + 2 * s);
            _mm_storeu_pd(y + q, _mm_add_pd(va, vb));
            _mm_storeu_pd(y + q + 2 * s, _mm_sub_pd(va, vb));
        }
    }
};
#endif

// One radix-4 stage of a sub-length len repeated stride times: the element
// (q, p + j len/4) of x, j = 0..3, goes to (q, 4p + j) of y after the
// butterfly and the twiddle w^(j p) (none at p = 0, where it is 1).
template <class K, bool Inverse>
void stage4(const double* x, double* y, int len, int stride, const double* tw) {
    const std::size_t quarter = static_cast<std::size_t>(len / 4);
    const std::size_t s = static_cast<std::size_t>(stride);
    for (std::size_t p = 0; p < quarter; p++) {
        const double* a = x + 2 * s * p;
        const double* b = x + 2 * s * (p + quarter);
        const double* c = x + 2 * s * (p + 2 * quarter);
        const double* d = x + 2 * s * (p + 3 * quarter);
        double* y0 = y + 2 * s * (4 * p);
        if (p == 0)
            K::template butterflies<Inverse, false>(a, b, c, d, y0, s, Twiddles{});
        else
            K::template butterflies<Inverse, true>(a, b, c, d, y0, s,
                                                   twiddles_at<Inverse>(tw, quarter, p));
    }
}

#ifdef NMS_FFT_HAVE_AVX2
// The butterflies with two complex numbers per register: over q, two
// neighbouring q under one twiddle, where the stride is at least 2 (all
// stages but the first); over p, two neighbouring butterflies with their
// own twiddles, in the first stage (stride 1). The products round as the
// scalar ones do.
namespace avx2 {

// (re, im) pairs times the twiddles (wr, wr', ...) and (wi, wi', ...):
// re wr - im wi in the even lanes, im wr + re wi in the odd ones.
NMS_AVX2 inline __m256d times(__m256d t, __m256d wr, __m256d wi) {
    return _mm256_addsub_pd(_mm256_mul_pd(t, wr), _mm256_mul_pd(_mm256_permute_pd(t, 0x5), wi));
}

// The four outputs of the butterflies of a, b, c, d before their twiddles.
struct Four {
    __m256d y0, t1, t2, t3;
};

template <bool Inverse>
NMS_AVX2 inline Four butterfly(__m256d a, __m256d b, __m256d c, __m256d d) {
    // -i z forward, +i z inverse: the swapped pair with one sign flipped.
    const __m256d flip =
        Inverse ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d apc = _mm256_add_pd(a, c), amc = _mm256_sub_pd(a, c);
    const __m256d bpd = _mm256_add_pd(b, d), bmd = _mm256_sub_pd(b, d);
    const __m256d j = _mm256_xor_pd(_mm256_permute_pd(bmd, 0x5), flip);
    return {_mm256_add_pd(apc, bpd), _mm256_add_pd(amc, j), _mm256_sub_pd(apc, bpd),
            _mm256_sub_pd(amc, j)};
}

template <bool Inverse, bool Twiddled>
NMS_AVX2 void over_q(const double* a, const double* b, const double* c, const double* d, double* y0,
                     std::size_t s, const Twiddles& w) {
    double *y1 = y0 + 2 * s, *y2 = y1 + 2 * s, *y3 = y2 + 2 * s;
    const __m256d w1r = _mm256_set1_pd(w.w1r), w1i = _mm256_set1_pd(w.w1i);
    const __m256d w2r = _mm256_set1_pd(w.w2r), w2i = _mm256_set1_pd(w.w2i);
    const __m256d w3r = _mm256_set1_pd(w.w3r), w3i = _mm256_set1_pd(w.w3i);
    for (std::size_t q = 0; q < 2 * s; q += 4) {
        const Four f = butterfly<Inverse>(_mm256_loadu_pd(a + q), _mm256_loadu_pd(b + q),
                                          _mm256_loadu_pd(c + q), _mm256_loadu_pd(d + q));
        _mm256_storeu_pd(y0 + q, f.y0);
        if (Twiddled) {
            _mm256_storeu_pd(y1 + q, times(f.t1, w1r, w1i));
            _mm256_storeu_pd(y2 + q, times(f.t2, w2r, w2i));
            _mm256_storeu_pd(y3 + q, times(f.t3, w3r, w3i));
        } else {
            _mm256_storeu_pd(y1 + q, f.t1);
            _mm256_storeu_pd(y2 + q, f.t2);
            _mm256_storeu_pd(y3 + q, f.t3);
        }
    }
}

// A stage of stride at least 2 (even).
template <bool Inverse>
NMS_AVX2 void stage4_over_q(const double* x, double* y, int len, int stride, const double* tw) {
    const std::size_t quarter = static_cast<std::size_t>(len / 4);
    const std::size_t s = static_cast<std::size_t>(stride);
    for (std::size_t p = 0; p < quarter; p++) {
        const double* a = x + 2 * s * p;
        const double* b = x + 2 * s * (p + quarter);
        const double* c = x + 2 * s * (p + 2 * quarter);
        const double* d = x + 2 * s * (p + 3 * quarter);
        double* y0 = y + 2 * s * (4 * p);
        if (p == 0)
            over_q<Inverse, false>(a, b, c, d, y0, s, Twiddles{});
        else
            over_q<Inverse, true>(a, b, c, d, y0, s, twiddles_at<Inverse>(tw, quarter, p));
    }
}

// The first stage (stride 1) of len/4 >= 2 butterflies: p and p + 1
// together, their outputs 4p .. 4p + 7 stored as two blocks of four.
template <bool Inverse>
NMS_AVX2 void stage4_over_p(const double* x, double* y, int len, const double* tw) {
    const std::size_t quarter = static_cast<std::size_t>(len / 4);
    const double *x1 = x + 2 * quarter, *x2 = x1 + 2 * quarter, *x3 = x2 + 2 * quarter;
    const double *t1 = tw, *t2 = t1 + 2 * quarter, *t3 = t2 + 2 * quarter;
    // Conjugates the twiddles of the inverse (a sign, exact).
    const __m256d conj = Inverse ? _mm256_set1_pd(-0.0) : _mm256_setzero_pd();
    for (std::size_t p = 0; p < 2 * quarter; p += 4) {
        const Four f = butterfly<Inverse>(_mm256_loadu_pd(x + p), _mm256_loadu_pd(x1 + p),
                                          _mm256_loadu_pd(x2 + p), _mm256_loadu_pd(x3 + p));
        // The twiddles of p and p + 1 (1 at p = 0, where the products are
        // exact).
        const __m256d w1 = _mm256_loadu_pd(t1 + p), w2 = _mm256_loadu_pd(t2 + p);
        const __m256d w3 = _mm256_loadu_pd(t3 + p);
        const __m256d y1 =
            times(f.t1, _mm256_movedup_pd(w1), _mm256_xor_pd(_mm256_permute_pd(w1, 0xf), conj));
        const __m256d y2 =
            times(f.t2, _mm256_movedup_pd(w2), _mm256_xor_pd(_mm256_permute_pd(w2, 0xf), conj));
        const __m256d y3 =
            times(f.t3, _mm256_movedup_pd(w3), _mm256_xor_pd(_mm256_permute_pd(w3, 0xf), conj));
        double* out = y + 4 * p;
        _mm256_storeu_pd(out, _mm256_permute2f128_pd(f.y0, y1, 0x20));
        _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(y2, y3, 0x20));
        _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(f.y0, y1, 0x31));
        _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(y2, y3, 0x31));
    }
}

// The last stage of an odd power of two, s >= 2 (even).
NMS_AVX2 void radix2(const double* x, double* y, std::size_t s) {
    for (std::size_t q = 0; q < 2 * s; q += 4) {
        const __m256d va = _mm256_loadu_pd(x + q), vb = _mm256_loadu_pd(x + q + 2 * s);
        _mm256_storeu_pd(y + q, _mm256_add_pd(va, vb));
        _mm256_storeu_pd(y + q + 2 * s, _mm256_sub_pd(va, vb));
    }
}

}  // namespace avx2
#endif

// Radix-4 Stockham transform of a power-of-two length n >= 2: stages of
// radix 4 from the full length down, one radix-2 stage last when log2 n is
// odd. Data are interleaved (re, im) doubles.
class Radix4 {
  public:
    Radix4(int n, Isa isa) : n_(n), isa_(isa) {
        const double pi = 3.14159265358979323846;
        for (int len = n; len >= 4; len /= 4) {
            const int quarter = len / 4;
            for (int r = 1; r <= 3; r++)
                for (int p = 0; p < quarter; p++) {
                    // exp(-2 pi i r p / len) from its own angle.
                    const double a = 2.0 * pi * r * p / len;
                    tw_.push_back(std::cos(a));
                    tw_.push_back(-std::sin(a));
                }
        }
    }

    int size() const { return n_; }

    // Forward (exp(-i ...)) when inverse is false, unnormalised; work holds
    // 2 n doubles, the other buffer of the stages.
    void run(const double* in, double* out, bool inverse, double* work) const {
        int stages = 0;
        for (int len = n_; len >= 2; len = len >= 4 ? len / 4 : 1) stages++;
        // Stage s writes to out when (stages - 1 - s) is even, so that the
        // last one does; the first reads in, copied aside when it is out.
        double* buf[2] = {out, work};
        const double* src = in;
        if (in == out && (stages - 1) % 2 == 0) {
            std::memcpy(work, in, sizeof(double) * 2 * static_cast<std::size_t>(n_));
            src = work;
        }
        const double* tw = tw_.data();
        int len = n_, stride = 1, s = 0;
        for (; len >= 4; len /= 4, stride *= 4, s++) {
            double* dst = buf[(stages - 1 - s) % 2];
            if (inverse)
                stage<true>(src, dst, len, stride, tw);
            else
                stage<false>(src, dst, len, stride, tw);
            tw += 6 * static_cast<std::size_t>(len / 4);
            src = dst;
        }
        if (len == 2) radix2(src, buf[0], static_cast<std::size_t>(stride));
    }

  private:
    template <bool Inverse>
    void stage(const double* x, double* y, int len, int stride, const double* tw) const {
#ifdef NMS_FFT_HAVE_AVX2
        if (isa_ == Isa::avx2 && stride > 1)
            return avx2::stage4_over_q<Inverse>(x, y, len, stride, tw);
        if (isa_ == Isa::avx2 && len >= 8) return avx2::stage4_over_p<Inverse>(x, y, len, tw);
#endif
#ifdef __SSE2__
        if (isa_ != Isa::scalar) return stage4<Sse2, Inverse>(x, y, len, stride, tw);
#endif
        stage4<Scalar, Inverse>(x, y, len, stride, tw);
    }

    void radix2(const double* x, double* y, std::size_t s) const {
#ifdef NMS_FFT_HAVE_AVX2
        if (isa_ == Isa::avx2 && s >= 2) return avx2::radix2(x, y, s);
#endif
#ifdef __SSE2__
        if (isa_ != Isa::scalar) return Sse2::radix2(x, y, s);
#endif
        Scalar::radix2(x, y, s);
    }

    int n_;
    Isa isa_;
    std::vector<double> tw_;
};

bool power_of_two(int n) {
    return n >= 2 && (n & (n - 1)) == 0;
}

// Whether a smooth length has a prime factor beyond 5, which KissFFT's
// template transforms through a scratch buffer of the plan.
bool rough(int n) {
    for (int f : {2, 3, 5})
        while (n % f == 0) n /= f;
    return n > 1;
}

struct FreeDoubles {
    void operator()(double* p) const { std::free(p); }
};
using Doubles = std::unique_ptr<double, FreeDoubles>;

// 64-byte aligned doubles, or null when out of memory.
Doubles allocate_doubles(std::size_t count) {
    const std::size_t bytes = (count * sizeof(double) + 63) / 64 * 64;
    return Doubles(static_cast<double*>(std::aligned_alloc(64, bytes)));
}

// The scratch buffer of the calling thread, at least count doubles: grown
// when a thread first needs more, then kept until the thread ends. Null
// when it cannot grow.
double* thread_scratch(std::size_t count) {
    thread_local Doubles buffer;
    thread_local std::size_t size = 0;
    if (size < count) {
        buffer.reset();
        size = 0;
        buffer = allocate_doubles(count);
        if (!buffer) return nullptr;
        size = count;
    }
    return buffer.get();
}

}  // namespace

struct nms_fft {
    std::unique_ptr<Radix4> radix4;
    std::unique_ptr<kissfft<double>> forward;
    std::unique_ptr<kissfft<double>> inverse;
    // The radix-4 plans' own second buffer, for a thread whose scratch
    // cannot grow (out of memory), taken by one such thread at a time; the
    // same lock serialises KissFFT's transforms of lengths with a factor
    // beyond 5, whose scratch buffer is the plan's.
    Doubles spare;
    bool serial = false;
    mutable std::mutex lock;

    nms_fft(int n, Isa isa) {
        const std::size_t len = static_cast<std::size_t>(n);
        if (power_of_two(n)) {
            radix4.reset(new Radix4(n, isa));
            spare = allocate_doubles(2 * len);
            if (!spare) throw std::bad_alloc();
        } else {
            forward.reset(new kissfft<double>(len, false));
            inverse.reset(new kissfft<double>(len, true));
            serial = rough(n);
            if (serial) {
                // One transform each way sizes the template's scratch
                // buffer, so that no later transform allocates.
                std::vector<std::complex<double>> x(len), y(len);
                forward->transform(x.data(), y.data());
                inverse->transform(x.data(), y.data());
            }
        }
    }

    void transform(const double* in, double* out, bool inv) const {
        if (radix4) {
            double* work = thread_scratch(2 * static_cast<std::size_t>(radix4->size()));
            if (work) {
                radix4->run(in, out, inv, work);
            } else {
                std::lock_guard<std::mutex> hold(lock);
                radix4->run(in, out, inv, spare.get());
            }
            return;
        }
        const auto* x = reinterpret_cast<const std::complex<double>*>(in);
        auto* y = reinterpret_cast<std::complex<double>*>(out);
        const kissfft<double>& k = inv ? *inverse : *forward;
        if (serial) {
            std::lock_guard<std::mutex> hold(lock);
            k.transform(x, y);
        } else {
            k.transform(x, y);
        }
    }
};

namespace {

nms_fft* new_plan(int n, Isa isa) {
    // The plan's tables are vectors: their allocation failing throws, which
    // must not cross into C.
    try {
        return new nms_fft(n, isa);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

extern "C" nms_fft* nms_fft_new(int n) {
    static const Isa widest = widest_isa();
    return new_plan(n, widest);
}

extern "C" nms_fft* nms_fft_new_path(int n, int path) {
    if (!power_of_two(n) || path < NMS_FFT_SCALAR || path > NMS_FFT_AVX2) return nullptr;
    const Isa isa = static_cast<Isa>(path);
    if (!isa_available(isa)) return nullptr;
    return new_plan(n, isa);
}

extern "C" void nms_fft_free(nms_fft* plan) {
    delete plan;
}

extern "C" void nms_fft_forward(const nms_fft* plan, const double* in, double* out) {
    plan->transform(in, out, false);
}

extern "C" void nms_fft_inverse(const nms_fft* plan, const double* in, double* out) {
    plan->transform(in, out, true);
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
