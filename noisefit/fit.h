// The noise-analysis fit behind noisefit: a linear model of one position
// component (intercept, trend, sinusoids, offsets) estimated jointly with a
// noise model of white plus power-law noise.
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

// A post-seismic transient after an offset: log(1 + dt/tau) or
// 1 - exp(-dt/tau), dt the time since the epoch, tau in days.
enum class TransientKind { log, exp };
struct TransientSpec {
    double epoch_mjd = 0;
    TransientKind kind = TransientKind::log;
    double tau_days = 0;
};

struct Request {
    Series series;
    std::vector<double> periods_days;  // sinusoid periods (days)
    std::vector<double> offsets_mjd;   // offset epochs (MJD)
    NoiseModel noise = NoiseModel::powerlaw;
    Estimator estimator = Estimator::debiased_whittle;
};

struct Value {
    double value = 0;
    double sigma = 0;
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
    Value kappa;       // spectral index; sigma 0 when fixed
    Value randomwalk;  // random-walk amplitude (mm/yr^0.5), combined model only
    bool has_powerlaw = false;
    bool has_randomwalk = false;
    bool kappa_estimated = false;
};

struct Result {
    int n = 0;                       // epochs used
    double sampling_days = 1;        // sampling interval of the evenly spaced grid (days)
    double reference_epoch_mjd = 0;  // epoch of the intercept (MJD)
    Value intercept_mm;
    Value trend_mm_per_yr;              // sigma under the estimated noise model
    double trend_sigma_white_only = 0;  // trend sigma the white-only fit would claim (mm/yr)
    std::vector<PeriodicTerm> periods;
    std::vector<OffsetTerm> offsets;          // offsets kept, in time order
    std::vector<double> dropped_offsets_mjd;  // outside the span or duplicates
    NoiseParameters noise;
    double loglik = 0;
    int n_parameters = 0;  // linear plus estimated noise parameters
    double aic = 0, bic = 0;
    std::vector<double> residual_mm;  // observed minus model, one per epoch of the series
};

// Fits the request. Throws std::runtime_error with a one-line reason when the
// series is too short for the model asked or the fit cannot be made.
Result fit(const Request& request);

}  // namespace noisefit
