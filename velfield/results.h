// The result files of velfield and their replacement as one set.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "network.h"

namespace velfield {

// A fitted station: its series and its fit.
struct Fitted {
    const StationSeries* series;
    const StationFit* fit;
    // With a common mode removed: the fit before, on the series as read.
    const StationFit* raw_fit = nullptr;
};

// How the results were made, for the '#' lines of velocities.vel and the
// head of stations.json.
struct RunInfo {
    std::string version;   // "1.0.0"
    std::string settings;  // options_summary()
    std::size_t inputs = 0;
    std::size_t skipped = 0;
};

// velocities.vel: '#' lines, then one kelvor velocity record per station
// with both horizontal components: lon lat ve vn se sn rho SITE (degrees,
// mm/yr); a '#' line counts the stations left out.
std::string velocities_text(const std::vector<Fitted>& stations, const RunInfo& info);

// stations.csv: a header line, then one row per station; the columns
// rms_raw_e,rms_raw_n,rms_raw_u when the stations have a raw fit. The cells
// of a component the station lacks are empty, as are rho without both
// horizontal components and a position no input gives.
std::string stations_csv(const std::vector<Fitted>& stations);

// stations.json: one object with the run and every station's full fit;
// null for a component the station lacks, "velocity_record" false for a
// station left out of velocities.vel.
std::string stations_json(const std::vector<Fitted>& stations, const RunInfo& info);

// A named file and its whole content.
using ResultFile = std::pair<std::string, std::string>;

// Writes `files` into the folder `dir` as one set: every file goes into a
// fresh folder beside `dir` ("<dir>.tmpXXXXXX"); only when all are written
// does that folder become `dir` (when `dir` does not exist) or do its files
// replace those of `dir`, whose `stale` files, earlier results that this run
// does not make, are then removed. On any failure the temporary folder is
// removed and `dir` is left as it was. Throws textio::Error.
void write_results(const std::string& dir, const std::vector<ResultFile>& files,
                   const std::vector<std::string>& stale);

// Checks before any work that `dir` can be a results folder: a folder or
// nothing. Throws textio::Error.
void check_results_folder(const std::string& dir);

}  // namespace velfield
