// Interim: the three-component station reader until noisefit/series.h has it.
#pragma once

#include <string>

#include "series.h"

namespace noisefit {

struct Station {
    std::string name;
    bool has_position = false;
    double lon_deg = 0, lat_deg = 0, height_m = 0;
    int n_components = 3;
    Series east, north, up;
};

Station read_station(const std::string& path, const ReadOptions& options, ReadReport& report);

}  // namespace noisefit
