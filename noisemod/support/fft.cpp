// fft.cpp: the complex FFT of the companion library, KissFFT's header-only
// C++ template (BSD-3-Clause) in double precision behind a C interface.
#include "nms_internal.h"

#include <complex>
#include <new>

#include <kissfft/kissfft.hh>

struct nms_fft {
    kissfft<double> forward;
    kissfft<double> inverse;
    explicit nms_fft(int n)
        : forward(static_cast<std::size_t>(n), false), inverse(static_cast<std::size_t>(n), true) {}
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
    plan->forward.transform(reinterpret_cast<const std::complex<double>*>(in),
                            reinterpret_cast<std::complex<double>*>(out));
}

extern "C" void nms_fft_inverse(const nms_fft* plan, const double* in, double* out) {
    plan->inverse.transform(reinterpret_cast<const std::complex<double>*>(in),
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
