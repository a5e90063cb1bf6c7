// The command line of velfield: see velfield_options.h.
#include "velfield_options.h"

#include <cmath>
#include <cstdlib>

#include "textio.h"

#ifndef TOOLBOX_VERSION
#define TOOLBOX_VERSION "unknown"
#endif

namespace velfield {

namespace {

using textio::quoted;

const char* const HEAD =
    "Usage: velfield [options] FILE...\n"
    "       velfield [options] --list FILE\n"
    "Fits the east, north and up components of every station's daily position\n"
    "series (trend, annual and semi-annual terms, offsets, post-seismic\n"
    "transients, noise model) and writes the velocity field: velocities.vel\n"
    "(read by kelvor as it stands), stations.csv and stations.json.\n"
    "\n"
    "FILE is an NGL tenv3, PBO pos, neu or SOPAC combination .neu file.\n";

const char* const FOOT =
    "Exit status: 0 every station fitted; 1 an input or a station that cannot be\n"
    "used (nothing written); 2 a command line that cannot be used; 3 with\n"
    "--keep-going, stations skipped.\n";

// A finite decimal number from `lo` to `hi`.
double number_value(const std::string& text, double lo, double hi, const std::string& what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool plain = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (text.empty() || !plain || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        throw UsageError(textio::expected_found(what, quoted(text)));
    return v;
}

}  // namespace

const char* noise_name(noisefit::NoiseModel m) {
    switch (m) {
        case noisefit::NoiseModel::white:
            return "white";
        case noisefit::NoiseModel::flicker:
            return "flicker";
        case noisefit::NoiseModel::powerlaw:
            return "powerlaw";
        case noisefit::NoiseModel::randomwalk:
            return "randomwalk";
        case noisefit::NoiseModel::flicker_randomwalk:
            return "flicker-randomwalk";
    }
    return "?";
}

textio::CommandLine command_line(Options& o) {
    textio::CommandLine cl("velfield", TOOLBOX_VERSION, HEAD, FOOT);
    cl.value("output", 'o', "DIR", "results folder (default ./velfield); created if missing",
             o.output);
    cl.value("list", 0, "FILE", "series files, one path a line", o.list);
    cl.value("steps", 0, "FILE",
             "step list: 'SITE YYMMMDD 1 TEXT' (equipment) and\n"
             "'SITE YYMMMDD 2 THRESH_KM DIST_KM MAG EVENT' (earthquake)",
             o.steps);
    cl.value("offsets", 0, "FILE", "extra offsets: 'SITE YYYY-MM-DD [log|exp TAU_DAYS]'",
             o.offsets);
    cl.value("sites", 0, "FILE", "positions for files that carry none: 'SITE lon lat [height]'",
             o.sites);
    cl.choice("noise", 0, "MODEL",
              "white, flicker, powerlaw (default), randomwalk or\n"
              "flicker-randomwalk; all but white carry white noise",
              o.noise,
              {{"white", noisefit::NoiseModel::white},
               {"flicker", noisefit::NoiseModel::flicker},
               {"powerlaw", noisefit::NoiseModel::powerlaw},
               {"randomwalk", noisefit::NoiseModel::randomwalk},
               {"flicker-randomwalk", noisefit::NoiseModel::flicker_randomwalk}});
    cl.value("outliers", 0, "K",
             "drop epochs whose residual lies beyond K interquartile\n"
             "ranges of the median, until none is (default 5; 0 keeps all)",
             [&o](const std::string& v) {
                 const double k =
                     number_value(v, 0, 1e6, "a number of interquartile ranges (0 or more)");
                 if (k > 0 && k < 1)
                     throw UsageError(textio::expected_found(
                         "0 (keep every epoch) or at least 1 interquartile range", quoted(v)));
                 o.outlier_iqr = k;
             });
    cl.value("jobs", 'j', "N", "parallel fits (default: all cores)", [&o](const std::string& v) {
        const double j = number_value(v, 1, 4096, "a number of parallel fits (1 to 4096)");
        if (j != std::floor(j))
            throw UsageError(textio::expected_found("a whole number of parallel fits", quoted(v)));
        o.jobs = static_cast<int>(j);
    });
    cl.flag("plots", 0,
            "draw one figure per station into DIR/plots/SITE.png:\n"
            "east, north and up side by side (series, model,\n"
            "offsets, outliers; residuals; periodogram); needs\n"
            "GMT and Ghostscript",
            o.plots);
    cl.flag("keep-going", 0,
            "fit what can be fitted; list the others in skipped.txt\n"
            "(exit status 3 when any was skipped)",
            o.keep_going);
    cl.value("min-span", 0, "YEARS", "stations spanning less are not fitted (default 2.5)",
             [&o](const std::string& v) {
                 o.min_span_years = number_value(v, 0, 1000, "a span in years (0 to 1000)");
             });
    cl.operands(0, textio::CommandLine::ANY, "series file");
    return cl;
}

void finish_options(Options& o, const std::vector<std::string>& operands) {
    for (const std::string& f : operands)
        if (f.empty()) throw UsageError("expected a series file name, found an empty text");
    o.files = operands;
    if (o.files.empty() && o.list.empty())
        throw UsageError("expected series files or --list FILE, found neither");
}

Options parse_options(int argc, const char* const* argv) {
    Options o;
    const textio::CommandLine cl = command_line(o);
    finish_options(o, cl.parse(argc, argv));
    return o;
}

std::string options_summary(const Options& o) {
    std::string s = std::string("noise ") + noise_name(o.noise);
    s += ", outliers ";
    s += o.outlier_iqr > 0 ? textio::free_number(o.outlier_iqr) + " IQR" : std::string("kept");
    s += ", min-span " + textio::free_number(o.min_span_years) + " yr";
    if (!o.steps.empty()) s += ", steps " + o.steps;
    if (!o.offsets.empty()) s += ", offsets " + o.offsets;
    if (!o.sites.empty()) s += ", sites " + o.sites;
    if (o.keep_going) s += ", keep-going";
    return s;
}

}  // namespace velfield
