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
 *      the library's own radix-4 transform for powers of two and
 *      KissFFT's header-only C++ template in double precision,
 *      BSD-3-Clause, for other lengths) and libm:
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
 *   (value)     int          n_psd, or -1 when an epoch is off the grid,
 *                            two epochs share a grid point or memory runs
 *                            out (nothing returned)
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
#define NMS_ERR_MODEL                                                    \
    4                    /* noise records not one 'W' plus 0-3 'P', or a \
                            fixed index outside -2.95 to 0.95 */
#define NMS_ERR_MEMORY 5 /* out of memory: nothing written, nothing leaked */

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
 *      method between the neighbours of the best (to 0.005), its first step
 *      the parabola through the three; several by a Nelder-Mead simplex. At
 *      every trial the amplitudes maximise the likelihood for the trial's
 *      expected periodograms: Fisher scoring (a nonnegative weighted
 *      least-squares fit of I on the unit spectra, weights 1 / E_j^2), then
 *      Newton steps once all amplitudes are inside their range; an
 *      amplitude can be exactly zero. Cost: about 13 expected periodograms
 *      for white + power law with a free index.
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

/* ------------------------------------------ fit workspace and full fit */

/*
 * nms_workspace: everything one fit needs besides the records, made once
 * and reused. A fit sizes it at its start: buffers grow (never per
 * likelihood evaluation) only when a series needs more than they hold, and
 * the FFT plans are remade only when the grid length changes. A worker that
 * fits many series keeps one workspace (one per thread: a workspace is not
 * shared between threads at once).
 *   nms_workspace_new      a new, empty workspace; NULL when out of memory
 *   nms_workspace_release  frees its buffers and plans, keeps it usable
 *   nms_workspace_free     frees it (NULL is accepted)
 * The arrays an nms_fit_result points to belong to the workspace: they stay
 * valid until the next fit with it, its release or its free.
 */
typedef struct nms_workspace nms_workspace;
nms_workspace* nms_workspace_new(void);
void nms_workspace_release(nms_workspace* ws);
void nms_workspace_free(nms_workspace* ws);

/*
 * nms_workspace_set_threads: the threads (1 .. NMS_MAX_THREADS; 1, the
 * default, runs everything on the calling thread) over which a fit with
 * this workspace spreads its independent transforms: the products of the
 * GLS solve's pairs of right-hand sides, and the parts of each expected
 * periodogram. A fit with four threads takes about a third of the time of
 * one on a free machine; its results are the same to the last bit. Each
 * thread adds about 3 MiB of buffers for a series of 20 years of days.
 * The threads start at the first fit that can use them and wait between
 * fits; nms_workspace_release and nms_workspace_free end them. A program
 * that already fits several series at once keeps one thread per workspace.
 */
#define NMS_MAX_THREADS 16
void nms_workspace_set_threads(nms_workspace* ws, int threads);

/* Defaults of the GLS solve (see nms_gls). */
/* Relative residual at which a right-hand side stops: the estimates and
 * their covariance, taken in a second-order form (see nms_gls), then agree
 * with a dense solve to about 1e-10 of their standard deviations. */
#define NMS_GLS_TOL 1e-7
/* Iterations of the preconditioned CG: about 13 for flicker noise with
 * 10 % of the days missing, 110 to 160 for an index near -2.3, more for
 * steeper noise. */
#define NMS_GLS_MAX_ITER 1000

/*
 * Misfit diagnostics. Each test has a stated significance level
 * NMS_MISFIT_ALPHA: under the fitted model a series is flagged with
 * probability about 0.001 per test, so that a station's three components
 * pass all four tests together in about 99 % of clean cases.
 */
#define NMS_MISFIT_ALPHA 1e-3
/* Low-frequency test: the used frequencies below one cycle per year, or
 * the lowest NMS_LOWFREQ_MIN_COUNT of them when fewer lie there. */
#define NMS_LOWFREQ_CPY 1.0
#define NMS_LOWFREQ_MIN_COUNT 4
/* Scatter test: segments of one year of grid points (fs of them), each
 * with at least NMS_SCATTER_MIN_PAIRS pairs of consecutive epochs (a short
 * last segment joins the one before), and a flag only when the largest
 * segment scatter also exceeds the smallest by NMS_SCATTER_MIN_RATIO: real
 * series change their scatter a little from year to year (receivers,
 * constellation, processing), and so many pairs make such changes
 * significant without their mattering. */
