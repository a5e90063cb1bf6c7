// What noisefit prints: the text report, the JSON object, the residual file
// and the notes on what the reader did to the series.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fit.h"
#include "series.h"

namespace noisefit {

// The run behind a result, for the report's heading lines.
struct RunContext {
    std::string version;  // "1.0.0"
    std::string file;
    Component component = Component::east;
    NoiseModel noise = NoiseModel::powerlaw;
    Estimator estimator = Estimator::debiased_whittle;
    ReadReport read;
    double first_mjd = 0, last_mjd = 0;  // span of the series
    double outlier_iqr = 0;              // the outlier limit used (0: none)
};

// The text report, one line per entry, without newlines. Every line names
// its unit.
std::vector<std::string> text_report(const Result& r, const RunContext& run);

// One JSON object on one line (no newline). Numbers that are not finite, and
// values that the noise model does not have, are null.
std::string json_report(const Result& r, const RunContext& run);

// Residual file lines "MJD residual", the residual in mm, one per epoch used
// (outliers left out): two free-form numbers as duosig reads them.
std::vector<std::string> residual_lines(const Result& r);

// Notes for standard error on terms the fit left out (periods longer than
// the span), without the "noisefit: " prefix (may be empty).
std::vector<std::string> fit_notes(const Result& r);

// Outliers that come in a run of consecutive days are no outliers but a
// signal the model lacks (an offset, a post-seismic transient, a noisier
// stretch), which the outlier rule removes instead of fitting. The warning
// for the longest run when it holds at least OUTLIER_RUN_EPOCHS epochs, each
// at most OUTLIER_RUN_STEP_DAYS from the one before, ending in `remedy`
// (what to do about it, in the options of the program that warns: noisefit
// passes OUTLIER_RUN_REMEDY); empty otherwise.
constexpr std::size_t OUTLIER_RUN_EPOCHS = 10;
constexpr double OUTLIER_RUN_STEP_DAYS = 1.5;
extern const char* const OUTLIER_RUN_REMEDY;
std::string outlier_run_warning(const Result& r, const std::string& remedy);

// The misfit warnings, each "warning: ..." without the "noisefit: " prefix.
std::vector<std::string> warning_lines(const Result& r);

// Notes for standard error on sorted and averaged rows and on values that
// look like another unit (unit_notes); may be empty.
std::vector<std::string> read_notes(const ReadReport& read, const std::string& file);

// An amplitude estimated at zero, not resolved beside the other noise: the
// value is below a thousandth of its sigma.
bool at_zero(const Value& amplitude);

// The unit of the power-law amplitude for index kappa: "mm/yr^0.25".
std::string powerlaw_unit(double kappa);

}  // namespace noisefit
