// The figure of a noisefit fit: the plain record seriesplot draws, filled
// from the request and the result of noisefit::fit (shared with velfield).
#pragma once

#include <string>
#include <vector>

#include "fit.h"
#include "seriesplot.h"

namespace noisefit {

// One component as fitted: observations and sigmas at the kept epochs (from
// the request's series), the model and residuals, the outliers with their
// observed values, the offsets the fit kept, each of the kind `kinds` gives
// for its day (user offsets otherwise; of several kinds on one day,
// earthquake before equipment before user), the transients, the warnings, the
// trend and its sigma, the noise model in words with its estimated index,
// and the residual periodogram with the fitted spectrum. `name` is "east",
// "north", "up" or empty.
seriesplot::Component plot_component(const Request& request, const Result& result,
                                     const std::string& name,
                                     const std::vector<seriesplot::Offset>& kinds = {});

// The noise model of a result as a figure's title says it, e.g.
// "white + power law (index -0.85)".
std::string noise_title(NoiseModel model, const Result& result);

// The station a series file is of, for titles: its file name up to the
// first dot ("USUD" of "data/USUD.icd.final_igs08.pos.neu").
std::string station_of(const std::string& path);

}  // namespace noisefit