#define NMS_SCATTER_MIN_PAIRS 30
#define NMS_SCATTER_MIN_RATIO 2.0

typedef struct {
    /* 1) Power at the lowest frequencies. X = sum of I_j / E_j over the
     *    tested frequencies (I the residual periodogram, E its expectation
     *    under the fitted model, the same at which the noise was fitted).
     *    For a Gaussian series each ratio is close to exponential with mean
     *    1, so X ~ Gamma(count, 1); p = P(Gamma >= X). Flag: p < alpha.
     *    Suggests an unmodelled offset or transient (or noise steeper than
     *    the model). */
    int lowfreq_count;      /* frequencies tested (0: test not made) */
    double lowfreq_max_cpy; /* highest of them (cycles per year) */
    double lowfreq_ratio;   /* X / count: 1 expected */
    double lowfreq_p;       /* p value */
    int lowfreq_flag;       /* 1 when p < NMS_MISFIT_ALPHA */
    /* 2) Residual scatter across the span. d = differences of the OLS
     *    residuals over disjoint pairs of consecutive grid points (each
     *    epoch in at most one pair), which removes the slow coloured part;
     *    their scatter per segment is compared by the Brown-Forsythe test
     *    (Levene's test on the absolute deviations from the segment
     *    medians, robust to outliers and heavy tails): with F its statistic,
     *    (segments - 1) F ~ chi-square(segments - 1) for the hundreds of
     *    pairs a year gives. Scatter of a segment: the mean absolute
     *    deviation. Flag: p < alpha and scatter_ratio >
     *    NMS_SCATTER_MIN_RATIO. Suggests scatter that changes along the
     *    series. */
    int scatter_segments;     /* segments compared (0: test not made) */
    double scatter_ratio;     /* largest / smallest segment scatter */
    double scatter_p;         /* p value */
    double scatter_max_start; /* epochs (unit of t) of the first and last */
    double scatter_max_end;   /*   pair of the segment of largest scatter */
    double scatter_min_start; /* same for the segment of smallest scatter */
    double scatter_min_end;
    int scatter_flag; /* 1 when flagged */
    /* 3) OLS against GLS trend (the column of code NOISEMOD_SLOPE). Under
     *    the model the GLS estimate is efficient, so the difference has
     *    variance var_ols - var_gls, and z = (b_ols - b_gls) / sqrt of it
     *    is standard normal; two-sided p. Flag: p < alpha. A linear model
     *    that misses a transient or an offset moves the two apart. */
    int trend_tested; /* 0 when no slope column, or OLS = GLS */
    double trend_z;
    double trend_p;
    int trend_flag;
    /* 4) Index beyond random walk. Position noise lies between flicker and
     *    random walk; an estimated index significantly below -2 is the
     *    noise model absorbing an unmodelled transient or offset (a free
     *    index can follow a transient so closely that tests 1 and 3 stay
     *    quiet). z = (-2 - kappa) / sd(kappa), one-sided p = P(N(0,1) >= z)
     *    for the steepest estimated index. Flag: p < alpha. */
    int steep_tested; /* 0 when no index is estimated or its sd is not finite */
    double steep_kappa;
    double steep_z;
    double steep_p;
    int steep_flag;
} nms_misfit;

/* Fit options; all zero gives the defaults. */
typedef struct {
    int method;       /* NMS_DEBIASED_WHITTLE (default) or NMS_WHITTLE */
    int ols;          /* 0: dk.params and dk.covar are the GLS ones (default)
                         1: the OLS estimates with their covariance under the
                            noise model (nms_noise_fit's result) */
    double gls_tol;   /* 0: NMS_GLS_TOL */
    int gls_max_iter; /* 0: NMS_GLS_MAX_ITER */
} nms_fit_options;

#define NMS_MAX_NOISE_RECORDS 4 /* one 'W' and up to three 'P' */

