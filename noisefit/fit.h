// The noise-analysis fit behind noisefit (and velfield): a linear model of
// one position component (intercept, trend, sinusoids, offsets, post-seismic
// transients) and a noise model of white plus power-law noise. The noise is
// estimated from the least-squares residuals; the linear terms are then the
// generalised least-squares estimates under it (or, on request, the ordinary
// ones with their covariance under it). Outliers may be removed first, and
// the residuals are checked against the model afterwards (warnings). One
// call is one fit; fits may run on several threads at once, each thread
// reusing its own workspace of the companion library.
#pragma once

#include <string>
#include <vector>

namespace noisefit {

// Noise models; every one but white carries white noise beside it.
enum class NoiseModel {
    white,               // white only
    flicker,             // white + power law with index fixed at -1
    powerlaw,            // white + power law with its index estimated
    randomwalk,          // white + power law with index fixed at -2
    flicker_randomwalk,  // white + flicker + random walk
};

enum class Estimator {
    debiased_whittle,  // default: expected periodogram of the least-squares residuals
    whittle,           // plain Whittle likelihood of the residual periodogram
};

// One component of a series, sorted by epoch with unique epochs.
struct Series {
    std::vector<double> mjd;    // epochs (modified Julian date, days)
    std::vector<double> value;  // positions (mm)
    std::vector<double> sigma;  // formal sigmas (mm); empty when the file has none
};

struct Value {
    double value = 0;
    double sigma = 0;
};

// A post-seismic transient after an epoch t0, its amplitude estimated with
// the other linear terms: log(1 + dt/tau) or 1 - exp(-dt/tau) for dt = t - t0
// > 0, zero before t0. It carries no step of its own: an earthquake's offset
// is a separate entry of Request::offsets_mjd.
enum class TransientKind { log, exp };
struct TransientModel {
    double epoch_mjd = 0;
    TransientKind kind = TransientKind::log;
    double tau_days = 0;  // relaxation time (days), above 0
};
struct TransientTerm {
    TransientModel model;
    Value amplitude_mm;
};

struct Request {
    Series series;
    std::vector<double> periods_days;  // sinusoid periods (days)
    // A period longer than the span of the series cannot be told from the
    // trend: it is dropped and listed in Result::dropped_periods_days,
    // or, when the user asked for it by name (true), the fit is refused.
    bool periods_explicit = false;
    std::vector<double> offsets_mjd;         // offset epochs (MJD)
    std::vector<TransientModel> transients;  // post-seismic transients
    NoiseModel noise = NoiseModel::powerlaw;
    Estimator estimator = Estimator::debiased_whittle;
    // Epochs whose residual lies beyond outlier_iqr interquartile ranges of
    // the median residual are dropped, again until none is; 0 keeps all.
    double outlier_iqr = 0;
    // Linear terms and their covariance by generalised least squares under
    // the estimated noise model (true), or by ordinary least squares with
    // their covariance under that model (false).
    bool gls = true;
    // Threads over which the fit spreads its independent transforms (the
    // result does not depend on it); a caller that runs several fits at
    // once keeps 1.
    int threads = 1;
};

struct PeriodicTerm {
    double period_days = 0;
    Value cos_mm, sin_mm;  // y = cos_mm cos(2 pi dt / P) + sin_mm sin(2 pi dt / P)
    Value amplitude_mm;
    Value phase_deg;  // y = A cos(2 pi dt / P - phase)
};

struct OffsetTerm {
    double epoch_mjd = 0;
    Value size_mm;
};

struct NoiseParameters {
    Value white_mm;    // white-noise standard deviation (mm)
    Value powerlaw;    // power-law amplitude (mm/yr^(-kappa/4)); flicker in the combined model
    Value kappa;       // spectral index of the power law (-2 for random walk); sigma 0 when fixed
    Value randomwalk;  // random-walk amplitude (mm/yr^0.5): random-walk and combined models
    bool has_powerlaw = false;
    bool has_randomwalk = false;
    bool kappa_estimated = false;
    // Whether the data resolve each parameter: an amplitude when removing its
    // component lowers the likelihood by more than chance allows (the
    // likelihood-ratio statistic above 2.706, the 5 % point for a parameter
    // on the boundary of its range); an estimated index when its amplitude
    // is resolved and its 95 % interval lies inside the searched range.
    bool white_resolved = true;
    bool powerlaw_resolved = true;
    bool randomwalk_resolved = true;
    bool kappa_resolved = true;
};

// The residual periodogram and the noise model's spectrum on its
// frequencies, to draw the fit: with the debiased estimator the model is the
// expected periodogram of the residuals (gaps and fitted terms shape it), with
// the plain Whittle estimator the model spectrum itself. Powers in mm^2 per
// cycle per year; total = white + coloured.
struct SpectrumFit {
    std::vector<double> frequency_cpy;  // cycles per year
    std::vector<double> residual_power;
    std::vector<double> model_total, model_white, model_coloured;
};

struct Result {
    int n = 0;                       // epochs used (outliers excluded)
    double sampling_days = 1;        // sampling interval of the evenly spaced grid (days)
    double reference_epoch_mjd = 0;  // epoch of the intercept (MJD)
    bool gls = false;                // the linear terms are GLS estimates (else OLS)
    Value intercept_mm;
    Value trend_mm_per_yr;              // sigma under the estimated noise model
    Value trend_ols_mm_per_yr;          // the OLS trend, its sigma under the noise model
    double trend_sigma_white_only = 0;  // trend sigma the white-only fit would claim (mm/yr)
    std::vector<PeriodicTerm> periods;
    std::vector<double> dropped_periods_days;        // longer than the span
    std::vector<OffsetTerm> offsets;                 // offsets kept, in time order
    std::vector<double> dropped_offsets_mjd;         // outside the span or duplicates
    std::vector<TransientTerm> transients;           // transients kept, in request order
    std::vector<TransientModel> dropped_transients;  // starting at or after the last epoch
    std::vector<double> outlier_mjd;                 // epochs dropped as outliers, in time order
    NoiseParameters noise;
    double loglik = 0;
    int n_parameters = 0;  // linear plus estimated noise parameters
    double aic = 0, bic = 0;
    // Misfit warnings: one sentence each saying what the residuals suggest,
    // without the "noisefit: warning: " prefix.
    std::vector<std::string> warnings;
    std::vector<double> kept_mjd;     // epochs used, in time order
    std::vector<double> model_mm;     // the fitted linear model at each of them
    std::vector<double> residual_mm;  // observed minus model at each of them
    SpectrumFit spectrum;
};

// The calendar date "YYYY-MM-DD" of the day holding an MJD.
std::string date_from_mjd(double mjd);

// Fits the request. Throws std::runtime_error with a one-line reason when the
// series is too short for the model asked or the fit cannot be made.
Result fit(const Request& request);

}  // namespace noisefit
