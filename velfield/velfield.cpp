// velfield: a network's velocity field from its daily position series,
// ready for kelvor.
//
//   velfield [options] FILE...      (or --list FILE)
//
// Reads every station's three components, or the one of a plain series
// (network.h), fits each as noisefit does with the station's offsets,
// transients and outliers, on a pool of worker threads, and writes velocities.vel, stations.csv,
// stations.json (and skipped.txt with --keep-going) into the results folder
// as one set (results.h). With --common-mode, the residuals of those fits
// give the network's common mode, which is removed from every series
// before the final fits (remove_common_mode.h); common_mode.txt holds it.
// Exit status: 0 every station fitted; 1 a station or an input that cannot
// be used (nothing written); 2 a command line that cannot be used; 3 with
// --keep-going, some stations skipped.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "inputs.h"
#include "network.h"
#include "parallel.h"
#include "plots.h"
#include "progress.h"
#include "remove_common_mode.h"
#include "results.h"
#include "series.h"
#include "textio.h"
#include "velfield_options.h"

#ifndef TOOLBOX_VERSION
#define TOOLBOX_VERSION "unknown"
#endif

namespace {

const char* const PROGRAM = "velfield";

// Exit status when --keep-going skipped a station.
constexpr int STATUS_SKIPPED = 3;

void note(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str());
}

// The series files named by --list: one path a line; blank lines and lines
// starting with '#' are skipped, blanks around a path removed.
std::vector<std::string> read_list(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw textio::Error("cannot open the series list " + textio::quoted(path) +
                            ": no such file or no permission");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos || line[a] == '#') continue;
        const std::size_t b = line.find_last_not_of(" \t\r");
        files.push_back(line.substr(a, b - a + 1));
    }
    if (in.bad()) throw textio::Error("cannot read the series list " + textio::quoted(path));
    if (files.empty())
        throw textio::Error(noisefit::printable_name(path) +
                            ": expected series file names, found none");
    return files;
}

