// Command-line parsing of noisefit: see options.h.
#include "options.h"

#include "seriesplot.h"
#include "textio.h"

#include <cmath>
#include <cstdlib>

namespace noisefit {

namespace {

using textio::quoted;

double period_value(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool plain = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (text.empty() || !plain || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e6)
        throw UsageError("--period: expected a period in days (above 0, at most 1e6), found " +
                         quoted(text));
    return v;
}

}  // namespace

TransientSpec parse_postseismic(const std::string& text) {
    const std::string what =
        "--postseismic: expected DATE,log|exp,TAU (an epoch, the kind, the relaxation time in "
        "days above 0), found " +
        quoted(text);
    const std::size_t c1 = text.find(',');
    const std::size_t c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
    if (c2 == std::string::npos || text.find(',', c2 + 1) != std::string::npos)
        throw UsageError(what);
    TransientSpec t;
    if (!parse_epoch(text.substr(0, c1), t.epoch_mjd)) throw UsageError(what);
    const std::string kind = text.substr(c1 + 1, c2 - c1 - 1);
    if (kind == "log")
        t.kind = TransientKind::log;
    else if (kind == "exp")
        t.kind = TransientKind::exp;
    else
        throw UsageError(what);
    const std::string tau = text.substr(c2 + 1);
    char* end = nullptr;
    t.tau_days = std::strtod(tau.c_str(), &end);
    const bool plain = tau.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (tau.empty() || !plain || *end != '\0' || !std::isfinite(t.tau_days) || !(t.tau_days > 0) ||
        t.tau_days > 1e6)
        throw UsageError(what);
    return t;
}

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

const char* estimator_name(Estimator e) {
    return e == Estimator::whittle ? "whittle" : "debiased";
}

std::string usage_text() {
    return "Usage: noisefit [options] FILE\n"
           "Fits one component of a GNSS position series: intercept, trend, seasonal\n"
           "sinusoids and offsets by least squares, a noise model of white plus\n"
           "power-law noise from the residuals, and the uncertainties of every term\n"
           "under that noise model.\n"
           "\n"
           "FILE is an NGL tenv3, PBO pos or neu file, or plain text 'epoch value\n"
           "[sigma]' (value and sigma in mm; epoch in decimal years or MJD).\n"
           "\n"
           "Options:\n"
           "  --format tenv3|pos|neu|plain  input format (default: from the content)\n"
           "  --component east|north|up     component to fit (default east)\n"
           "  --epochs year|mjd             epoch unit of a plain file (default: by size)\n"
           "  --noise MODEL                 white, flicker, powerlaw (default),\n"
           "                                randomwalk or flicker-randomwalk; all but\n"
           "                                white carry white noise beside them\n"
           "  --estimator debiased|whittle  noise estimator (default debiased Whittle)\n"
           "  --period DAYS                 sinusoid period, repeatable (default 365.25\n"
           "                                and 182.625)\n"
           "  --no-periods                  no sinusoids\n"
           "  --offset EPOCH                offset at EPOCH (YYYY-MM-DD, decimal year or\n"
           "                                MJD), repeatable\n"
           "  --offsets FILE                offset epochs, one a line\n"
           "  --postseismic DATE,KIND,TAU   an offset at DATE and a post-seismic transient\n"
           "                                after it: KIND log (log(1 + dt/TAU)) or exp\n"
           "                                (1 - exp(-dt/TAU)), TAU in days; repeatable\n"
           "  --outliers K                  drop epochs whose residual lies beyond K\n"
           "                                interquartile ranges of the median residual,\n"
           "                                again until none does (default 0: keep all)\n"
           "  --ols                         trend and terms by ordinary least squares\n"
           "                                (default: generalised least squares under the\n"
           "                                estimated noise model)\n"
           "  --residuals FILE              write 'MJD residual_mm' lines for duosig\n"
           "  --plot FILE                   draw the fit into FILE (.png, .pdf or .ppm):\n"
           "                                series and model with offsets, transients and\n"
           "                                outliers; residuals and warnings; periodogram\n"
           "                                with the fitted spectrum (needs GMT and\n"
           "                                Ghostscript)\n"
           "  --json                        print the results as one JSON object\n"
           "  --help                        print this text and exit\n"
           "  --version                     print the version and exit\n";
}

Options parse_options(int argc, const char* const* argv) {
    Options o;
    bool periods_given = false;
    bool no_periods = false;
    std::vector<std::string> files;
    // First pass: --help and --version win over anything else on the line.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        if (a == "--version") {
            o.version = true;
            return o;
        }
    }
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        std::string name = a, value;
        bool has_value = false;
        const std::size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            has_value = true;
        }
        auto flag = [&]() {
            if (has_value) throw UsageError(name + " takes no value, found " + quoted(value));
        };
        auto arg = [&]() -> std::string {
            if (has_value) return value;
            if (i + 1 >= argc)
                throw UsageError(name + ": expected a value after it, found the end of the line");
            return argv[++i];
        };
        if (name == "--json") {
            flag();
            o.json = true;
        } else if (name == "--ols") {
            flag();
            o.ols = true;
        } else if (name == "--postseismic") {
            o.transients.push_back(parse_postseismic(arg()));
        } else if (name == "--plot") {
            o.plot = arg();
            if (seriesplot::format_of(o.plot).empty())
                throw UsageError(
                    "--plot: expected a file name ending in .png, .pdf or .ppm, found " +
                    quoted(o.plot));
        } else if (name == "--outliers") {
            const std::string v = arg();
            char* end = nullptr;
            const double k = std::strtod(v.c_str(), &end);
            const bool plain = v.find_first_not_of("0123456789+-.eE") == std::string::npos;
            if (v.empty() || !plain || *end != '\0' || !std::isfinite(k) || k < 0 || k > 1e6)
                throw UsageError(
                    "--outliers: expected a number of interquartile ranges (0 keeps every epoch), "
                    "found " +
                    quoted(v));
            o.outlier_iqr = k;
        } else if (name == "--no-periods") {
            flag();
            no_periods = true;
        } else if (name == "--format") {
            const std::string v = arg();
            if (v == "tenv3")
                o.read.format = Format::tenv3;
            else if (v == "pos")
                o.read.format = Format::pos;
            else if (v == "neu")
                o.read.format = Format::neu;
            else if (v == "plain")
                o.read.format = Format::plain;
            else
                throw UsageError("--format: expected tenv3, pos, neu or plain, found " + quoted(v));
        } else if (name == "--component") {
            const std::string v = arg();
            if (v == "east")
                o.read.component = Component::east;
            else if (v == "north")
                o.read.component = Component::north;
            else if (v == "up")
                o.read.component = Component::up;
            else
                throw UsageError("--component: expected east, north or up, found " + quoted(v));
            o.component_given = true;
        } else if (name == "--epochs") {
            const std::string v = arg();
            if (v == "year")
                o.read.epochs = EpochUnit::year;
            else if (v == "mjd")
                o.read.epochs = EpochUnit::mjd;
            else
                throw UsageError("--epochs: expected year or mjd, found " + quoted(v));
        } else if (name == "--noise") {
            const std::string v = arg();
            if (v == "white")
                o.noise = NoiseModel::white;
            else if (v == "flicker")
                o.noise = NoiseModel::flicker;
            else if (v == "powerlaw")
                o.noise = NoiseModel::powerlaw;
            else if (v == "randomwalk")
                o.noise = NoiseModel::randomwalk;
            else if (v == "flicker-randomwalk")
                o.noise = NoiseModel::flicker_randomwalk;
            else
                throw UsageError(
                    "--noise: expected white, flicker, powerlaw, randomwalk or flicker-randomwalk, "
                    "found " +
                    quoted(v));
        } else if (name == "--estimator") {
            const std::string v = arg();
            if (v == "debiased")
                o.estimator = Estimator::debiased_whittle;
            else if (v == "whittle")
                o.estimator = Estimator::whittle;
            else
                throw UsageError("--estimator: expected debiased or whittle, found " + quoted(v));
        } else if (name == "--period") {
            const std::string v = arg();
            const double p = period_value(v);
            if (!periods_given) o.periods_days.clear();
            periods_given = true;
            for (double q : o.periods_days)
                if (std::fabs(q - p) <= 1e-9 * p)
                    throw UsageError(
                        "--period: " + quoted(v) +
                        " days is given twice; each period makes two columns of the model");
            o.periods_days.push_back(p);
        } else if (name == "--offset") {
            const std::string v = arg();
            double mjd = 0;
            if (!parse_epoch(v, mjd))
                throw UsageError(
                    "--offset: expected an epoch (YYYY-MM-DD, decimal year or MJD, 1859 to 2132), "
                    "found " +
                    quoted(v));
            o.offsets_mjd.push_back(mjd);
        } else if (name == "--offsets") {
            const std::string v = arg();
            if (v.empty()) throw UsageError("--offsets: expected a file name, found an empty text");
            o.offsets_files.push_back(v);
        } else if (name == "--residuals") {
            const std::string v = arg();
            if (v.empty())
                throw UsageError("--residuals: expected a file name, found an empty text");
            o.residuals = v;
        } else {
            throw UsageError("unknown option " + quoted(a) + " (see noisefit --help)");
        }
    }
    if (no_periods && periods_given)
        throw UsageError("--no-periods and --period exclude each other");
    if (no_periods) o.periods_days.clear();
    o.periods_given = periods_given;
    if (files.empty()) throw UsageError("expected a series file, found none (see noisefit --help)");
    if (files.size() > 1)
        throw UsageError("expected one series file, found " + std::to_string(files.size()) + ": " +
                         quoted(files[0]) + ", " + quoted(files[1]) +
                         (files.size() > 2 ? ", ..." : ""));
    o.file = files[0];
    return o;
}

}  // namespace noisefit
