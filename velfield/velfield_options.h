// The command line of velfield, on the toolbox's option layer
// (textio/command_line.h).
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "common_mode.h"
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
    bool plots = false;       // --plots: DIR/plots/SITE.png per station
    double min_span_years = 2.5;
    // --component east|north|up: the component every plain series holds
    // (CM_EAST, CM_NORTH, CM_UP); -1: plain series are refused.
    int plain_component = -1;
    // --common-mode stack|pca: the network's common mode removed before the
    // final fits; --cm-exclude SITE,...: stations kept out of its estimate;
    // --cm-min-stations, --cm-share: the estimate's settings.
    bool common_mode = false;
    CommonModeOptions cm;
    std::vector<std::string> cm_exclude;  // upper case
    bool cm_settings = false;             // a --cm-... option given
};

using UsageError = textio::UsageError;

// The options of velfield declared with `o` as their target.
textio::CommandLine command_line(Options& o);

// The checks after the parse: the series files from the operands, at
// least one series file or --list, and no --cm-... option without
// --common-mode. Throws UsageError.
void finish_options(Options& o, const std::vector<std::string>& operands);

// command_line(), its parse of argv[1..argc-1] and finish_options().
// Throws UsageError.
Options parse_options(int argc, const char* const* argv);

// The name of a noise model as on the command line ("powerlaw").
const char* noise_name(noisefit::NoiseModel m);

// The settings as one line, for the head of the results.
std::string options_summary(const Options& o);

}  // namespace velfield