/* Results of nms_fit beside the records. Arrays belong to the workspace. */
typedef struct {
    /* Likelihood. loglik as in note 5 of nms_noise_fit, on the same
     * frequencies for every noise model of one series (they depend on the
     * design and the epochs only), so AIC and BIC compare noise models of
     * one series with one linear model. k = n_par + n_noise_par. */
    double loglik;
    int n_noise_par;                   /* amplitudes plus estimated indices */
    double aic;                        /* 2 k - 2 loglik */
    double bic;                        /* k ln(n_data) - 2 loglik */
    int n_grid, n_fft, n_freq, n_eval; /* as in nms_fit_info */

    /* Resolution of the noise parameters, by record index of nm. An
     * amplitude is resolved when the likelihood-ratio statistic of removing
     * its component, lr = 2 (loglik - loglik without it, the remaining
     * amplitudes refitted on the same expected periodograms), exceeds 2.706:
     * the 5 % point for a parameter on the boundary of its range (half
     * chi-square(0), half chi-square(1)). An estimated index is resolved when
     * its amplitude is and kappa +- 1.96 sd lies inside the searched range.
     * index_resolved is -1 for a white record or a fixed index. */
    double amplitude_lr[NMS_MAX_NOISE_RECORDS];
    int amplitude_resolved[NMS_MAX_NOISE_RECORDS];
    int index_resolved[NMS_MAX_NOISE_RECORDS];

    /* Linear estimates: both always (n_par and n_par x n_par, column-major);
     * dk.params / dk.covar hold the ones chosen by the options. */
    const double* params_gls;
    const double* covar_gls; /* (A' C^-1 A)^-1 */
    const double* params_ols;
    const double* covar_ols; /* R^-1 Q' C Q R^-T, under the noise model */
    const double* resid_gls; /* d - A params_gls (n_data) */
    const double* resid_ols; /* d - A params_ols (n_data) */
    int gls_iterations;      /* CG iterations (0 for white noise alone) */
    double gls_residual;     /* largest relative residual reached */
    int gls_converged;       /* 1 when every right-hand side met gls_tol */

    /* Spectra at the frequencies the likelihood used (n_freq of them):
     * the periodogram of the OLS residuals and its fitted expectation
     * split into the white part and the sum of the power-law parts (debiased
     * Whittle: expected periodograms; plain Whittle: model spectra). */
    const double* freq;        /* cycles per year */
    const double* periodogram; /* data unit^2 per cycle per year */
    const double* spectrum_white;
    const double* spectrum_coloured;

    nms_misfit misfit;
} nms_fit_result;

/*
 * nms_fit: the linear model and the noise model of one series, with the
 * GLS estimates under the estimated noise model and the misfit tests.
 * Given: t, dt, fs, dk, nm, n_models as for nms_noise_fit; ws a workspace;
 *   opt may be NULL (defaults).
 * Returned: nm as for nms_noise_fit; dk.params, dk.covar the GLS (default)
 *   or OLS estimates; dk.MLE[0] the log-likelihood; *res (may be NULL).
 *   (value) NMS_OK or an error code, NMS_ERR_MEMORY included (records
 *   unchanged then).
 * Method: the noise parameters are estimated from the OLS residuals exactly
 *   as by nms_noise_fit (the Whittle estimate is unbiased; it is not
 *   iterated with the GLS residuals). With white noise alone the white
 *   sigma is its maximum-likelihood value, the residual RMS sqrt(r'r / n),
 *   and GLS = OLS. Then one GLS solve at the estimate (nms_gls), and the
 *   misfit tests on the OLS residuals.
 * Cost: the noise search as nms_noise_fit (about 13 expected periodograms
 *   for a free index: 6 scan points, 5 to 7 Brent steps from the parabola
 *   through the best scan point and its neighbours, 1 for the Fisher
 *   information; the amplitudes at each by Fisher scoring and Newton steps,
 *   a few passes over the frequencies) plus one GLS solve (13 to 19 block
 *   iterations for flicker noise over 7,300 days with 10 % missing), each
 *   about half of the whole; noise_bench (BM_FitWithGls, BM_GlsSolve,
 *   BM_WholeFit) measures them. With nms_workspace_set_threads the parts
 *   of each expected periodogram (the lag sums and the pairs of design
 *   columns), the pairs of right-hand sides of the GLS solve and its block
 *   algebra (in eight blocks of rows) run side by side. The working arrays
 *   of the noise search and those of the GLS solve share one block.
 */
int nms_fit(nms_workspace* ws, const double* t, double dt, double fs, data_kernel dk,
            noise_model* nm, int n_models, const nms_fit_options* opt, nms_fit_result* res);

