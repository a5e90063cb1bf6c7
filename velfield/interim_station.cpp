// Interim three-component reader on read_series.
#include "interim_station.h"

#include <cctype>

namespace noisefit {

// Reads the file once per component through read_series. Only the first read's report reaches the
// caller; the north and up reads report into the scratch r2.
Station read_station(const std::string& path, const ReadOptions& options, ReadReport& report) {
    Station s;
    ReadOptions o = options;
    o.component = Component::east;
    s.east = read_series(path, o, report);
    // A plain-format file yields one component, left in east; north and up stay empty.
    if (report.format == Format::plain) {
        s.n_components = 1;
    } else {
        ReadReport r2;
        o.component = Component::north;
        s.north = read_series(path, o, r2);
        o.component = Component::up;
        s.up = read_series(path, o, r2);
    }
    // The name is the first four characters of the base name after the last '/', uppercased; for
    // example "/data/p123.tenv3" gives "P123", and a base name shorter than four characters is
    // taken whole.
    std::string base =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    for (std::size_t i = 0; i < base.size() && i < 4; ++i)
        s.name += static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
    return s;
}

}  // namespace noisefit
