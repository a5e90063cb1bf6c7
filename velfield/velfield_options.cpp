// The command line of velfield: see velfield_options.h.
#include "velfield_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "textio.h"

#ifndef TOOLBOX_VERSION
// Fallback so the file still builds when no version is defined; the text goes to the CommandLine
// built in command_line() as its version.
#define TOOLBOX_VERSION "unknown"
#endif

namespace velfield {

namespace {

using textio::quoted;

// Usage and description text handed to the CommandLine as its head; FOOT below is handed over as
// its foot.
const char* const HEAD =
    "Usage: velfield [options] FILE...\n"
    "       velfield [options] --list FILE\n"
    "Fits the east, north and up components of every station's daily position\n"
    "series (trend, annual and semi-annual terms, offsets, post-seismic\n"
    "transients, noise model) and writes the velocity field: velocities.vel\n"
    "(read by kelvor as it stands), stations.csv and stations.json.\n"
    "\n"
    "FILE is an NGL tenv3, PBO pos, neu or SOPAC combination .neu file, or a\n"
    "plain series of one component (\"epoch value [sigma]\", as noisefit\n"
    "--residuals writes) with --component.\n";

const char* const FOOT =
    "Exit status: 0 every station fitted; 1 an input or a station that cannot be\n"
    "used (nothing written); 2 a command line that cannot be used; 3 with\n"
    "--keep-going, stations skipped.\n";

// A finite decimal number from `lo` to `hi`.
double number_value(const std::string& text, double lo, double hi, const std::string& what) {
    // strtod alone would accept leading blanks, hex, "inf" and "nan", so the character check on
    // the next lines narrows input to plain decimal digits, signs, points and exponents.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool plain = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    // The empty test is needed because strtod of "" yields 0 with end at the terminator; *end
    // catches a partial parse such as "1e" (stops after "1"); isfinite catches overflow such as
    // "1e999". Bounds are inclusive.
    if (text.empty() || !plain || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        throw UsageError(textio::expected_found(what, quoted(text)));
    return v;
}

}  // namespace

// Names match the spellings accepted by the --noise choice in command_line(), so a summary line
// can be fed back as options.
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
    // Reached only for a value outside the listed enumerators.
    return "?";
}

// Every option writes straight into `o`, through the field references passed in or the lambdas
// that capture `o` by reference, so `o` must outlive any parse with the returned CommandLine.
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
    cl.choice("component", 0, "COMPONENT",
              "east, north or up: the component the plain series\n"
              "hold (a station needs east and north for a velocity\n"
              "record; the tables keep the others)",
              o.plain_component, {{"east", CM_EAST}, {"north", CM_NORTH}, {"up", CM_UP}});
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
                 // Values strictly between 0 and 1 are refused: 0.5 fails, while 0 (no outlier
                 // removal) and 1 pass.
                 if (k > 0 && k < 1)
                     throw UsageError(textio::expected_found(
                         "0 (keep every epoch) or at least 1 interquartile range", quoted(v)));
                 o.outlier_iqr = k;
             });
    cl.value("jobs", 'j', "N", "parallel fits (default: all cores)", [&o](const std::string& v) {
        // Parsed as a double so forms like "8.0" or "1e2" give 8 and 100; the floor test below
        // rejects "2.5".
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
                 // Any finite span from 0 to 1000 is taken, fractions included; the header default
                 // of 2.5 holds if the option is absent.
                 o.min_span_years = number_value(v, 0, 1000, "a span in years (0 to 1000)");
             });
    cl.value("common-mode", 0, "METHOD",
             "remove the network's common mode before the final fits:\n"
             "stack (weighted mean of the residuals each epoch) or pca\n"
             "(leading principal components); writes common_mode.txt",
             [&o](const std::string& v) {
                 // The method is written into o.cm.method by the parser; common_mode is switched
                 // on only after it succeeds, so a bad method leaves it off.
                 if (!parse_common_mode_method(v, o.cm.method))
                     throw UsageError(
                         textio::expected_found("a common-mode method (stack or pca)", quoted(v)));
                 o.common_mode = true;
             });
    cl.value("cm-exclude", 0, "SITE,...",
             "stations left out of the common-mode estimate (still\n"
             "filtered)",
             [&o](const std::string& v) {
                 std::size_t a = 0;
                 // Using <= makes the loop also read the piece after the last comma, so "A,B,"
                 // yields an empty last name and is refused, as are "A,,B" and an empty value.
                 // After the final piece a becomes size+1 and the loop ends.
                 while (a <= v.size()) {
                     std::size_t b = v.find(',', a);
                     if (b == std::string::npos) b = v.size();
                     std::string site = v.substr(a, b - a);
                     if (site.empty() || site.find_first_of(" \t") != std::string::npos)
                         throw UsageError(
                             textio::expected_found("site names separated by commas", quoted(v)));
                     // Names are upper-cased to match the upper-case rule of Options::cm_exclude:
                     // "abc1,def2" gives ABC1 and DEF2. Repeated options append; duplicates are
                     // kept.
                     for (char& c : site)
                         c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                     o.cm_exclude.push_back(site);
                     // Any --cm- option sets cm_settings so finish_options() can demand
                     // --common-mode, whatever order they came in.
                     o.cm_settings = true;
                     a = b + 1;
                 }
             });
    cl.value(
        "cm-min-stations", 0, "N",
        "epochs seen by fewer stations get no common mode and\n"
        "stay unfiltered (default 5)",
        [&o](const std::string& v) {
            // At least 2 stations, and a whole number: "5.0" is taken as 5, "4.5" refused.
            const double n = number_value(v, 2, 1e6, "a number of stations (2 or more)");
            if (n != std::floor(n))
                throw UsageError(textio::expected_found("a whole number of stations", quoted(v)));
            o.cm.min_stations = static_cast<int>(n);
            o.cm_settings = true;
        });
    cl.value("cm-share", 0, "S",
             "pca: remove the leading components (at most 3) that each\n"
             "explain more than S of the variance and more than 2/stations\n"
             "(default 0.1)",
             [&o](const std::string& v) {
                 // The share is capped at 0.999, so a share of 1 or more is refused.
                 o.cm.min_share = number_value(v, 0, 0.999, "a share of the variance (0 to 0.999)");
                 o.cm_settings = true;
             });
    // Zero operands are allowed here because --list can supply the files instead; finish_options()
    // checks that one source exists.
    cl.operands(0, textio::CommandLine::ANY, "series file");
    return cl;
}

