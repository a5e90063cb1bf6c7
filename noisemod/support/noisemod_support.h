/*
 * noisemod_support.h: companion library of noisemod (libnoisemod_support.a).
 * It supplies the three routines that noisemod calls and a program may
 * write itself (sort_offsets, whittle_inner_simplex, whittle_outer_simplex),
 * and the whole noise analysis of one series on top of the building blocks:
 *   - helpers that allocate and free the records;
 *   - the model spectrum of white plus power-law noise;
 *   - the periodogram of an evenly sampled series with missing epochs;
 *   - least squares with the white-noise covariance;
 *   - the noise-parameter estimate (debiased Whittle by default, the plain
 *     Whittle likelihood as option) with the covariance of the linear
 *     parameters under the estimated noise model;
 *   - power-law noise made from white noise, for simulations.
 *
 * Conventions (beside those of timeseries.h):
 *   1) A series is evenly sampled with missing epochs: every epoch lies on
 *      the grid t[0] + k*dt (k = 0, 1, ...), dt in the time unit of t. The
 *      sampling frequency fs (ts.fs) is 1/dt expressed in cycles per year,
 *      365.25 for daily positions with t in days.
 *   2) Noise models are arrays of noise_model records, one record per noise
 *      component (see NOISE MODEL RECORDS below). Amplitudes are in the unit
 *      of the data (mm for positions) and years: white noise in mm, power-law
 *      noise of index kappa in mm/yr^(-kappa/4).
 *   3) noisemod and this companion call each other, so noisemod is named
 *      on both sides of it; then LAPACK, BLAS, the C++ runtime (the FFT is
 *      KissFFT's header-only C++ template in double precision,
 *      BSD-3-Clause) and libm:
 *        cc prog.c -I<prefix>/include -L<prefix>/lib -lnoisemod
 *           -lnoisemod_support -lnoisemod -llapack -lblas -lstdc++ -lm
 *      or: cc prog.c $(pkg-config --static --cflags --libs noisemod_support)
 *   4) A program that supplies its own sort_offsets and searches does not
 *      link this library; libnoisemod.a alone still links with -lm.
 */
#ifndef NOISEMOD_SUPPORT_H
#define NOISEMOD_SUPPORT_H

#include "timeseries.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------- noise model records */

/*
 * NOISE MODEL RECORDS. One noise_model record describes one component:
 *   model       'W' white noise: n_pvec = 0.
 *               'P' power-law noise: n_pvec = 1, pvec[0] the spectral
 *                   index kappa (-1 flicker, -2 random walk, 0 white).
 *   sigma[0]    amplitude of the component: white in the unit of the data,
 *               power law in data unit * yr^(kappa/4) (mm/yr^(-kappa/4)).
 *               Written by the searches.
 *   dsigma[0]   its standard deviation, written by nms_noise_fit.
 *   sigma_flag[0]  NMS_PARAM_ESTIMATED: amplitudes are always estimated.
 *   pvec_flag[0]   NMS_PARAM_ESTIMATED (0): kappa is searched (this is
 *               what makes psd_wrapper choose the outer search);
 *               NMS_PARAM_FIXED (1): kappa stays at pvec[0].
 *   pvec_sigma[0]  standard deviation of an estimated kappa, 0 when fixed.
 *   names[0]    17, the par_names index of "Spectral_index".
 * An analysis holds exactly one 'W' record, and any number of 'P' records
 * (the estimators here take at most three).
 */
#define NMS_PARAM_ESTIMATED 0
#define NMS_PARAM_FIXED 1

/*
 * nms_white_model / nms_power_law_model: a new noise component.
 * Given:
 *   kappa       double       spectral index of the power law (-3 < kappa < 1)
 *   flag        int          NMS_PARAM_ESTIMATED or NMS_PARAM_FIXED (kappa)
 * Returned:
 *   (value)     noise_model  record with every array allocated (at least one
 *                            element each), amplitude 0
 * Ownership: release the arrays with nms_noise_model_free.
 */
noise_model nms_white_model(void);
noise_model nms_power_law_model(double kappa, int flag);

