// Reading and fitting a network's stations: see network.h.
#include "network.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <stdexcept>

#include "parallel.h"
#include "report.h"
#include "series.h"
#include "textio.h"

namespace velfield {

namespace {

// The day span from first to last epoch is divided by this to compare against --min-span.
constexpr double DAYS_PER_YEAR = 365.25;
// kelvor needs a fixed site's correlation strictly inside (-1, 1).
constexpr double RHO_LIMIT = 0.999;

// What a run of outliers on consecutive days calls for, in velfield's options.
const char* const REMEDY = "model it with --steps or --offsets, or look at it with --outliers 0";

// Casting to unsigned char before std::toupper avoids undefined behaviour on negative char values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Formats at most two doubles into a 256-byte buffer; snprintf truncates anything longer.
std::string fmt(const char* format, double a, double b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Who a message is about: "SITE (file)".
std::string who(const std::string& site, const std::string& file) {
    return noisefit::printable_name(site) + " (" + noisefit::printable_name(file) + ")";
}

// Reads one file into `out`; false with out.reason when it cannot be used.
bool load_one(const NetworkInputs& in, const std::map<std::string, const SitePosition*>& sites,
              const std::string& file, LoadedStation& out) {
    // Set before anything can fail, so a station that failed to load is told apart from one the
    // run never reached.
    out.reached = true;
    StationSeries& s = out.series;
    s.file = file;
    noisefit::ReadReport report;
    // Out-of-memory passes through to run_parallel, which ends the pass and rethrows it; any other
    // read error becomes this station's reason.
    try {
        s.station = noisefit::read_station(file, noisefit::ReadOptions{}, report);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        out.reason = e.what();
        return false;
    }
    s.notes = noisefit::read_notes(report, file);
    noisefit::Station& st = s.station;
    // Uppercasing makes the name match the uppercase keys of `sites` and the uppercased event
    // sites compared below.
    st.name = upper(st.name);
    if (st.n_components == 1) {
        // A plain series: its one component, read into `east`, goes where
        // --component says.
        if (in.plain_component < 0) {
            out.reason = who(st.name, file) +
                         ": a plain series of one component; say which with --component "
                         "east|north|up";
            return false;
        }
        // The one series is moved out of east, all three are reset, then it goes into the chosen
        // slot. The reset must come after the move, and for plain_component 0 the series simply
        // returns to east.
        noisefit::Series* slot[] = {&st.east, &st.north, &st.up};
        noisefit::Series one = std::move(st.east);
        st.east = st.north = st.up = noisefit::Series{};
        *slot[in.plain_component] = std::move(one);
    }
    // A position from --sites is used only when the file has none. A missing position is fatal
    // only for a station with both horizontal components.
    if (!st.has_position) {
        const auto it = sites.find(st.name);
        if (it != sites.end()) {
            st.has_position = true;
            st.lon_deg = it->second->lon_deg;
            st.lat_deg = it->second->lat_deg;
            st.height_m = it->second->height_m;
        } else if (has_horizontals(s)) {
            out.reason =
                who(st.name, file) + ": no position in the file" +
                (in.sites.empty() ? "; give one with --sites" : " and none in the --sites list");
            return false;
        } else {
            // No velocity record needs it: the tables leave it empty.
            st.lon_deg = st.lat_deg = st.height_m = std::nan("");
        }
    }
    // Brings the longitude into the (-180, 180] range that StationSeries promises.
    st.lon_deg = noisefit::normal_longitude(st.lon_deg);

    // Span and distinct epochs over the components.
    std::vector<double> all;
    // Merges the epochs of all three components and keeps exactly equal values once: east at 100,
    // 101 and up at 101, 102 give 3 epochs spanning 2 days.
    for (const noisefit::Series* c : {&st.east, &st.north, &st.up})
        all.insert(all.end(), c->mjd.begin(), c->mjd.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.empty()) {
        out.reason = who(st.name, file) + ": no epochs";
        return false;
    }
    s.first_mjd = all.front();
    s.last_mjd = all.back();
    s.epochs = static_cast<long>(all.size());
    // For example, first 55000 and last 55913 give 913 / 365.25 = 2.5 years, which passes the
    // default 2.5 because only a span strictly less is refused.
    const double span = (s.last_mjd - s.first_mjd) / DAYS_PER_YEAR;
    if (span < in.min_span_years) {
        out.reason = who(st.name, file) + ": spans " + fmt("%.2f", span) +
                     " years, less than --min-span " + textio::free_number(in.min_span_years);
        return false;
    }

    // This station's offsets: one per day, in time order.
    for (const OffsetEvent& e : in.events) {
        // Every matching event is kept in `events` in list order, but only events with a transient
        // add to `transients`.
        if (upper(e.site) != st.name) continue;
        s.offsets_mjd.push_back(e.mjd);
        s.events.push_back(e);
        if (e.has_transient) s.transients.push_back(e.transient);
    }
    // Sorting puts same-day offsets next to each other, and unique with the floor comparison keeps
    // the first of each day: 55000.0 and 55000.5 leave 55000.0.
    std::sort(s.offsets_mjd.begin(), s.offsets_mjd.end());
    s.offsets_mjd.erase(
        std::unique(s.offsets_mjd.begin(), s.offsets_mjd.end(),
                    [](double a, double b) { return std::floor(a) == std::floor(b); }),
        s.offsets_mjd.end());
    // Transients are ordered by epoch but not deduplicated.
    std::sort(s.transients.begin(), s.transients.end(),
              [](const noisefit::TransientModel& a, const noisefit::TransientModel& b) {
                  return a.epoch_mjd < b.epoch_mjd;
              });
    return true;
}

}  // namespace

bool has_component(const StationSeries& s, int component) {
    const noisefit::Station& st = s.station;
    const noisefit::Series* c[] = {&st.east, &st.north, &st.up};
    // The range test comes before the indexing, so an out-of-range component returns false without
    // touching the array. A component counts only when it has at least one epoch.
    return component >= 0 && component < CM_COMPONENTS && !c[component]->mjd.empty();
}

bool has_horizontals(const StationSeries& s) {
    return has_component(s, CM_EAST) && has_component(s, CM_NORTH);
}

std::vector<LoadedStation> load_stations(const NetworkInputs& in, int jobs, bool stop_at_failure,
                                         const Tick& tick) {
    std::map<std::string, const SitePosition*> sites;
    // The map holds pointers into in.sites, so in.sites must stay unchanged while it is used.
    for (const SitePosition& p : in.sites) sites.emplace(upper(p.site), &p);  // the first wins
    // Sized up front so each task writes only its own slot and no locking is needed.
    std::vector<LoadedStation> out(in.files.size());
    run_parallel(
        in.files.size(), jobs, stop_at_failure,
        [&](int, std::size_t i) {
            out[i].ok = load_one(in, sites, in.files[i], out[i]);
            // Returning the outcome lets run_parallel stop after the first failure when
            // stop_at_failure is set.
            return out[i].ok;
        },
        tick);
    return out;
}

// Every component of a station gets the same offsets, transients, periods, noise model and outlier
// limit; only the series differs.
noisefit::Request component_request(const noisefit::Series& series, const StationSeries& s,
                                    const FitSettings& settings) {
    noisefit::Request r;
    r.series = series;
    r.periods_days = settings.periods_days;
    r.offsets_mjd = s.offsets_mjd;
    r.transients = s.transients;
    r.noise = settings.noise;
    r.outlier_iqr = settings.outlier_iqr;
    return r;
}

// Walks both kept_mjd lists in step, so both must be ascending. Epochs closer than
// DUPLICATE_EPOCH_DAYS are paired, and the earlier unmatched epoch is skipped.
double residual_correlation(const noisefit::Result& fe, const noisefit::Result& fn, long& common) {
    std::size_t i = 0, j = 0;
    double se = 0, sn = 0, see = 0, snn = 0, sen = 0;
    long k = 0;
    while (i < fe.kept_mjd.size() && j < fn.kept_mjd.size()) {
        const double a = fe.kept_mjd[i], b = fn.kept_mjd[j];
        if (std::fabs(a - b) < noisefit::DUPLICATE_EPOCH_DAYS) {
            const double x = fe.residual_mm[i], y = fn.residual_mm[j];
            se += x;
            sn += y;
            see += x * x;
            snn += y * y;
            sen += x * y;
            ++k;
            ++i;
            ++j;
        } else if (a < b) {
            ++i;
        } else {
            ++j;
        }
    }
    common = k;
    if (k < 3) return 0;
    // Centred sums of squares and products. For x = (1, 2, 3) and y = (2, 4, 6): ve = 14 - 36/3 =
    // 2, vn = 56 - 144/3 = 8, c = 28 - 72/3 = 4, so rho = 4 / sqrt(16) = 1, which is clamped to
    // 0.999.
    const double ve = see - se * se / k, vn = snn - sn * sn / k, c = sen - se * sn / k;
    // Written as !(v > 0) so a zero or NaN variance also returns 0.
    if (!(ve > 0) || !(vn > 0)) return 0;
    const double rho = c / std::sqrt(ve * vn);
    return std::max(-RHO_LIMIT, std::min(RHO_LIMIT, rho));
}

std::vector<StationFit> fit_stations(const std::vector<StationSeries>& stations,
                                     const FitSettings& settings, const Tick& tick) {
    std::vector<StationFit> out(stations.size());
    auto fit_one = [&](int, std::size_t i) {
        const StationSeries& s = stations[i];
        StationFit& f = out[i];
        // Marks the station as attempted even when one of its fits fails.
        f.reached = true;
        const char* const names[] = {"east", "north", "up"};
        const noisefit::Series* series[] = {&s.station.east, &s.station.north, &s.station.up};
        noisefit::Result* results[] = {&f.east, &f.north, &f.up};
        for (int c = 0; c < 3; ++c) {
            // A missing component keeps its default Result, so it contributes no kept epochs,
            // residuals or outliers below.
            if (!has_component(s, c)) continue;
            try {
                *results[c] = noisefit::fit(component_request(*series[c], s, settings));
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                f.reason = who(s.station.name, s.file) + ": " + names[c] + ": " + e.what();
                return false;
            }
        }
        // rho_epochs is written only here; a station without both horizontals keeps 0 there and
        // gets NaN for rho.
        if (has_horizontals(s))
            f.rho = residual_correlation(f.east, f.north, f.rho_epochs);
        else
            f.rho = std::nan("");
        std::vector<double> used;
        for (const noisefit::Result* r : results)
            used.insert(used.end(), r->kept_mjd.begin(), r->kept_mjd.end());
        std::sort(used.begin(), used.end());
        // Counts distinct epochs kept by any component, with exactly equal values counted once.
        f.epochs_used = std::unique(used.begin(), used.end()) - used.begin();
        double* rms[] = {&f.rms_e, &f.rms_n, &f.rms_u};
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (double v : results[c]->residual_mm) sum += v * v;
            const std::size_t n = results[c]->residual_mm.size();
            *rms[c] = !has_component(s, c) ? std::nan("")
                      : n > 0              ? std::sqrt(sum / static_cast<double>(n))
                                           : 0.0;
        }
        for (noisefit::Result* r : results) {
            f.outliers += static_cast<int>(r->outlier_mjd.size());
            // Any warning about a run of outliers on consecutive days is added to that component's
            // warnings, pointing to the remedies in REMEDY.
            const std::string run = noisefit::outlier_run_warning(*r, REMEDY);
            if (!run.empty()) r->warnings.push_back(run);
        }
        // Runs while the spectrum, model and residuals are still present.
        if (settings.after_fit) settings.after_fit(s, f);
        for (noisefit::Result* r : results) {
            // What only a plot of one series needs goes now: a large network
            // keeps thousands of fits in memory until the results are written.
            r->spectrum = noisefit::SpectrumFit{};
            r->model_mm = std::vector<double>{};
            // rho and the RMS values have already been taken from these vectors, so they can be
            // released here unless a later pass needs them.
            if (!settings.keep_residuals) {
                r->kept_mjd = std::vector<double>{};
                r->residual_mm = std::vector<double>{};
            }
        }
        f.ok = true;
        return true;
    };
    // A failed fit returns false, so with stop_at_failure no later station is started.
    run_parallel(stations.size(), settings.jobs, settings.stop_at_failure, fit_one, tick);
    return out;
}

}  // namespace velfield
