// fft.cpp: the complex FFT of the companion library behind a C interface.
// Lengths whose prime factors are 2, 3 and 5 (the convolution grids, powers
// of two, and the periodogram grid, whose length fixes the frequencies)
// use a mixed-radix Stockham transform written here; lengths with a larger
// prime factor use KissFFT's header-only C++ template (BSD-3-Clause) in
// double precision.
//
// The Stockham transform reads one buffer and writes the other at every
// stage, so no digit reversal is needed. Its stages are of radix 4 while 4
// divides what is left of the length, then one of radix 2, then of radix 3
// and 5. Their twiddle factors are tabled per stage from cos and sin of
// their own angles (no recurrence), which keeps its rounding error at that
// of a table-driven transform, O(log n) units of rounding. It does about
// half the instructions of the template at the convolution lengths used
// here; at the periodogram grid of 7500 points, about 60 % of them in
// plain C++, 40 % on SSE2 and 15 % on AVX2 (measured).
//
// Its butterflies come in three forms, chosen once per plan: plain C++,
// SSE2 (one complex number per register, every x86-64 processor) and AVX2
// (two per register, chosen when the processor has it), written once over
// the arithmetic of each. All three round alike: each complex product is
// re wr - im wi, re wi + im wr with every product rounded (no fused
// multiply-add), and the radix-3 and radix-5 butterflies take their sums
// in one order, so a transform gives the same bits on every processor.
// (Fused multiply-adds in the AVX2 products would save about 6 % of its
// time, measured on powers of two, at the price of that sameness; radix-8
// stages on AVX2 were slower, the butterflies being held by their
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
// where the processor has it. They are the shared templates below inlined
// into functions compiled for AVX2 (flatten), which GCC does; clang
// refuses AVX vectors passed through the templates, which are compiled
// without it, so a clang build has the SSE2 and plain forms only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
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

// The constants of the radix-3 and radix-5 butterflies.
constexpr double SIN_1_3 = 0.86602540378443864676372317075293618;   // sin(2 pi / 3)
constexpr double COS_1_5 = 0.30901699437494742410229341718281906;   // cos(2 pi / 5)
constexpr double COS_2_5 = -0.80901699437494742410229341718281906;  // cos(4 pi / 5)
constexpr double SIN_1_5 = 0.95105651629515357211643933337938214;   // sin(2 pi / 5)
constexpr double SIN_2_5 = 0.58778525229247312916870595463907277;   // sin(4 pi / 5)

// The arithmetic of the butterflies on one instruction set: V holds one
// complex number (Scalar, Sse2) or two (Avx2), W a twiddle factor spread
// over V's layout. Every path does the same operations in the same order,
// each rounded alone, so that they give the same bits.
struct Scalar {
    struct V {
        double r, i;
    };
    using W = V;
    static constexpr std::size_t WIDTH = 1;  // complex numbers per V

    static V load(const double* p) { return {p[0], p[1]}; }
    static void store(double* p, V v) {
        p[0] = v.r;
        p[1] = v.i;
    }
    static V add(V a, V b) { return {a.r + b.r, a.i + b.i}; }
    static V sub(V a, V b) { return {a.r - b.r, a.i - b.i}; }
    static V scale(V a, double k) { return {a.r * k, a.i * k}; }
    // -i z forward, +i z inverse.
    template <bool Inverse>
    static V rot(V a) {
        return Inverse ? V{-a.i, a.r} : V{a.i, -a.r};
    }
    // The tabled twiddle at t, conjugated for the inverse.
    template <bool Inverse>
    static W twiddle(const double* t) {
        return {t[0], Inverse ? -t[1] : t[1]};
    }
    // re wr - im wi, re wi + im wr, every product rounded.
    static V times(V a, W w) { return {a.r * w.r - a.i * w.i, a.r * w.i + a.i * w.r}; }
};

#ifdef __SSE2__
// One complex number per register.
struct Sse2 {
    using V = __m128d;
    struct W {
        __m128d r, i;
    };
    static constexpr std::size_t WIDTH = 1;

    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V scale(V a, double k) { return _mm_mul_pd(a, _mm_set1_pd(k)); }
    // The swapped pair with one sign flipped (a product by -1, exact).
    template <bool Inverse>
    static V rot(V a) {
        const __m128d sign = Inverse ? _mm_set_pd(1.0, -1.0) : _mm_set_pd(-1.0, 1.0);
        return _mm_mul_pd(_mm_shuffle_pd(a, a, 1), sign);
    }
    template <bool Inverse>
    static W twiddle(const double* t) {
        return {_mm_set1_pd(t[0]), _mm_set1_pd(Inverse ? -t[1] : t[1])};
    }
    // Exactly the scalar re wr - im wi, re wi + im wr (a product by -1 and
    // an addition are exact, and no contraction is allowed).
    static V times(V a, W w) {
        const __m128d swapped = _mm_shuffle_pd(a, a, 1);
        return _mm_add_pd(_mm_mul_pd(a, w.r),
                          _mm_mul_pd(_mm_mul_pd(swapped, w.i), _mm_set_pd(1.0, -1.0)));
    }
};
#endif