/* nms_noise_model_free: frees the arrays of one record and zeroes it. */
void nms_noise_model_free(noise_model* nm);

/*
 * nms_time_series_alloc: a time_series of n_data epochs, n_series values
 * per epoch and n_offsets listed offsets, every array zero-filled and the
 * spectrum arrays empty; fs = 0. Release with nms_time_series_free.
 */
time_series nms_time_series_alloc(int n_data, int n_series, int n_offsets);

/* nms_time_series_free: frees every array of the record and zeroes it. */
void nms_time_series_free(time_series* ts);

/* nms_data_kernel_free: frees every array of a kernel made by
 * create_A_and_d (once, for the record and all its copies) and zeroes it. */
void nms_data_kernel_free(data_kernel* dk);

/* ------------------------------------------------- supplied routines */

/*
 * sort_offsets (noisemod calls it from create_A_and_d): the offsets
 * ts.offsets[0 .. n_offsets-1] that lie after the first epoch and at or
 * before the last, in time order, each mapped to the first row whose epoch
 * is at or after it. Dropped: offsets at or before t[0] (their column would
 * duplicate the intercept), after the last epoch, NaN, and an offset that
 * maps to the same row as an earlier one. The component plays no part.
 * Returns the number kept. Allocates nothing that outlives the call.
 */
int sort_offsets(time_series ts, int component, int* timeIndex);

/*
 * whittle_inner_simplex: the amplitudes of all components for fixed
 * spectral indices, maximising whittle_MLE of P against the model spectrum
 * (nms_model_spectrum) over the ratios of the component variances by a
 * Nelder-Mead simplex, the overall scale in closed form.
 * Given: as in timeseries.h. nm holds one 'W' record and 'P' records with
 *   kappa in pvec[0]; fs in cycles per year, f in cycles per year. dk is
 *   not read. op.tol, when not NULL, gives in tol[0] the simplex tolerance
 *   in the searched log-ratios and indices (default 1e-4); with
 *   op.verbose > 0 and op.fpout not NULL one line per call is written
 *   there.
 *   flag        int          1: write the amplitudes to nm[m].sigma[0];
 *                            0: only return the maximum, records unchanged
 * Returned:
 *   (value)     double       the maximised whittle_MLE value
 */
double whittle_inner_simplex(double* P, double* f, int n_psd, double fs, data_kernel dk,
                             noise_model* nm, int n_models, options op, int flag);

/*
 * whittle_outer_simplex: the spectral indices flagged NMS_PARAM_ESTIMATED,
 * searched by a Nelder-Mead simplex in -2.95 <= kappa <= 0.95 with the inner
 * search profiling the amplitudes at each trial; the best indices go to
 * pvec[0] and the amplitudes to sigma[0]. Uses ts.fs. Returns the maximised
 * whittle_MLE value.
 */
double whittle_outer_simplex(double* P, double* f, int n_psd, time_series ts, data_kernel dk,
                             noise_model* nm, int n_models, options op);

/* ------------------------------------------------------- spectra */

/*
 * nms_model_spectrum: one-sided power spectral density of the components
 * at frequency f:
 *   white     S(f) = 2 sigma_w^2 / fs
 *   power law S(f) = 2 sigma_pl^2 fs^(kappa/2) (2 sin(pi f / fs))^kappa / fs
 * which is the spectrum of white noise of variance sigma_pl^2 *
 * (1/fs)^(-kappa/2) summed by the fractional filter (1 - z)^(kappa/2)
 * (power_law_tv with degree kappa/2). At low frequency the power law tends
 * to 2 (2 pi)^kappa sigma_pl^2 f^kappa / fs^(1 + kappa/2).
 * Given:
 *   f           double       frequency (cycles per year), 0 < f <= fs/2
 *   fs          double       sampling frequency (cycles per year)
 *   nm, n_models             the components with their amplitudes
 * Returned:
 *   (value)     double       S(f) (data unit^2 per cycle per year)
 */
double nms_model_spectrum(double f, double fs, const noise_model* nm, int n_models);

