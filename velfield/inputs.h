// Interim: the offset and position lists of velfield until the readers land.
#pragma once

#include <string>
#include <vector>

#include "fit.h"

namespace velfield {

enum class OffsetKind { equipment, earthquake, user };
struct OffsetEvent {
    std::string site;
    double mjd = 0;
    OffsetKind kind = OffsetKind::user;
    bool has_transient = false;
    noisefit::TransientSpec transient;
};
std::vector<OffsetEvent> read_steps(const std::string& path);
std::vector<OffsetEvent> read_offsets(const std::string& path);
struct SitePosition {
    std::string site;
    double lon_deg = 0, lat_deg = 0, height_m = 0;
};
std::vector<SitePosition> read_sites(const std::string& path);

}  // namespace velfield