#ifdef NMS_FFT_HAVE_AVX2
// Two complex numbers per register: two neighbouring q under one twiddle
// (twiddle), or two neighbouring butterflies with their own (twiddles).
struct Avx2 {
    using V = __m256d;
    struct W {
        __m256d r, i;
    };
    static constexpr std::size_t WIDTH = 2;

    NMS_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
    NMS_AVX2 static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    NMS_AVX2 static V add(V a, V b) { return _mm256_add_pd(a, b); }
    NMS_AVX2 static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    NMS_AVX2 static V scale(V a, double k) { return _mm256_mul_pd(a, _mm256_set1_pd(k)); }
    template <bool Inverse>
    NMS_AVX2 static V rot(V a) {
        const __m256d flip =
            Inverse ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
        return _mm256_xor_pd(_mm256_permute_pd(a, 0x5), flip);
    }
    template <bool Inverse>
    NMS_AVX2 static W twiddle(const double* t) {
        return {_mm256_set1_pd(t[0]), _mm256_set1_pd(Inverse ? -t[1] : t[1])};
    }
    // The tabled twiddles at t and t + 2, of two neighbouring butterflies.
    template <bool Inverse>
    NMS_AVX2 static W twiddles(const double* t) {
        const __m256d w = _mm256_loadu_pd(t);
        const __m256d conj = Inverse ? _mm256_set1_pd(-0.0) : _mm256_setzero_pd();
        return {_mm256_movedup_pd(w), _mm256_xor_pd(_mm256_permute_pd(w, 0xf), conj)};
    }
    // re wr - im wi in the even lanes, im wr + re wi in the odd ones.
    NMS_AVX2 static V times(V a, W w) {
        return _mm256_addsub_pd(_mm256_mul_pd(a, w.r),
                                _mm256_mul_pd(_mm256_permute_pd(a, 0x5), w.i));
    }
};
#endif

// The butterflies and stages below are written once for the three
// instruction sets; those of AVX2 are only ever inlined into functions
// compiled for it (avx2:: below), where the vectors they pass are in
// registers, so GCC's note on the calling convention of AVX vectors in
// functions compiled without AVX does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The R-point transform of v[0 .. R-1] in place, before the twiddles:
// v[k] = sum_j v[j] exp(-+2 pi i j k / R) (minus forward).
template <class O, int R, bool Inverse>
inline void butterfly(typename O::V* v) {
    using V = typename O::V;
    if constexpr (R == 2) {
        const V a = v[0], b = v[1];
        v[0] = O::add(a, b);
        v[1] = O::sub(a, b);
    } else if constexpr (R == 3) {
        const V t1 = O::add(v[1], v[2]);
        const V m = O::sub(v[0], O::scale(t1, 0.5));
        const V d = O::template rot<Inverse>(O::scale(O::sub(v[1], v[2]), SIN_1_3));
        v[0] = O::add(v[0], t1);
        v[1] = O::add(m, d);
        v[2] = O::sub(m, d);
    } else if constexpr (R == 4) {
        const V apc = O::add(v[0], v[2]), amc = O::sub(v[0], v[2]);
        const V bpd = O::add(v[1], v[3]);
        const V j = O::template rot<Inverse>(O::sub(v[1], v[3]));
        v[0] = O::add(apc, bpd);
        v[1] = O::add(amc, j);
        v[2] = O::sub(apc, bpd);
        v[3] = O::sub(amc, j);
    } else {
        static_assert(R == 5, "radix 2, 3, 4 or 5");
        const V t1 = O::add(v[1], v[4]), t2 = O::add(v[2], v[3]);
        const V t3 = O::sub(v[1], v[4]), t4 = O::sub(v[2], v[3]);
        const V m1 = O::add(O::add(v[0], O::scale(t1, COS_1_5)), O::scale(t2, COS_2_5));
        const V m2 = O::add(O::add(v[0], O::scale(t1, COS_2_5)), O::scale(t2, COS_1_5));
        const V n1 = O::template rot<Inverse>(O::add(O::scale(t3, SIN_1_5), O::scale(t4, SIN_2_5)));
        const V n2 = O::template rot<Inverse>(O::sub(O::scale(t3, SIN_2_5), O::scale(t4, SIN_1_5)));
        v[0] = O::add(O::add(v[0], t1), t2);
        v[1] = O::add(m1, n1);
        v[2] = O::add(m2, n2);
        v[3] = O::sub(m2, n2);
        v[4] = O::sub(m1, n1);
    }
}

