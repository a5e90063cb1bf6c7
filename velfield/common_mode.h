// Common-mode error of a regional network: the part of the day-to-day
// scatter its stations share (orbit and reference-frame errors, large-scale
// loading), estimated from the stations' residuals and removed from their
// series before the velocities are fitted.
//
// Two estimators, each per component (east, north, up) on its own:
//   stack  the weighted mean, epoch by epoch, of the residuals of the
//          stations observed that epoch; a station weighs the inverse of its
//          residual variance (times its formal sigma's share, when it has
//          sigmas). It assumes the common signal has the same size at every
//          station: right for small networks (a few hundred kilometres),
//          and robust with few stations.
//   pca    the leading principal components of the residual matrix (epochs
//          by stations, each station scaled by its residual scatter); gaps
//          are filled iteratively with the current low-rank model (EM), so
//          a gap neither pulls the components towards zero nor drops an
//          epoch. Each station removes the components with its own loading:
//          right for networks whose common signal changes in size or sign
//          across them (over a thousand kilometres), given enough stations.
//
// An epoch observed by fewer than `min_stations` of the stations in the
// estimate gets no common-mode value; the data there stay as they are and
// are counted. The estimate removes no trend: the residuals it comes from
// are free of each station's trend, so a drift all stations share stays in
// every velocity (it belongs to the reference frame).
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "fit.h"

namespace velfield {

enum class CommonModeMethod { stack, pca };

// "stack" or "pca".
const char* common_mode_method_name(CommonModeMethod method);
// Reads a method name; false when `text` names none.
bool parse_common_mode_method(const std::string& text, CommonModeMethod& method);

// The components of a station in the order the series readers use.
constexpr int CM_EAST = 0, CM_NORTH = 1, CM_UP = 2;
constexpr int CM_COMPONENTS = 3;
// "east", "north" or "up".
const char* common_mode_component_name(int component);

struct CommonModeOptions {
    CommonModeMethod method = CommonModeMethod::stack;
    // Epochs observed by fewer stations of the estimate get no value.
    int min_stations = 5;
    // pca: a principal component is removed when its share of the variance
    // exceeds both this share and twice an equal split over the stations
    // (2 / stations), and every component before it is removed; at most
    // max_components of them.
    double min_share = 0.10;
    int max_components = 3;
    // pca: the iterative fill stops when the fill and the leading components
    // change by less than this (in units of the stations' scatter), or after
    // max_iterations.
    double tolerance = 1e-3;
    int max_iterations = 300;
    // Epochs of different stations closer than this are one epoch (days).
    double epoch_tolerance_days = 0.05;
    // Worker threads; 0: all cores.
    int threads = 0;
};

// One station's series, three components (east, north, up; values in mm,
// epochs MJD, sorted). An empty component takes no part.
struct CommonModeStation {
    std::string site;
    bool excluded = false;  // filtered, but no part of the estimate
    std::array<noisefit::Series, CM_COMPONENTS> component;
};

// What the estimate found in one component.
struct CommonModeComponent {
    std::vector<double> mjd;       // epochs with a common-mode value
    std::vector<double> value_mm;  // the network's common mode there: the stack itself, or
                                   // for pca the mean over the estimate's stations of the
                                   // signal removed from them
    int stations_used = 0;         // stations in the estimate
    long epochs_too_few = 0;       // epochs with data but fewer than min_stations in the estimate
    long values_unfiltered = 0;    // data values of all stations left as they are
    double variance_removed = 0;   // 1 - sum of squares of the filtered residuals over that of
                                   // the residuals, estimate's stations, epochs with a value
    // pca only:
    int n_removed = 0;           // principal components removed
    std::vector<double> share;   // share of the leading components in the variance of the
                                 // observed values (each station scaled by its scatter)
    double share_threshold = 0;  // the share a component had to exceed
    int iterations = 0;          // iterations of the fill
    bool converged = true;       // false when max_iterations ended it
    std::vector<std::vector<double>> scores;  // per removed component, one per epoch in mjd
};

struct CommonModeResult {
    CommonModeMethod method = CommonModeMethod::stack;
    std::array<CommonModeComponent, CM_COMPONENTS> component;
    // The series given for filtering, minus each station's common mode at
    // the epochs that have one; same order as the input.
    std::vector<CommonModeStation> filtered;
    // Per station and component: loadings (mm per unit score) of the
    // removed principal components (pca), empty when the station could not
    // be filtered; for the stack a single 1.
    std::vector<std::array<std::vector<double>, CM_COMPONENTS>> loading;
    // Per station and component: values left as they are (no common-mode
    // value at their epoch, or no loading for the station).
    std::vector<std::array<long, CM_COMPONENTS>> unfiltered;
};

// Estimates the common mode from `residuals` (one station's residuals of a
// fit with its full model: trend, seasonal terms, offsets, transients;
// outliers left out) and removes it from `series` (the same stations in the
// same order, as observed). Throws std::invalid_argument for options out of
// range or lists of different sizes or sites.
CommonModeResult filter_network(const std::vector<CommonModeStation>& series,
                                const std::vector<CommonModeStation>& residuals,
                                const CommonModeOptions& options);

// The same, filtering the residuals themselves: for residual series read as
// they are.
CommonModeResult filter_residuals(const std::vector<CommonModeStation>& residuals,
                                  const CommonModeOptions& options);

// The common mode as a table: `#` lines naming the method and what it
// found, then `MJD north east up` in mm, one line per epoch with a value in
// any component ("nan" where a component has none).
void write_common_mode(std::ostream& out, const CommonModeResult& result);

}  // namespace velfield