int run(const velfield::Options& opt) {
    velfield::NetworkInputs in;
    in.files = opt.files;
    if (!opt.list.empty()) {
        const std::vector<std::string> listed = read_list(opt.list);
        in.files.insert(in.files.end(), listed.begin(), listed.end());
    }
    if (!opt.steps.empty()) in.events = velfield::read_steps(opt.steps);
    if (!opt.offsets.empty()) {
        const auto more = velfield::read_offsets(opt.offsets);
        in.events.insert(in.events.end(), more.begin(), more.end());
    }
    if (!opt.sites.empty()) in.sites = velfield::read_sites(opt.sites);
    in.min_span_years = opt.min_span_years;
    in.plain_component = opt.plain_component;
    velfield::check_results_folder(opt.output);
    const int jobs = opt.jobs > 0 ? opt.jobs : velfield::available_cores();

    velfield::Progress progress;
    progress.stage("reading", in.files.size());
    std::vector<velfield::LoadedStation> loaded = velfield::load_stations(
        in, jobs, !opt.keep_going, [&](std::size_t done) { progress.update(done); });

    // Stations not fitted, with their input index and reason, from either pass.
    std::vector<std::pair<std::size_t, std::string>> skipped;
    std::vector<velfield::StationSeries> series;
    std::vector<std::size_t> series_input;  // input index of each series
    std::string failure;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (!loaded[i].reached) break;
        if (!loaded[i].ok) {
            if (!opt.keep_going) {
                failure = loaded[i].reason;
                break;
            }
            skipped.push_back({i, loaded[i].reason});
            continue;
        }
        series.push_back(std::move(loaded[i].series));
        series_input.push_back(i);
    }
    if (!failure.empty()) {
        progress.clear();
        throw textio::Error(failure);
    }

    velfield::FitSettings settings;
    settings.noise = opt.noise;
    settings.outlier_iqr = opt.outlier_iqr;
    settings.jobs = jobs;
    settings.stop_at_failure = !opt.keep_going;
    settings.keep_residuals = opt.common_mode;
    // With --plots each worker draws the station it has just fitted: in the
    // final pass only, so that a run with a common mode draws the filtered
    // series once.
    std::unique_ptr<velfield::StationPlots> plots;
    std::function<void(const velfield::StationSeries&, const velfield::StationFit&)> draw;
    if (opt.plots) {
        plots.reset(new velfield::StationPlots(opt.output));
        plots->name(series);
        draw = [&plots, &settings](const velfield::StationSeries& s,
                                   const velfield::StationFit& f) { plots->draw(s, f, settings); };
    }
    if (!opt.common_mode) settings.after_fit = draw;
    progress.stage("fitting", series.size());
    std::vector<velfield::StationFit> fits =
        velfield::fit_stations(series, settings, [&](std::size_t done) { progress.update(done); });
    progress.clear();

    // With --common-mode: the common mode of the stations fitted, from their
    // residuals, taken from their series; then the final fits. `first`
    // keeps the fits of the series as read.
    std::vector<velfield::StationFit> first;
    std::string common_mode_text;
    bool failed = false;
    for (const auto& f : fits) failed = failed || (f.reached && !f.ok);
    if (opt.common_mode && !(failed && !opt.keep_going)) {
        std::vector<const velfield::StationSeries*> cm_series;
        std::vector<const velfield::StationFit*> cm_fits;
        std::vector<std::size_t> cm_index;
        for (std::size_t j = 0; j < fits.size() && fits[j].reached; ++j)
            if (fits[j].ok) {
                cm_series.push_back(&series[j]);
                cm_fits.push_back(&fits[j]);
                cm_index.push_back(j);
            }
        velfield::CommonModeOptions cm = opt.cm;
        cm.threads = jobs;
        velfield::CommonModePass pass;
        if (!cm_index.empty()) {
            pass = velfield::remove_common_mode(cm_series, cm_fits, cm, opt.cm_exclude);
            std::ostringstream text;
            velfield::write_common_mode(text, pass.result);
            common_mode_text = text.str();
        }
        for (const std::string& line : pass.notes) note(line);
        first.swap(fits);
        for (auto& f : first)
            for (noisefit::Result* r : {&f.east, &f.north, &f.up}) {
                r->kept_mjd = std::vector<double>{};
                r->residual_mm = std::vector<double>{};
            }
        settings.keep_residuals = false;
        if (plots) plots->name(pass.filtered);
        settings.after_fit = draw;
        progress.stage("fitting filtered", pass.filtered.size());
        std::vector<velfield::StationFit> final_fits = velfield::fit_stations(
            pass.filtered, settings, [&](std::size_t done) { progress.update(done); });
        progress.clear();
        // A station fitted before but not after stands for itself; one
        // not reached stops the list there, as in the first pass.
        fits = first;
        for (std::size_t k = 0; k < cm_index.size(); ++k) {
            fits[cm_index[k]] = final_fits[k];
            if (!final_fits[k].reached) {
                for (std::size_t j = cm_index[k]; j < fits.size(); ++j) fits[j].reached = false;
                break;
            }
        }
    }

    // Notes and failures in input order.
    std::vector<velfield::Fitted> fitted;
    std::set<std::string> names;
    for (std::size_t j = 0; j < fits.size(); ++j) {
        if (!fits[j].reached) break;
        for (const std::string& line : series[j].notes) note(line);
        if (!fits[j].ok) {
            if (!opt.keep_going) throw textio::Error(fits[j].reason);
            skipped.push_back({series_input[j], fits[j].reason});
            continue;
        }
        const std::string& name = series[j].station.name;
        const char* const components[] = {"east", "north", "up"};
        const noisefit::Result* results[] = {&fits[j].east, &fits[j].north, &fits[j].up};
        if (!velfield::has_horizontals(series[j]))
            note(name + " (" + noisefit::printable_name(series[j].file) +
                 "): no record in velocities.vel: a velocity needs east and north; its fit is "
                 "in stations.csv and stations.json");
        for (int c = 0; c < 3; ++c)
            for (const std::string& w : results[c]->warnings)
                note(name + " (" + noisefit::printable_name(series[j].file) + ") " + components[c] +
                     ": warning: " + w);
        if (name.size() > 4 && velfield::has_horizontals(series[j]))
            note(name + " (" + noisefit::printable_name(series[j].file) +
                 "): kelvor reads the first 4 characters of a site name");
        if (!names.insert(name).second)
            note(name + " (" + noisefit::printable_name(series[j].file) +
                 "): a second station of that name");
        fitted.push_back({&series[j], &fits[j], first.empty() ? nullptr : &first[j]});
    }
    std::sort(skipped.begin(), skipped.end());

    velfield::RunInfo info;
    info.version = TOOLBOX_VERSION;
    info.settings = velfield::options_summary(opt);
    info.inputs = in.files.size();
    info.skipped = skipped.size();
    std::vector<velfield::ResultFile> files = {
        {"velocities.vel", velfield::velocities_text(fitted, info)},
        {"stations.csv", velfield::stations_csv(fitted)},
        {"stations.json", velfield::stations_json(fitted, info)}};
    std::vector<std::string> stale;
    if (!first.empty())
        files.push_back({"common_mode.txt", common_mode_text});
    else
        stale.push_back("common_mode.txt");
    if (opt.keep_going) {
        std::string text;
        for (const auto& s : skipped) text += s.second + "\n";
        files.push_back({"skipped.txt", text});
    } else {
        stale.push_back("skipped.txt");
    }
    velfield::write_results(opt.output, files, stale);
    if (plots) plots->place();
    for (const auto& s : skipped) note("skipped " + s.second);
    if (!skipped.empty()) {
        note(std::to_string(skipped.size()) + " of " + std::to_string(in.files.size()) +
             " stations skipped (listed in " + opt.output + "/skipped.txt)");
        return STATUS_SKIPPED;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    velfield::Options opt;
    const textio::CommandLine command_line = velfield::command_line(opt);
    return command_line.run(argc, argv, [&](const std::vector<std::string>& operands) {
        velfield::finish_options(opt, operands);
        return run(opt);
    });
}