// The butterflies of one p over q = 0 .. s-1: input j at x + j ms
// complex numbers, output k at y + k s, twiddled by w[k-1] when Twiddled.
template <class O, int R, bool Inverse, bool Twiddled>
inline void over_q(const double* x, std::size_t ms, double* y, std::size_t s,
                   const typename O::W* w) {
    for (std::size_t q = 0; q < 2 * s; q += 2 * O::WIDTH) {
        typename O::V v[R];
        for (int j = 0; j < R; j++) v[j] = O::load(x + 2 * ms * j + q);
        butterfly<O, R, Inverse>(v);
        O::store(y + q, v[0]);
        for (int k = 1; k < R; k++)
            O::store(y + 2 * s * k + q, Twiddled ? O::times(v[k], w[k - 1]) : v[k]);
    }
}

// Butterflies p0 .. p1-1 of a radix-R stage of sub-length len = R m
// repeated s times: the element (q, p + j m) of x, j = 0 .. R-1, goes to
// (q, R p + k) of y after the butterfly and the twiddle w^(k p)
// (w = exp(-2 pi i / len); none at p = 0, where it is 1). The stage's
// table holds w^(k p) for k = 1 .. R-1, each power in consecutive p, as
// interleaved (re, im).
template <class O, int R, bool Inverse>
inline void stage_over_q(const double* x, double* y, std::size_t m, std::size_t s, const double* tw,
                         std::size_t p0, std::size_t p1) {
    for (std::size_t p = p0; p < p1; p++) {
        const double* a = x + 2 * s * p;
        double* y0 = y + 2 * s * R * p;
        if (p == 0) {
            over_q<O, R, Inverse, false>(a, m * s, y0, s, nullptr);
            continue;
        }
        typename O::W w[R - 1];
        for (int k = 1; k < R; k++)
            w[k - 1] = O::template twiddle<Inverse>(tw + 2 * (m * (k - 1) + p));
        over_q<O, R, Inverse, true>(a, m * s, y0, s, w);
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#ifdef NMS_FFT_HAVE_AVX2
// The AVX2 stages, every call inlined into these functions compiled for
// AVX2 (flatten). Over q where the stride is even (all stages of an even
// length but the first); over p in a first stage (stride 1): p and p + 1
// together, their outputs R p .. R p + 2R - 1 stored by pairs, an odd last
// p by the SSE2 butterfly, which rounds alike.
namespace avx2 {

template <int R, bool Inverse>
NMS_AVX2 __attribute__((flatten)) void stage_over_q(const double* x, double* y, std::size_t m,
                                                    std::size_t s, const double* tw) {
    ::stage_over_q<Avx2, R, Inverse>(x, y, m, s, tw, 0, m);
}

template <int R, bool Inverse>
NMS_AVX2 __attribute__((flatten)) void stage_over_p(const double* x, double* y, std::size_t m,
                                                    const double* tw) {
    const std::size_t pairs = m / 2 * 2;
    for (std::size_t p = 0; p < pairs; p += 2) {
        __m256d v[R];
        for (int j = 0; j < R; j++) v[j] = _mm256_loadu_pd(x + 2 * (m * j + p));
        butterfly<Avx2, R, Inverse>(v);
        // The twiddles of p and p + 1 (1 at p = 0, where the products are
        // exact).
        for (int k = 1; k < R; k++)
            v[k] = Avx2::times(v[k], Avx2::twiddles<Inverse>(tw + 2 * (m * (k - 1) + p)));
        double* out = y + 2 * R * p;
        int k = 0;
        for (; k + 1 < R; k += 2) {
            _mm256_storeu_pd(out + 2 * k, _mm256_permute2f128_pd(v[k], v[k + 1], 0x20));
            _mm256_storeu_pd(out + 2 * (R + k), _mm256_permute2f128_pd(v[k], v[k + 1], 0x31));
        }
        if (k < R) {
            _mm_storeu_pd(out + 2 * k, _mm256_castpd256_pd128(v[k]));
            _mm_storeu_pd(out + 2 * (R + k), _mm256_extractf128_pd(v[k], 1));
        }
    }
    if (pairs < m) ::stage_over_q<Sse2, R, Inverse>(x, y, m, 1, tw, pairs, m);
}

}  // namespace avx2
#endif

// Stockham transform of a length n >= 2 whose prime factors are 2, 3 and
// 5: stages of radix 4 from the full length down while 4 divides what is
// left, then one of radix 2, then radix 3 and radix 5 (a power of two:
// radix 4, one radix-2 stage last when log2 n is odd). Data are
// interleaved (re, im) doubles.
class Stockham {
  public:
    Stockham(int n, Isa isa) : n_(n), isa_(isa) {
        const double pi = 3.14159265358979323846;
        int len = n, stride = 1;
        while (len > 1) {
            const int r = len % 4 == 0 ? 4 : len % 2 == 0 ? 2 : len % 3 == 0 ? 3 : 5;
            const int m = len / r;
            stages_.push_back(
                {r, static_cast<std::size_t>(m), static_cast<std::size_t>(stride), tw_.size()});
            if (m > 1)
                for (int k = 1; k < r; k++)
                    for (int p = 0; p < m; p++) {
                        // exp(-2 pi i k p / len) from its own angle.
                        const double a = 2.0 * pi * k * p / len;
                        tw_.push_back(std::cos(a));
                        tw_.push_back(-std::sin(a));
                    }
            len = m;
            stride *= r;
        }
    }

    int size() const { return n_; }

    // Forward (exp(-i ...)) when inverse is false, unnormalised; work holds
    // 2 n doubles, the other buffer of the stages.
    void run(const double* in, double* out, bool inverse, double* work) const {
        const std::size_t stages = stages_.size();
        // Stage i writes to out when (stages - 1 - i) is even, so that the
        // last one does; the first reads in, copied aside when it is out.
        double* buf[2] = {out, work};
        const double* src = in;
        if (in == out && (stages - 1) % 2 == 0) {
            std::memcpy(work, in, sizeof(double) * 2 * static_cast<std::size_t>(n_));
            src = work;
        }
        for (std::size_t i = 0; i < stages; i++) {
            double* dst = buf[(stages - 1 - i) % 2];
            if (inverse)
                stage<true>(stages_[i], src, dst);
            else
                stage<false>(stages_[i], src, dst);
            src = dst;
        }
    }

  private:
    struct Stage {
        int radix;
        std::size_t m, stride;  // sub-length radix m, repeated stride times
        std::size_t tw;         // offset of its twiddles in tw_
    };

    template <bool Inverse>
    void stage(const Stage& st, const double* x, double* y) const {
        switch (st.radix) {
            case 2:
                return stage<2, Inverse>(st, x, y);
            case 3:
                return stage<3, Inverse>(st, x, y);
            case 4:
                return stage<4, Inverse>(st, x, y);
            default:
                return stage<5, Inverse>(st, x, y);
        }
    }

    template <int R, bool Inverse>
    void stage(const Stage& st, const double* x, double* y) const {
        const double* tw = tw_.data() + st.tw;
#ifdef NMS_FFT_HAVE_AVX2
        if (isa_ == Isa::avx2 && st.stride % 2 == 0)
            return avx2::stage_over_q<R, Inverse>(x, y, st.m, st.stride, tw);
        if (isa_ == Isa::avx2 && st.stride == 1 && st.m >= 2)
            return avx2::stage_over_p<R, Inverse>(x, y, st.m, tw);
#endif
#ifdef __SSE2__
        if (isa_ != Isa::scalar)
            return stage_over_q<Sse2, R, Inverse>(x, y, st.m, st.stride, tw, 0, st.m);
#endif
        stage_over_q<Scalar, R, Inverse>(x, y, st.m, st.stride, tw, 0, st.m);
    }

    int n_;
    Isa isa_;
    std::vector<Stage> stages_;
    std::vector<double> tw_;
};

// Whether a length has a prime factor beyond 5: KissFFT's template
// transforms it, through a scratch buffer of the plan.
bool rough(int n) {
    for (int f : {2, 3, 5})
        while (n % f == 0) n /= f;
    return n > 1;
}

// Whether the in-house transform takes the length.
bool smooth(int n) {
    return n >= 2 && !rough(n);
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
    std::unique_ptr<Stockham> stockham;
    std::unique_ptr<kissfft<double>> forward;
    std::unique_ptr<kissfft<double>> inverse;
    // The Stockham plans' own second buffer, for a thread whose scratch
    // cannot grow (out of memory), taken by one such thread at a time; the
    // same lock serialises KissFFT's transforms of lengths with a factor
    // beyond 5, whose scratch buffer is the plan's.
    Doubles spare;
    bool serial = false;
    mutable std::mutex lock;

    nms_fft(int n, Isa isa) {
        const std::size_t len = static_cast<std::size_t>(n);
        if (smooth(n)) {
            stockham.reset(new Stockham(n, isa));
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
        if (stockham) {
            double* work = thread_scratch(2 * static_cast<std::size_t>(stockham->size()));
            if (work) {
                stockham->run(in, out, inv, work);
            } else {
                std::lock_guard<std::mutex> hold(lock);
                stockham->run(in, out, inv, spare.get());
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
    if (!smooth(n) || path < NMS_FFT_SCALAR || path > NMS_FFT_AVX2) return nullptr;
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
