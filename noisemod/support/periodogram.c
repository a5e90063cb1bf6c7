/*
 * periodogram.c: the sampling grid, the gapped-series periodogram and
 * power-law noise for simulations.
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <math.h>
#include <stdlib.h>

/* An epoch may lie up to a quarter step from its grid point (6 hours for
 * daily positions, whose epochs are noon or midnight by convention). */
#define OFF_GRID_TOLERANCE 0.25
/* Grid indices stay within an int, with room for the doubled convolution
 * grid (2 x 1e9 < 2^31). */
#define MAX_GRID_INDEX 1e9

int nms_grid(const double* t, int n, double dt, int* k) {
    int i;
    if (n < 1 || !(dt > 0.0)) return -1;
    for (i = 0; i < n; i++) {
        double u = (t[i] - t[0]) / dt;
        double r = floor(u + 0.5);
        if (!(fabs(u - r) <= OFF_GRID_TOLERANCE) || r > MAX_GRID_INDEX) return -1;
        k[i] = (int)r;
        if (i > 0 && k[i] <= k[i - 1]) return -1;
    }
    return k[n - 1] + 1;
}

void nms_power_law_coeffs(double* h, int n, double kappa) {
    power_law_tv(h, n, 0.5 * kappa);
}

int nms_periodogram(const double* t, const double* x, int n, double dt, double fs, double** f,
                    double** P) {
    int *k, N, L, j, i, n_psd = -1;
    double *z = NULL, *Z = NULL;
    nms_fft* plan = NULL;

    *f = NULL;
    *P = NULL;
    if (n < 2) return -1;
    k = (int*)nms_alloc((size_t)n, sizeof(int));
    if (k == NULL) return -1;
    N = nms_grid(t, n, dt, k);
    if (N < 0) goto done;
    L = nms_fft_good_size(N);
    z = (double*)nms_alloc(2 * (size_t)L, sizeof(double));
    Z = (double*)nms_alloc(2 * (size_t)L, sizeof(double));
    plan = nms_fft_new(L);
    *f = (double*)nms_alloc((size_t)(L - 1) / 2, sizeof(double));
    *P = (double*)nms_alloc((size_t)(L - 1) / 2, sizeof(double));
    if (!z || !Z || !plan || !*f || !*P) {
        free(*f);
        free(*P);
        *f = NULL;
        *P = NULL;
        goto done;
    }
    for (i = 0; i < n; i++) z[2 * (size_t)k[i]] = x[i];
    nms_fft_forward(plan, z, Z);
    n_psd = (L - 1) / 2;
    for (j = 1; j <= n_psd; j++) {
        double re = Z[2 * (size_t)j], im = Z[2 * (size_t)j + 1];
        (*f)[j - 1] = j * fs / L;
        (*P)[j - 1] = 2.0 * (re * re + im * im) / (n * fs);
    }
done:
    nms_fft_free(plan);
    free(z);
    free(Z);
    free(k);
    return n_psd;
}

int nms_power_law_noise(const double* w, int n, double kappa, double sigma_pl, double fs,
                        double* out) {
    int M, i, rc = NMS_ERR_MEMORY;
    double *h, *a, *b, *A, *B, scale;
    nms_fft* plan;

    if (n < 1) return NMS_OK;
    M = nms_fft_convolution_size(2 * n);
    h = (double*)nms_alloc((size_t)n, sizeof(double));
    a = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    b = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    A = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    B = (double*)nms_alloc(2 * (size_t)M, sizeof(double));
    plan = nms_fft_new(M);
    if (h && a && b && A && B && plan) {
        nms_power_law_coeffs(h, n, kappa);
        /* h in the real part, w in the imaginary part: one forward
         * transform, the two spectra separated by their symmetry. */
        for (i = 0; i < n; i++) {
            a[2 * (size_t)i] = h[i];
            a[2 * (size_t)i + 1] = w[i];
        }
        nms_fft_forward(plan, a, A);
        for (i = 0; i < M; i++) {
            size_t p = 2 * (size_t)i, q = 2 * (size_t)((M - i) % M);
            double hr = 0.5 * (A[p] + A[q]), hi = 0.5 * (A[p + 1] - A[q + 1]);
            double wr = 0.5 * (A[p + 1] + A[q + 1]), wi = -0.5 * (A[p] - A[q]);
            B[p] = hr * wr - hi * wi;
            B[p + 1] = hr * wi + hi * wr;
        }
        nms_fft_inverse(plan, B, b);
        scale = sigma_pl * pow(fs, 0.25 * kappa) / M;
        for (i = 0; i < n; i++) out[i] = scale * b[2 * (size_t)i];
        rc = NMS_OK;
    }
    nms_fft_free(plan);
    free(h);
    free(a);
    free(b);
    free(A);
    free(B);
    return rc;
}
