// The command line of noisefit.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "fit.h"
#include "series.h"

namespace noisefit {

// The annual and semi-annual periods used when no --period is given (days).
constexpr double ANNUAL_DAYS = 365.25;
constexpr double SEMIANNUAL_DAYS = 182.625;

// Threads of one fit by default: the parts of the fit that run side by
// side are four for the usual model (three pairs of columns and the lag
// sums, four pairs in the GLS solve), so more seldom help.
constexpr int DEFAULT_THREADS = 4;

struct Options {
    std::string file;  // the series file
    ReadOptions read;
    bool component_given = false;
    std::vector<double> periods_days{ANNUAL_DAYS, SEMIANNUAL_DAYS};
    std::vector<double> offsets_mjd;  // from --offset, in command-line order
    std::vector<std::string> offsets_files;
    // --postseismic DATE,log|exp,TAU: a transient after DATE (and an offset
    // at DATE), in command-line order.
    std::vector<TransientModel> transients;
    double outlier_iqr = 0;  // --outliers K; 0 keeps every epoch
    bool ols = false;        // --ols: ordinary least squares for the linear terms
    int threads = 0;         // --threads N; 0: up to DEFAULT_THREADS of the machine's cores
    NoiseModel noise = NoiseModel::powerlaw;
    Estimator estimator = Estimator::debiased_whittle;
    bool json = false;
    std::string residuals;  // residual file, empty for none
    std::string plot;       // --plot FILE: figure of the fit (.png, .pdf or .ppm), empty for none
    // --period was given (replaces the defaults); a period it names that is
    // longer than the span is then an error, not a note.
    bool periods_given = false;
    bool no_periods = false;  // --no-periods
};

// A command line that cannot be used (status 2, with the usage).
using UsageError = textio::UsageError;

// The options of noisefit, each declared on the toolbox's option layer
// (textio/command_line.h) with `o` as its target: parsing a command line with it
// fills `o`. One declaration adds an option.
textio::CommandLine command_line(Options& o);

// The checks after the parse: options that exclude each other, and the
// series file from the one operand. Throws UsageError.
void finish_options(Options& o, const std::vector<std::string>& operands);

// command_line(), its parse of argv[1..argc-1] and finish_options().
// Throws UsageError.
Options parse_options(int argc, const char* const* argv);

// The text printed by --help.
std::string usage_text();

// Reads "DATE,log|exp,TAU" (TAU in days) as --postseismic takes it; throws
// UsageError naming the option.
TransientModel parse_postseismic(const std::string& text);

const char* noise_name(NoiseModel m);     // as on the command line
const char* estimator_name(Estimator e);  // as on the command line

}  // namespace noisefit