/*
 * nms_periodogram: one-sided periodogram of an evenly sampled series with
 * missing epochs: the missing epochs are filled with zeros, the grid is
 * padded with zeros to L >= N points (N = span in samples, L a product of
 * 2, 3 and 5), and
 *   P_j = 2 |sum_k x_k exp(-2 pi i j k / L)|^2 / (n fs),  f_j = j fs / L,
 * for j = 1 .. (L-1)/2, n the number of epochs observed. Dividing by n, not
 * N, is the correction for the gaps: white noise of variance s^2 has
 * expected power 2 s^2 / fs at every frequency, as nms_model_spectrum.
 * Given:
 *   t           double*      epochs (time unit of choice), increasing, n
 *   x           double*      values, n (remove the mean or fit a model first)
 *   n           int          number of epochs, 2 or more
 *   dt          double       sampling interval (unit of t)
 *   fs          double       sampling frequency (cycles per year)
 * Returned:
 *   f, P        double**     n_psd frequencies (cycles per year) and powers
 *                            (unit of x squared per cycle per year)
 *   (value)     int          n_psd, or -1 when an epoch is off the grid or
 *                            two epochs share a grid point (nothing returned)
 * Ownership: *f and *P are allocated with malloc; the caller frees them.
 */
int nms_periodogram(const double* t, const double* x, int n, double dt, double fs, double** f,
                    double** P);

/* --------------------------------------------------- least squares */

/*
 * nms_least_squares: ordinary least squares of dk.d on dk.A.
 * Returned:
 *   dk.params   the estimates (n_par)
 *   dk.covar    their covariance under white noise of the residual variance
 *               s^2 = r'r / (n_data - n_par)
 *   resid       double*      n_data residuals d - A params, or NULL
 *   (value)     int          0, or NMS_ERR_SINGULAR / NMS_ERR_SHORT
 */
int nms_least_squares(data_kernel dk, double* resid);

/* ---------------------------------------------------- noise analysis */

/* Estimators of nms_noise_fit. */
#define NMS_DEBIASED_WHITTLE 0
#define NMS_WHITTLE 1

/* Results of nms_noise_fit and nms_least_squares. */
#define NMS_OK 0
#define NMS_ERR_GRID 1     /* an epoch off the grid, or two on one point */
#define NMS_ERR_SHORT 2    /* fewer epochs than the model needs */
#define NMS_ERR_SINGULAR 3 /* the design matrix has dependent columns */
#define NMS_ERR_MODEL                                 \
    4 /* noise records not one 'W' plus 0-3 'P', or a \
         fixed index outside -2.95 to 0.95 */

/* nms_error_text: one line naming a result code of this library. */
const char* nms_error_text(int code);

/* Further results of nms_noise_fit. */
typedef struct {
    double loglik; /* Whittle log-likelihood at the estimate (see notes) */
    int n_grid;    /* grid points from the first to the last epoch */
    int n_fft;     /* padded grid length L */
    int n_freq;    /* frequencies used by the likelihood */
    int n_eval;    /* evaluations of the expected periodogram */
} nms_fit_info;

