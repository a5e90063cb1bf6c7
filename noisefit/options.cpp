// Command-line parsing of noisefit: see options.h.
#include "options.h"

#include "noisemod_support.h"
#include "seriesplot.h"
#include "textio.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace noisefit {

namespace {

using textio::quoted;
using textio::UsageError;

// Accepts the text only when strtod consumes all of it and it holds nothing but digits, signs,
// points and exponent letters, which turns away forms strtod would otherwise take, such as "inf",
// "nan", hexadecimal or leading blanks. The value must be finite and in (0, 1e6]: "365.25" gives
// 365.25, while "0", "-5" and "2e6" are refused.
double period_value(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool plain = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (text.empty() || !plain || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e6)
        throw UsageError(
            textio::expected_found("a period in days (above 0, at most 1e6)", quoted(text)));
    return v;
}

}  // namespace

// Splits the text at exactly two commas: "2011-03-11,log,30" gives that day's MJD, the log kind
// and a tau of 30 days. "2011-03-11,log" has no second comma, and "a,b,c,d" has a third, so both
// are refused with the same message.
TransientModel parse_postseismic(const std::string& text) {
    // The option layer puts "--postseismic: " before the message.
    const std::string what = textio::expected_found(
        "DATE,log|exp,TAU (an epoch, the kind, the relaxation time in days above 0)", quoted(text));
    const std::size_t c1 = text.find(',');
    // When there is no first comma, c1 + 1 would wrap around to 0 and search from the start, so c2
    // is set to npos directly instead.
    const std::size_t c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
    if (c2 == std::string::npos || text.find(',', c2 + 1) != std::string::npos)
        throw UsageError(what);
    TransientModel t;
    if (!parse_epoch(text.substr(0, c1), t.epoch_mjd)) throw UsageError(what);
    const std::string kind = text.substr(c1 + 1, c2 - c1 - 1);
    if (kind == "log")
        t.kind = TransientKind::log;
    else if (kind == "exp")
        t.kind = TransientKind::exp;
    else
        throw UsageError(what);
    // Tau goes through the same whole-text and character check as a period. It must be above 0,
    // because the transient divides dt by it, and at most 1e6 days.
    const std::string tau = text.substr(c2 + 1);
    char* end = nullptr;
    t.tau_days = std::strtod(tau.c_str(), &end);
    const bool plain = tau.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (tau.empty() || !plain || *end != '\0' || !std::isfinite(t.tau_days) || !(t.tau_days > 0) ||
        t.tau_days > 1e6)
        throw UsageError(what);
    return t;
}

// Returns the same spellings the --noise choice table accepts, so a printed model name can be
// given back on the command line; "?" is reached only for a value outside the listed enumerators.
const char* noise_name(NoiseModel m) {
    switch (m) {
        case NoiseModel::white:
            return "white";
        case NoiseModel::flicker:
            return "flicker";
        case NoiseModel::powerlaw:
            return "powerlaw";
        case NoiseModel::randomwalk:
            return "randomwalk";
        case NoiseModel::flicker_randomwalk:
            return "flicker-randomwalk";
    }
    return "?";
}

// Any value other than whittle is named "debiased".
const char* estimator_name(Estimator e) {
    return e == Estimator::whittle ? "whittle" : "debiased";
}

namespace {

const char* const HEAD =
    "Usage: noisefit [options] FILE\n"
    "Fits one component of a GNSS position series: intercept, trend, seasonal\n"
    "sinusoids and offsets by least squares, a noise model of white plus\n"
    "power-law noise from the residuals, and the uncertainties of every term\n"
    "under that noise model.\n"
    "\n"
    "FILE is an NGL tenv3, PBO pos or neu file, or plain text 'epoch value\n"
    "[sigma]' (value and sigma in mm; epoch in decimal years or MJD).\n";

// A file name given to an option: any text but an empty one.
std::function<void(const std::string&)> file_name(std::string& target) {
    // The returned handler keeps a reference to target, so the string must outlive every call.
    // Here it is always a member of the Options the command line writes into, or a local string
    // used at once.
    return [&target](const std::string& v) {
        if (v.empty()) throw UsageError(textio::expected_found("a file name", "an empty text"));
        target = v;
    };
}

}  // namespace

