// Interim readers of the offset and position lists.
#include "inputs.h"

#include <fstream>
#include <sstream>

#include "series.h"
#include "textio.h"

namespace velfield {

namespace {

std::vector<std::vector<std::string>> rows(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw textio::Error("cannot open \"" + path + "\"");
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::vector<std::string> w;
        std::string t;
        while (ss >> t) w.push_back(t);
        if (w.empty() || w[0][0] == '#') continue;
        out.push_back(w);
    }
    return out;
}

}  // namespace

std::vector<OffsetEvent> read_steps(const std::string& path) {
    static const char* const MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::vector<OffsetEvent> out;
    for (const auto& w : rows(path)) {
        if (w.size() < 3 || w[1].size() != 7) throw textio::Error(path + ": bad step line");
        int yy = std::stoi(w[1].substr(0, 2)), dd = std::stoi(w[1].substr(5, 2)), mm = 0;
        for (int m = 0; m < 12; ++m)
            if (w[1].substr(2, 3) == MONTHS[m]) mm = m + 1;
        if (mm == 0) throw textio::Error(path + ": bad step date");
        OffsetEvent e;
        e.site = w[0];
        e.mjd = noisefit::mjd_from_date(yy >= 80 ? 1900 + yy : 2000 + yy, mm, dd);
        e.kind = w[2] == "2" ? OffsetKind::earthquake : OffsetKind::equipment;
        out.push_back(e);
    }
    return out;
}

std::vector<OffsetEvent> read_offsets(const std::string& path) {
    std::vector<OffsetEvent> out;
    for (const auto& w : rows(path)) {
        OffsetEvent e;
        e.site = w[0];
        if (w.size() < 2 || !noisefit::parse_epoch(w[1], e.mjd))
            throw textio::Error(path + ": bad offset line");
        if (w.size() >= 4) {
            e.has_transient = true;
            e.transient.epoch_mjd = e.mjd;
            e.transient.kind =
                w[2] == "exp" ? noisefit::TransientKind::exp : noisefit::TransientKind::log;
            e.transient.tau_days = std::stod(w[3]);
        }
        out.push_back(e);
    }
    return out;
}

std::vector<SitePosition> read_sites(const std::string& path) {
    std::vector<SitePosition> out;
    for (const auto& w : rows(path)) {
        if (w.size() < 3) throw textio::Error(path + ": bad site line");
        SitePosition p;
        p.site = w[0];
        p.lon_deg = std::stod(w[1]);
        p.lat_deg = std::stod(w[2]);
        if (w.size() > 3) p.height_m = std::stod(w[3]);
        out.push_back(p);
    }
    return out;
}

}  // namespace velfield
