/*
 * noise_analysis.c: the whole noise analysis of one series with the
 * companion library noisemod_support. Six years of daily values, one day in
 * ten missing, a trend of 4 mm/yr, an annual term, an offset, white noise of
 * 1.5 mm and flicker noise of 6 mm/yr^0.25 made with the library's own
 * fractional summation; then trend, index and amplitudes are estimated by
 * the debiased Whittle estimator, with the trend uncertainty under the
 * estimated noise model beside the white-noise one.
 *
 *   cc -std=c99 noise_analysis.c -I<prefix>/include -L<prefix>/lib \
 *      -lnoisemod -lnoisemod_support -lnoisemod -llapack -lblas -lstdc++ -lm
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "noisemod_support.h"

/* A small fixed-seed normal generator (xorshift and Box-Muller), so that the
 * example prints the same numbers everywhere. */
static unsigned long long state = 88172645463325252ULL;
static double uniform(void) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return ((double)(state >> 11) + 0.5) / 9007199254740992.0;
}
static double normal(void) {
    return sqrt(-2.0 * log(uniform())) * cos(6.283185307179586 * uniform());
}

int main(void) {
    const int days = 6 * 365;
    const double fs = 365.25; /* daily sampling in cycles per year */
    double *w = malloc(sizeof(double) * days), *pl = malloc(sizeof(double) * days);
    double period = 365.25, trend, sigma_white_only;
    time_series ts;
    data_kernel dk;
    noise_model nm[2];
    nms_fit_info info;
    int k, n = 0, rc;

    for (k = 0; k < days; k++) w[k] = normal();
    nms_power_law_noise(w, days, -1.0, 6.0, fs, pl);

    ts = nms_time_series_alloc(days, 1, 1);
    for (k = 0; k < days; k++) {
        double white = 1.5 * normal();
        if (k > 0 && k < days - 1 && uniform() < 0.1) continue; /* a missing day */
        ts.t[n] = 51544.5 + k;                                  /* MJD */
        ts.data[n] = 4.0 * k / fs + 2.0 * sin(6.283185307179586 * k / period) +
                     (k >= 1000 ? 7.0 : 0.0) + pl[k] + white;
        ts.formal_error[n] = 1.0;
        n++;
    }
    ts.n_data = n;
    ts.offsets[0] = 51544.5 + 1000;
    ts.fs = fs;

    /* Intercept, trend (per day), annual sine and cosine, the offset. */
    dk = create_A_and_d(ts, &period, 1, 0, 1);
    rc = nms_least_squares(dk, NULL);
    sigma_white_only = sqrt(dk.covar[1 + dk.n_par]) * fs;

    nm[0] = nms_white_model();
    nm[1] = nms_power_law_model(-1.0, NMS_PARAM_ESTIMATED);
    if (rc == NMS_OK) rc = nms_noise_fit(ts.t, 1.0, fs, dk, nm, 2, NMS_DEBIASED_WHITTLE, &info);
    if (rc != NMS_OK) {
        fprintf(stderr, "noise_analysis: %s\n", nms_error_text(rc));
        return 1;
    }
    trend = dk.params[1] * fs;
    printf("%d epochs on a grid of %d days\n", n, info.n_grid);
    printf("trend           %.2f +/- %.2f mm/yr (white noise only: +/- %.2f)\n", trend,
           sqrt(dk.covar[1 + dk.n_par]) * fs, sigma_white_only);
    printf("offset          %.1f +/- %.1f mm\n", dk.params[4], sqrt(dk.covar[4 + 4 * dk.n_par]));
    printf("spectral index  %.2f +/- %.2f\n", nm[1].pvec[0], nm[1].pvec_sigma[0]);
    printf("white noise     %.2f +/- %.2f mm\n", nm[0].sigma[0], nm[0].dsigma[0]);
    printf("power law       %.2f +/- %.2f mm/yr^%.2f\n", nm[1].sigma[0], nm[1].dsigma[0],
           -nm[1].pvec[0] / 4);

    nms_noise_model_free(&nm[0]);
    nms_noise_model_free(&nm[1]);
    nms_data_kernel_free(&dk);
    nms_time_series_free(&ts);
    free(w);
    free(pl);
    return 0;
}