/* Further results of nms_gls. */
typedef struct {
    int iterations;  /* CG iterations done */
    double residual; /* largest relative residual ||C x - b|| / ||b|| */
    int converged;   /* 1 when all right-hand sides met the tolerance */
} nms_gls_info;

/*
 * nms_gls: generalised least squares of dk.d on dk.A under the noise model
 * nm (amplitudes in sigma[0], indices in pvec[0]) without forming C.
 *   C = sigma_w^2 I + sum_c sigma_c^2 (1/fs)^(-kappa_c/2) (T_c T_c')[obs, obs]
 * with T_c the fractional summation on the grid from the first epoch (the
 * covariance of nms_noise_fit's notes 2 and 4).
 * Method: A = Q R on the observed rows; X = C^-1 [Q d], p + 1 right-hand
 *   sides, by block preconditioned conjugate gradients (one Krylov space
 *   for all right-hand sides, its direction blocks made C-orthonormal by a
 *   Cholesky factor of P' C P); should a block lose rank, the columns left
 *   continue by separate recurrences from there. Products C x: each power-law part by FFT on the
 * grid of M >= 2N points (zero-filled at the missing epochs, observed ones selected back), T' x as
 * a correlation and T y as a convolution with the spectrum of h made once per solve; right-hand
 * sides go two at a time through one complex transform (real and imaginary parts), which halves the
 * transforms of real data. Preconditioner: the circulant approximation of C on a power-of-two grid
 * L >= N, spectrum sigma_w^2 + sum_c sigma_c^2 (1/fs)^(-kappa_c/2) |H_c|^2, applied to the
 *   zero-filled vector. The forms b_a' C^-1 b_b (b the right-hand sides)
 *   are taken as x_a' b_b + x_b' b_a - x_a' C x_b, whose error is the
 *   product of the errors of x_a and x_b: second order in the residuals.
 *   Then with W = Q' C^-1 Q (Cholesky):
 *     params = R^-1 W^-1 Q' C^-1 d,  covar = R^-1 W^-1 R^-T = (A' C^-1 A)^-1.
 * Convergence: the block stops when every right-hand side b has
 *   ||r||_2 <= tol ||b||_2, r its recurrence residual (so does a separate
 *   recurrence); at the end the true residuals b - C x are recomputed and
 *   the largest relative one is info->residual. tol 0 means NMS_GLS_TOL
 *   (1e-7: estimates and covariance within about 1e-10 of their standard
 *   deviations of a dense solve), max_iter 0 NMS_GLS_MAX_ITER. Not
 *   converged: the last iterates are used and info->converged = 0.
 * Cost: per iteration and pair of right-hand sides, (1 + 3 m) transforms
 *   of M points for m power-law parts and 2 of L points for the
 *   preconditioner (M, L: powers of two); (p + 2) / 2 pairs,
 *   and O(n p^2) for the block algebra.
 *   Iterations for 7,300 days with 10 % missing: about 13 for flicker
 *   noise, 110 to 160 for an index near -2.3; white noise alone: none (OLS,
 *   covariance sigma_w^2 (A'A)^-1).
 * Returned: dk.params, dk.covar; info (may be NULL);
 *   (value) NMS_OK, NMS_ERR_GRID, NMS_ERR_SHORT, NMS_ERR_SINGULAR,
 *   NMS_ERR_MODEL or NMS_ERR_MEMORY.
 */
int nms_gls(nms_workspace* ws, const double* t, double dt, double fs, data_kernel dk,
            const noise_model* nm, int n_models, double tol, int max_iter, nms_gls_info* info);

/* ---------------------------------------------------- simulation */

/*
 * nms_power_law_noise: power-law noise of index kappa and amplitude
 * sigma_pl on a grid of n samples, made from n values of unit white noise:
 * out = sigma_pl (1/fs)^(-kappa/4) T w, T the fractional summation with the
 * coefficients of power_law_tv (degree kappa/2), applied by FFT convolution.
 * out may be w. Returns NMS_OK, or NMS_ERR_MEMORY (out unchanged).
 * Ownership: allocates nothing that outlives the call.
 */
int nms_power_law_noise(const double* w, int n, double kappa, double sigma_pl, double fs,
                        double* out);

#ifdef __cplusplus
}
#endif

#endif
