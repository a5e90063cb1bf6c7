// The command line of velfield.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "fit.h"

namespace velfield {

struct Options {
    std::vector<std::string> files;  // series files, in command-line order
    std::string list;                // --list: a file naming series files, one a line
    std::string output = "velfield";
    std::string steps;    // --steps: a step list in the daily-solution form
    std::string offsets;  // --offsets: "SITE YYYY-MM-DD [log|exp TAU_DAYS]" lines
    std::string sites;    // --sites: "SITE lon lat [height]" lines
    noisefit::NoiseModel noise = noisefit::NoiseModel::powerlaw;
    double outlier_iqr = 5;   // --outliers K; 0 keeps every epoch
    int jobs = 0;             // --jobs N; 0: one per core
    bool keep_going = false;  // --keep-going
    double min_span_years = 2.5;
    bool help = false;
    bool version = false;
};

// A command line that cannot be used; what() is the message without the
// program name.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& m) : std::runtime_error(m) {}
};

// Parses argv[1..argc-1]: "--name value", "--name=value", "-o DIR", "-oDIR",
// "-j N", "-jN"; "--" ends the options. With --help or --version the rest of
// the line is not checked. Throws UsageError.
Options parse_options(int argc, const char* const* argv);

// The name of a noise model as on the command line ("powerlaw").
const char* noise_name(noisefit::NoiseModel m);

// The text printed by --help (ends with a newline).
std::string usage_text();

// The command line as one text, for the header of the results.
std::string options_summary(const Options& o);

}  // namespace velfield