void finish_options(Options& o, const std::vector<std::string>& operands) {
    // An empty operand (for example "") is refused before anything else is stored.
    for (const std::string& f : operands)
        if (f.empty()) throw UsageError("expected a series file name, found an empty text");
    o.files = operands;
    if (o.files.empty() && o.list.empty())
        throw UsageError("expected series files or --list FILE, found neither");
    // Checked after the whole parse, so --cm-share before --common-mode on the command line still
    // passes.
    if (o.cm_settings && !o.common_mode)
        throw UsageError("expected --common-mode stack|pca with the --cm- options, found none");
}

Options parse_options(int argc, const char* const* argv) {
    Options o;
    // `o` stays alive in this frame for the whole parse, as the targets bound by command_line()
    // require.
    const textio::CommandLine cl = command_line(o);
    finish_options(o, cl.parse(argc, argv));
    return o;
}

std::string options_summary(const Options& o) {
    std::string s = std::string("noise ") + noise_name(o.noise);
    s += ", outliers ";
    // A zero K is reported as "kept" rather than as a count of interquartile ranges.
    s += o.outlier_iqr > 0 ? textio::free_number(o.outlier_iqr) + " IQR" : std::string("kept");
    s += ", min-span " + textio::free_number(o.min_span_years) + " yr";
    if (!o.steps.empty()) s += ", steps " + o.steps;
    if (!o.offsets.empty()) s += ", offsets " + o.offsets;
    if (!o.sites.empty()) s += ", sites " + o.sites;
    // -1 means --component was not given, so nothing is printed for plain series.
    if (o.plain_component >= 0)
        s += std::string(", plain series ") + common_mode_component_name(o.plain_component);
    if (o.keep_going) s += ", keep-going";
    if (o.common_mode) {
        s += std::string(", common mode ") + common_mode_method_name(o.cm.method);
        s += " (min " + std::to_string(o.cm.min_stations) + " stations";
        // The share is printed only for pca, the one method whose help text uses --cm-share.
        if (o.cm.method == CommonModeMethod::pca)
            s += ", share " + textio::free_number(o.cm.min_share);
        s += ")";
        if (!o.cm_exclude.empty()) {
            s += ", cm-exclude ";
            // Joins the excluded sites with commas and no spaces, the same form --cm-exclude
            // accepts.
            for (std::size_t i = 0; i < o.cm_exclude.size(); ++i)
                s += (i ? "," : "") + o.cm_exclude[i];
        }
    }
    return s;
}

}  // namespace velfield
