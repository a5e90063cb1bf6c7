// velfield --plots: one figure per station, its three components side by
// side (seriesplot), drawn by the worker that fitted it.
//
// The figures are drawn into a folder beside the results folder while the
// fits run, and replace DIR/plots only when the whole run has succeeded:
// a failed run leaves the figures of an earlier one as they were. A run
// without --plots leaves DIR/plots alone.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "network.h"

namespace velfield {

class StationPlots {
  public:
    // Checks that GMT and Ghostscript are there and makes the folder the
    // figures are drawn into, beside `results_dir`. Throws textio::Error.
    explicit StationPlots(const std::string& results_dir);
    // Removes the figures unless placed.
    ~StationPlots();
    StationPlots(const StationPlots&) = delete;
    StationPlots& operator=(const StationPlots&) = delete;

    // Names the figure of each station before the pass: SITE.png, the name
    // made of letters, digits, '-' and '_' only, and a second station of
    // one name SITE-2.png.
    void name(const std::vector<StationSeries>& stations);

    // Draws the figure of one station (any thread, one station at a time
    // each). Throws textio::Error naming the station.
    void draw(const StationSeries& s, const StationFit& f, const FitSettings& settings) const;

    // Moves the figures to DIR/plots, replacing the folder of an earlier
    // run. Throws textio::Error.
    void place();

  private:
    std::string results_, staging_;
    std::map<const StationSeries*, std::string> names_;
    bool placed_ = false;
};

}  // namespace velfield
