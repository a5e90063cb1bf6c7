// noisefit: trend, seasonal terms, offsets and noise model of one component
// of a GNSS position series.
//
//   noisefit [options] FILE
//
// Reads the series (tenv3, pos, neu or plain epoch-value text; see
// series.h), fits the linear model and the noise model of its residuals
// (fit.h) and prints the estimates with their uncertainties, as text or as
// one JSON object; optionally writes the residuals in the form duosig reads.
// Notes on sorted or averaged lines go to standard error. Unusable input ends
// the run with one "noisefit: ..." line on standard error and exit status 1;
// a command line it cannot use, with the message and the usage and status 2
// (the toolbox's option layer, textio/command_line.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fit.h"
#include "options.h"
#include "plot.h"
#include "report.h"
#include "series.h"
#include "textio.h"

#ifndef TOOLBOX_VERSION
#define TOOLBOX_VERSION "unknown"
#endif

namespace {

const char* const PROGRAM = "noisefit";

int run(const noisefit::Options& opt) {
    noisefit::Request req;
    noisefit::RunContext ctx;
    req.series = noisefit::read_series(opt.file, opt.read, ctx.read);
    if (ctx.read.format == noisefit::Format::plain && opt.component_given)
        throw textio::Error("--component: " + opt.file + " is a plain series of one component");
    if (ctx.read.format != noisefit::Format::plain &&
        opt.read.epochs != noisefit::EpochUnit::automatic)
        throw textio::Error(std::string("--epochs: ") + opt.file + " is a " +
                            noisefit::format_name(ctx.read.format) +
                            " file, whose epochs are fixed by its format");
    for (const std::string& line : noisefit::read_notes(ctx.read, opt.file))
        std::fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str());

    req.periods_days = opt.periods_days;
    req.periods_explicit = opt.periods_given;
    req.offsets_mjd = opt.offsets_mjd;
    for (const std::string& f : opt.offsets_files) {
        const auto more = noisefit::read_offsets_file(f);
        req.offsets_mjd.insert(req.offsets_mjd.end(), more.begin(), more.end());
    }
    // Each transient comes with the offset of its earthquake, unless one is
    // listed for that day already.
    for (const noisefit::TransientModel& t : opt.transients) {
        bool listed = false;
        for (double e : req.offsets_mjd) listed = listed || std::fabs(e - t.epoch_mjd) < 0.5;
        if (!listed) req.offsets_mjd.push_back(t.epoch_mjd);
    }
    req.transients = opt.transients;
    req.noise = opt.noise;
    req.estimator = opt.estimator;
    req.outlier_iqr = opt.outlier_iqr;
    req.gls = !opt.ols;
    req.threads = opt.threads > 0 ? opt.threads
                                  : std::max(1, std::min<int>(noisefit::DEFAULT_THREADS,
                                                              std::thread::hardware_concurrency()));

    ctx.version = TOOLBOX_VERSION;
    ctx.file = opt.file;
    ctx.component = opt.read.component;
    ctx.noise = opt.noise;
    ctx.estimator = opt.estimator;
    ctx.first_mjd = req.series.mjd.front();
    ctx.last_mjd = req.series.mjd.back();
    ctx.outlier_iqr = opt.outlier_iqr;

    noisefit::Result result;
    try {
        result = noisefit::fit(req);
    } catch (const std::runtime_error& e) {
        throw textio::Error(textio::printable(opt.file) + ": " + e.what());
    }

    const std::string run_of_outliers =
        noisefit::outlier_run_warning(result, noisefit::OUTLIER_RUN_REMEDY);
    if (!run_of_outliers.empty()) result.warnings.push_back(run_of_outliers);
    for (const std::string& line : noisefit::fit_notes(result))
        std::fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str());
    for (const std::string& line : noisefit::warning_lines(result))
        std::fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str());

    // The figure is drawn before anything is printed: a run whose figure
    // cannot be made fails whole.
    if (!opt.plot.empty()) {
        std::vector<seriesplot::Offset> kinds;
        for (const noisefit::TransientModel& t : opt.transients)
            kinds.push_back({t.epoch_mjd, seriesplot::OffsetKind::earthquake});
        seriesplot::Figure figure;
        figure.station = noisefit::station_of(opt.file);
        figure.components.push_back(
            noisefit::plot_component(req, result,
                                     ctx.read.format == noisefit::Format::plain
                                         ? std::string()
                                         : noisefit::component_name(opt.read.component),
                                     kinds));
        seriesplot::draw(figure, opt.plot);
    }

    // The residual file is written aside and put in place only once
    // standard output is known to be good: a failed run leaves the file of
    // an earlier one as it was.
    textio::OutFile residuals;
    if (!opt.residuals.empty()) {
        residuals.open(opt.residuals);
        for (const std::string& line : noisefit::residual_lines(result)) residuals.line(line);
        residuals.close();
    }
    if (opt.json) {
        textio::print_line(noisefit::json_report(result, ctx));
    } else {
        for (const std::string& line : noisefit::text_report(result, ctx)) textio::print_line(line);
    }
    textio::finish_stdout();
    if (!opt.residuals.empty()) residuals.commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    noisefit::Options opt;
    const textio::CommandLine command_line = noisefit::command_line(opt);
    return command_line.run(argc, argv, [&](const std::vector<std::string>& operands) {
        noisefit::finish_options(opt, operands);
        return run(opt);
    });
}