// Every handler writes into o through a reference, so o must outlive the returned CommandLine and
// everything parsed with it. The checks that depend on several options together wait for
// finish_options.
textio::CommandLine command_line(Options& o) {
    textio::CommandLine cl("noisefit", TOOLBOX_VERSION, HEAD);
    cl.choice("format", 0, "tenv3|pos|neu|plain", "input format (default: from the content)",
              o.read.format,
              {{"tenv3", Format::tenv3},
               {"pos", Format::pos},
               {"neu", Format::neu},
               {"plain", Format::plain}});
    cl.value("component", 0, "east|north|up", "component to fit (default east)",
             [&o](const std::string& v) {
                 if (v == "east")
                     o.read.component = Component::east;
                 else if (v == "north")
                     o.read.component = Component::north;
                 else if (v == "up")
                     o.read.component = Component::up;
                 else
                     textio::CommandLine::refuse_choice({"east", "north", "up"}, v);
                 // Recorded so that run can refuse --component for a plain file, which holds only
                 // one component.
                 o.component_given = true;
             });
    cl.choice("epochs", 0, "year|mjd", "epoch unit of a plain file (default: by size)",
              o.read.epochs, {{"year", EpochUnit::year}, {"mjd", EpochUnit::mjd}});
    cl.choice("noise", 0, "MODEL",
              "white, flicker, powerlaw (default),\n"
              "randomwalk or flicker-randomwalk; all but\n"
              "white carry white noise beside them",
              o.noise,
              {{"white", NoiseModel::white},
               {"flicker", NoiseModel::flicker},
               {"powerlaw", NoiseModel::powerlaw},
               {"randomwalk", NoiseModel::randomwalk},
               {"flicker-randomwalk", NoiseModel::flicker_randomwalk}});
    cl.choice("estimator", 0, "debiased|whittle", "noise estimator (default debiased Whittle)",
              o.estimator,
              {{"debiased", Estimator::debiased_whittle}, {"whittle", Estimator::whittle}});
    cl.value("period", 0, "DAYS", "sinusoid period, repeatable (default 365.25\nand 182.625)",
             [&o](const std::string& v) {
                 const double p = period_value(v);
                 // The first --period clears the periods Options held before, so explicit periods
                 // replace the defaults instead of adding to them.
                 if (!o.periods_given) o.periods_days.clear();
                 o.periods_given = true;
                 // Duplicates are caught within a relative 1e-9: 365.25 and 365.2500000001 differ
                 // by 1e-10, below 3.65e-7, so the second is refused.
                 for (double q : o.periods_days)
                     if (std::fabs(q - p) <= 1e-9 * p)
                         throw UsageError(
                             quoted(v) +
                             " days is given twice; each period makes two columns of the model");
                 o.periods_days.push_back(p);
             });
    // Whether this clashes with --period is checked only in finish_options, since the two may come
    // in either order.
    cl.flag("no-periods", 0, "no sinusoids", o.no_periods);
    cl.value("offset", 0, "EPOCH", "offset at EPOCH (YYYY-MM-DD, decimal year or\nMJD), repeatable",
             [&o](const std::string& v) {
                 double mjd = 0;
                 if (!parse_epoch(v, mjd))
                     throw UsageError(textio::expected_found(
                         "an epoch (YYYY-MM-DD, decimal year or MJD, 1859 to 2132)", quoted(v)));
                 // Offsets are collected here without any check against each other; the fit
                 // reports duplicates and epochs outside the span in Result::dropped_offsets_mjd.
                 o.offsets_mjd.push_back(mjd);
             });
    cl.value("offsets", 0, "FILE", "offset epochs, one a line", [&o](const std::string& v) {
        std::string f;
        // Goes through file_name only for its empty-text check; the name lands in f and is then
        // appended.
        file_name(f)(v);
        o.offsets_files.push_back(f);
    });
    cl.value("postseismic", 0, "DATE,KIND,TAU",
             "an offset at DATE and a post-seismic transient\n"
             "after it: KIND log (log(1 + dt/TAU)) or exp\n"
             "(1 - exp(-dt/TAU)), TAU in days; repeatable",
             [&o](const std::string& v) { o.transients.push_back(parse_postseismic(v)); });
    cl.value("outliers", 0, "K",
             "drop epochs whose residual lies beyond K\n"
             "interquartile ranges of the median residual,\n"
             "again until none does (default 0: keep all)",
             [&o](const std::string& v) {
                 char* end = nullptr;
                 const double k = std::strtod(v.c_str(), &end);
                 const bool plain = v.find_first_not_of("0123456789+-.eE") == std::string::npos;
                 // Parsed like a period, but 0 is allowed, and it means no outlier is dropped.
                 if (v.empty() || !plain || *end != '\0' || !std::isfinite(k) || k < 0 || k > 1e6)
                     throw UsageError(textio::expected_found(
                         "a number of interquartile ranges (0 keeps every epoch)", quoted(v)));
                 o.outlier_iqr = k;
             });
    cl.flag("ols", 0,
            "trend and terms by ordinary least squares\n"
            "(default: generalised least squares under the\n"
            "estimated noise model)",
            o.ols);
    cl.value(
        "threads", 0, "N",
        "threads of the fit (default: the machine's\n"
        "cores, at most 4; the results do not depend\n"
        "on it)",
        [&o](const std::string& v) {
            // Allowing at most three digits keeps atoi from overflowing. Text that is empty or not
            // all digits gives 0, which the range test then refuses: "04" gives 4, while "1000"
            // and "-1" are refused.
            const bool digits = !v.empty() && v.size() <= 3 &&
                                v.find_first_not_of("0123456789") == std::string::npos;
            const int n = digits ? std::atoi(v.c_str()) : 0;
            if (n < 1 || n > NMS_MAX_THREADS)
                throw UsageError(textio::expected_found(
                    "a number of threads from 1 to " + std::to_string(NMS_MAX_THREADS), quoted(v)));
            o.threads = n;
        });
    cl.value("residuals", 0, "FILE", "write 'MJD residual_mm' lines for duosig",
             file_name(o.residuals));
    cl.value("plot", 0, "FILE",
             "draw the fit into FILE (.png, .pdf or .ppm):\n"
             "series and model with offsets, transients and\n"
             "outliers; residuals and warnings; periodogram\n"
             "with the fitted spectrum (needs GMT and\n"
             "Ghostscript)",
             [&o](const std::string& v) {
                 // An empty result from format_of marks an extension that cannot be drawn, so a
                 // bad name is refused here rather than after the fit.
                 if (seriesplot::format_of(v).empty())
                     throw UsageError(textio::expected_found(
                         "a file name ending in .png, .pdf or .ppm", quoted(v)));
                 o.plot = v;
             });
    cl.flag("json", 0, "print the results as one JSON object", o.json);
    // Exactly one operand, which finish_options relies on when it reads operands.at(0).
    cl.operands(1, 1, "series file");
    return cl;
}

// Must run after every option is parsed, because --no-periods and --period may appear in either
// order and only then can their clash be seen.
void finish_options(Options& o, const std::vector<std::string>& operands) {
    if (o.no_periods && o.periods_given)
        throw UsageError("--no-periods and --period exclude each other");
    if (o.no_periods) o.periods_days.clear();
    o.file = operands.at(0);
}

// Follows the same order as main, building the command line, parsing and then finishing, but
// returns the Options instead of running the fit.
Options parse_options(int argc, const char* const* argv) {
    Options o;
    const textio::CommandLine cl = command_line(o);
    finish_options(o, cl.parse(argc, argv));
    return o;
}

// A throwaway Options is built only so that the handlers have something to bind to while the usage
// text is formatted.
std::string usage_text() {
    Options o;
    return command_line(o).usage();
}

}  // namespace noisefit
