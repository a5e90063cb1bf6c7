// The two passes of velfield over a network: reading every station's series
// with its offsets, transients and position, then fitting every station.
//
// fit_stations() is a pure function of the series it is given: a later pass
// over filtered series (a common mode removed, say) calls it again.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fit.h"
#include "common_mode.h"
#include "inputs.h"
#include "series.h"

namespace velfield {

// Called on the main thread while a pass runs: tasks done so far.
using Tick = std::function<void(std::size_t done)>;

// What is known about the network before any series is read.
struct NetworkInputs {
    std::vector<std::string> files;   // series files, in the order given
    std::vector<OffsetEvent> events;  // from --steps and --offsets
    std::vector<SitePosition> sites;  // from --sites
    double min_span_years = 2.5;
    // The component a plain series (one component: "epoch value [sigma]",
    // the form of noisefit --residuals) holds: CM_EAST, CM_NORTH or CM_UP
    // (--component); -1 refuses plain series.
    int plain_component = -1;
};

// One station ready to be fitted.
struct StationSeries {
    std::string file;
    // Name, position (lon in (-180, 180]; not a number when neither the
    // file nor --sites gives one to a station without both horizontal
    // components), and its components: all three, or the one of a plain
    // series, the others empty.
    noisefit::Station station;
    std::vector<double> offsets_mjd;  // sorted, one per day, fitted in all three components
    std::vector<noisefit::TransientModel> transients;  // after their offsets
    std::vector<OffsetEvent> events;                   // this station's, as listed (kinds)
    std::vector<std::string> notes;                    // about reading the file
    double first_mjd = 0, last_mjd = 0;                // span over the components
    long epochs = 0;                                   // distinct epochs over the components
};

// Whether the station has the component (CM_EAST, CM_NORTH, CM_UP).
bool has_component(const StationSeries& s, int component);

// Whether the station has both horizontal components, and so a velocity
// record for kelvor.
bool has_horizontals(const StationSeries& s);

// A station read, or the reason it could not be.
struct LoadedStation {
    bool ok = false;
    bool reached = false;  // false: the run stopped before this station
    std::string reason;    // when not ok: one line, starting with the file or site
    StationSeries series;
};

// Reads every file on `jobs` threads. With stop_at_failure, reading stops
// after the first file (in input order) that cannot be used.
std::vector<LoadedStation> load_stations(const NetworkInputs& in, int jobs, bool stop_at_failure,
                                         const Tick& tick);

struct StationFit;

struct FitSettings {
    noisefit::NoiseModel noise = noisefit::NoiseModel::powerlaw;
    double outlier_iqr = 5;  // 0 keeps every epoch
    std::vector<double> periods_days{365.25, 182.625};
    int jobs = 1;
    bool stop_at_failure = true;
    // Keep each component's kept epochs and residuals in its Result (a pass
    // that works on the residuals needs them); otherwise they are released
    // once the correlation is taken.
    bool keep_residuals = false;
    // Called on the worker thread right after a station's fits, before
    // what only a figure needs is released (velfield --plots draws the
    // station there). An exception it throws ends the pass.
    std::function<void(const StationSeries&, const StationFit&)> after_fit;
};

// The fit of one station.
struct StationFit {
    bool ok = false;
    bool reached = false;              // false: the run stopped before this station
    std::string reason;                // when not ok
    noisefit::Result east, north, up;  // a component the station lacks: not fitted, left as is
    int outliers = 0;                  // epochs dropped, summed over the components
    long epochs_used = 0;              // distinct epochs used by at least one component
    double rho = 0;       // east-north correlation of the velocity estimate (NaN without both)
    long rho_epochs = 0;  // common epochs of the east and north residuals
    double rms_e = 0, rms_n = 0, rms_u = 0;  // root mean square of the residuals (mm; NaN when
                                             // the station lacks the component)
};

// The fit request of one component (the same options noisefit would use).
noisefit::Request component_request(const noisefit::Series& series, const StationSeries& s,
                                    const FitSettings& settings);

// Fits every station on settings.jobs threads, one fit at a time per
// thread; results in the order of `stations`. noisefit::fit keeps one
// workspace of the companion library per thread, so each worker allocates
// its fit context once and reuses it for every station it fits.
std::vector<StationFit> fit_stations(const std::vector<StationSeries>& stations,
                                     const FitSettings& settings, const Tick& tick);

// The correlation of the east and north residuals at their common epochs,
// clamped to [-0.999, 0.999] (kelvor needs a fixed site's correlation
// strictly inside (-1, 1)); 0 with fewer than three common epochs.
double residual_correlation(const noisefit::Result& east, const noisefit::Result& north,
                            long& common);

}  // namespace velfield
