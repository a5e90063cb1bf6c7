// The common-mode pass of velfield: the residuals of every station's first
// fit (its full model: trend, seasonal terms, offsets, transients, outliers
// left out) give the network's common mode (common_mode.h), which is taken
// from each station's series before the final fits.
#pragma once

#include <string>
#include <vector>

#include "common_mode.h"
#include "network.h"

namespace velfield {

struct CommonModePass {
    CommonModeResult result;
    std::vector<StationSeries> filtered;  // the stations given, their series filtered
    std::vector<std::string> notes;       // what the estimate found, one line each
};

// Estimates the common mode from the first fits (each with its kept epochs
// and residuals) of `stations` and removes it from their series. Stations
// named in `exclude` (upper case) are filtered but take no part in the
// estimate; a name that is no station's gets a note.
CommonModePass remove_common_mode(const std::vector<const StationSeries*>& stations,
                                  const std::vector<const StationFit*>& first_fits,
                                  const CommonModeOptions& options,
                                  const std::vector<std::string>& exclude);

}  // namespace velfield