/*
 * nms_noise_fit: the linear model and the noise model of one series.
 * Given:
 *   t           double*      epochs of the rows of dk, increasing, on the
 *                            grid t[0] + k*dt (unit of choice)
 *   dt          double       sampling interval (unit of t)
 *   fs          double       sampling frequency (cycles per year)
 *   dk          data_kernel  the linear model (create_A_and_d)
 *   nm          noise_model* one 'W' record and 0 to 3 'P' records; the
 *                            kappa of a fixed 'P' record is used as given
 *                            (-2.95 to 0.95), that of an estimated one is the
 *                            start of the search
 *   method      int          NMS_DEBIASED_WHITTLE or NMS_WHITTLE
 * Returned:
 *   dk.params   least-squares estimates of the linear parameters
 *   dk.covar    their covariance under the estimated noise model
 *   dk.MLE[0]   the log-likelihood (info->loglik)
 *   nm          amplitudes (sigma[0]) with their sigmas (dsigma[0]),
 *               estimated kappas (pvec[0]) with their sigmas (pvec_sigma[0])
 *   info        further results (may be NULL)
 *   (value)     int          NMS_OK or an error code (records unchanged)
 * Ownership: allocates nothing that outlives the call.
 * Notes:
 *   1) Residuals r of the least-squares fit are zero-filled on the grid and
 *      their periodogram I_j is taken at f_j = j fs / L (nms_periodogram).
 *   2) Debiased Whittle: the model for I_j is its exact expectation under
 *      the noise model, E[I_j] = e_j^H M C M e_j, M the least-squares
 *      residual projector on the observed epochs, C = sum of the component
 *      covariances sigma_w^2 I + sigma_pl^2 (1/fs)^(-kappa/2) T T' (T the
 *      fractional summation of power_law_tv on the full grid, started at the
 *      first epoch). Every term is a convolution or a Fourier sum done with
 *      FFTs: O(p L log L) per trial kappa for p columns. The sum of C over
 *      the observed pairs at each lag is exact for the variance part that
 *      grows along the series; the slowly varying rest is placed by the
 *      share of observed epochs (exact without gaps and for a random walk).
 *   3) Plain Whittle: the model for I_j is nms_model_spectrum, searched by
 *      psd_wrapper and the two simplex searches above.
 *   4) The covariance of the least-squares estimates under the noise model
 *      is R^-1 Q' C Q R^-T (A = QR on the observed rows): exact, with C Q
 *      made by FFT convolutions on the grid, O(p L log L).
 *   5) Log-likelihood: (n/L) sum_j -[ln(E_j fs/2) + I_j / E_j] - (n/2)
 *      ln(2 pi), the Whittle approximation of the Gaussian log-likelihood
 *      (for white noise of variance s^2, E_j fs/2 = s^2), comparable
 *      between noise models fitted to the same series.
 *      Uncertainties of the noise parameters come from the Whittle Fisher
 *      information scaled by n/L (an amplitude at zero gets the amplitude
 *      that one standard deviation of its variance allows; an index whose
 *      standard deviation exceeds the search range gets NaN).
 *   6) A single searched index is found by a scan of six values and Brent's
 *      method between the neighbours of the best (to 0.005); several by a
 *      Nelder-Mead simplex. Cost: about 13 expected periodograms for
 *      white + power law, 0.1 s for 7,300 daily epochs.
 */
int nms_noise_fit(const double* t, double dt, double fs, data_kernel dk, noise_model* nm,
                  int n_models, int method, nms_fit_info* info);

/*
 * nms_expected_periodogram: the expected periodogram of the least-squares
 * residuals of dk under the noise model nm, at the frequencies and in the
 * normalisation of nms_periodogram applied to those residuals: the exact
 * companion of the gapped periodogram (note 2 of nms_noise_fit). The gaps
 * and the fitted model shape it: it falls to zero at the fitted periods and
 * at the lowest frequencies, and gaps spread low-frequency power upwards.
 * Given:
 *   t, dt, fs, dk            as for nms_noise_fit (dk.d is not needed)
 *   nm, n_models             'W' and 'P' records with amplitudes in sigma[0]
 *                            and indices in pvec[0]
 * Returned:
 *   f, E        double**     frequencies (cycles per year) and expected
 *                            powers (data unit^2 per cycle per year)
 *   (value)     int          their number, or minus an NMS_ERR code
 * Ownership: *f and *E are allocated with malloc; the caller frees them.
 */
int nms_expected_periodogram(const double* t, double dt, double fs, data_kernel dk,
                             const noise_model* nm, int n_models, double** f, double** E);

/* ---------------------------------------------------- simulation */

/*
 * nms_power_law_noise: power-law noise of index kappa and amplitude
 * sigma_pl on a grid of n samples, made from n values of unit white noise:
 * out = sigma_pl (1/fs)^(-kappa/4) T w, T the fractional summation with the
 * coefficients of power_law_tv (degree kappa/2), applied by FFT convolution.
 * out may be w. Ownership: allocates nothing that outlives the call.
 */
void nms_power_law_noise(const double* w, int n, double kappa, double sigma_pl, double fs,
                         double* out);

#ifdef __cplusplus
}
#endif

#endif
