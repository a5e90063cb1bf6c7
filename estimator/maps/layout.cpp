// Map layout chosen from the data: region, projection argument, arrow scale.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "maps.h"

namespace kelvor_maps {

namespace {

// Points spreading over more than this are drawn on a world map.
constexpr double WORLD_LON_SPAN = 150.0;
constexpr double WORLD_LAT_SPAN = 90.0;
// Mercator maps stop short of the poles.
constexpr double MERCATOR_LAT = 84.0;

std::string fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

double wrap180(double lon) {
    double l = std::fmod(lon, 360.0);
    if (l >= 180.0) l -= 360.0;
    if (l < -180.0) l += 360.0;
    return l;
}

}  // namespace

Region choose_region(const std::vector<double>& lon, const std::vector<double>& lat, double& lon0) {
    lon0 = 0.0;
    Region r;
    if (lon.empty()) return r;

    // Longitudes on a circle: the points occupy the circle but for its
    // largest empty gap.
    std::vector<double> l;
    for (double x : lon) l.push_back(wrap180(x));
    std::sort(l.begin(), l.end());
    double gap = l.front() + 360.0 - l.back();  // across the date line
    double west = l.front();
    for (std::size_t i = 1; i < l.size(); ++i)
        if (l[i] - l[i - 1] > gap) {
            gap = l[i] - l[i - 1];
            west = l[i];
        }
    const double lon_span = 360.0 - gap;
    const double south = *std::min_element(lat.begin(), lat.end());
    const double north = *std::max_element(lat.begin(), lat.end());
    const double lat_span = north - south;

    if (lon_span > WORLD_LON_SPAN || lat_span > WORLD_LAT_SPAN) {
        // The edge of a world map runs through the widest empty band of
        // longitudes, so that no arrow is cut there: on 180 or Greenwich
        // when the band holds one, else on the middle of the band.
        const double east_of_gap = west - gap;  // last point before the band
        auto in_gap = [&](double m) {
            const double d = std::fmod(m - east_of_gap + 720.0, 360.0);
            return d > 0 && d < gap;
        };
        if (in_gap(180.0))
            lon0 = 0.0;
        else if (in_gap(0.0))
            lon0 = 180.0;
        else
            lon0 = wrap180(10.0 * std::round((east_of_gap + gap / 2.0 + 180.0) / 10.0));
        return r;
    }

    // Extent plus a margin of 15 %, at least 1.5 degrees, on every side.
    const double mlon = std::max(1.5, 0.15 * lon_span);
    const double mlat = std::max(1.5, 0.15 * lat_span);
    r.world = false;
    r.west = std::floor(west - mlon);
    r.east = std::ceil(west + lon_span + mlon);
    r.south = std::max(-MERCATOR_LAT, std::floor(south - mlat));
    r.north = std::min(MERCATOR_LAT, std::ceil(north + mlat));
    if (r.east - r.west > 360.0) r.east = r.west + 360.0;
    if (r.north <= r.south) {  // points beyond the Mercator limit
        r.south = std::min(r.south, MERCATOR_LAT - 3.0);
        r.north = MERCATOR_LAT;
    }
    lon0 = wrap180((r.west + r.east) / 2.0);
    return r;
}

Region parse_region(const std::string& text, const std::string& option) {
    Region r;
    if (text == "world" || text == "d" || text == "g") return r;
    double v[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = text.find('/', pos);
        const std::string item =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        char* stop = nullptr;
        v[i] = std::strtod(item.c_str(), &stop);
        const bool last = (i == 3);
        if (item.empty() || *stop != '\0' || !std::isfinite(v[i]) ||
            (last != (end == std::string::npos)))
            throw Failure{option +
                          ": expected \"world\" or west/east/south/north in degrees "
                          "(such as -130/-60/20/55), found " +
                          quoted(text)};
        pos = end + 1;
    }
    if (!(v[0] < v[1]) || v[1] - v[0] > 360.0 || !(v[2] < v[3]) || v[2] < -90.0 || v[3] > 90.0)
        throw Failure{option +
                      ": expected west < east (at most 360 degrees apart) and "
                      "-90 <= south < north <= 90, found " +
                      quoted(text)};
    r.world = false;
    r.west = v[0];
    r.east = v[1];
    r.south = v[2];
    r.north = v[3];
    return r;
}

std::string region_arg(const Region& r) {
    return "-R" + fmt(r.west) + "/" + fmt(r.east) + "/" + fmt(r.south) + "/" + fmt(r.north);
}

std::string projection_arg(const std::string& code, double width_cm) {
    std::string c = code;
    // An upper-case code takes a width (a lower-case one would take a scale).
    if (!c.empty()) c[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
    bool letters = true;
    for (char ch : c)
        if (!std::isalpha(static_cast<unsigned char>(ch)) && ch != '_') letters = false;
    std::string lower;
    for (char ch : c) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool slash = !letters || lower == "poly" || lower == "cyl_stere";
    return "-J" + c + (slash ? "/" : "") + fmt(width_cm) + "c";
}

double choose_scale(std::vector<double> m, double typical_cm, double longest_cm) {
    std::vector<double> v;
    for (double x : m)
        if (std::isfinite(x) && x > 0) v.push_back(x);
    if (v.empty()) return 1.0 / typical_cm;  // nothing moves: 1 mm/yr at typical length
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    const double high = v[std::min(v.size() - 1, static_cast<std::size_t>(0.98 * v.size()))];
    // mm/yr per cm: the larger of the two keeps both conditions.
    return std::max(median / typical_cm, high / longest_cm);
}

double legend_velocity(double mmyr_per_cm) {
    const double target = 1.5 * mmyr_per_cm;
    const double p = std::pow(10.0, std::floor(std::log10(target)));
    const double f = target / p;
    const double step = f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0;
    return step * p;
}

std::string arrow_label(const std::string& what, double velocity, double mmyr_per_cm) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: the arrow shows %g mm/yr (1 cm = %.3g mm/yr)", what.c_str(),
                  velocity, mmyr_per_cm);
    return buf;
}

std::vector<bool> thin_points(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<std::size_t>& order,
                              const std::vector<bool>& always, double min_cm) {
    const std::size_t n = x.size();
    std::vector<bool> drawn(n, min_cm <= 0);
    if (min_cm <= 0) return drawn;
    // Drawn points by grid cell of side min_cm: a closer point lies in one of
    // the nine cells around a point's own.
    std::map<std::pair<long, long>, std::vector<std::size_t>> cells;
    auto cell = [&](std::size_t i) {
        return std::make_pair(static_cast<long>(std::floor(x[i] / min_cm)),
                              static_cast<long>(std::floor(y[i] / min_cm)));
    };
    auto crowded = [&](std::size_t i) {
        const auto c = cell(i);
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy) {
                const auto it = cells.find({c.first + dx, c.second + dy});
                if (it == cells.end()) continue;
                for (std::size_t j : it->second)
                    if (std::hypot(x[i] - x[j], y[i] - y[j]) < min_cm) return true;
            }
        return false;
    };
    auto draw = [&](std::size_t i) {
        drawn[i] = true;
        cells[cell(i)].push_back(i);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (i < always.size() && always[i] && std::isfinite(x[i]) && std::isfinite(y[i])) draw(i);
    for (std::size_t i : order) {
        if (i >= n || drawn[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        if (!crowded(i)) draw(i);
    }
    return drawn;
}

double median_spacing(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    if (n < 2) return 0.0;
    std::vector<double> nearest(n, HUGE_VAL);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d = std::hypot(x[i] - x[j], y[i] - y[j]);
            nearest[i] = std::min(nearest[i], d);
            nearest[j] = std::min(nearest[j], d);
        }
    std::sort(nearest.begin(), nearest.end());
    return nearest[n / 2];
}

double typical_arrow_cm(double spacing_cm, double width_cm) {
    const double most = width_cm / 16.0;
    if (!(spacing_cm > 0)) return most;
    return std::min(most, std::max(0.3, 1.5 * spacing_cm));
}

double scale_bar_km(double map_width_km) {
    if (!(map_width_km > 0)) return 1.0;
    return legend_velocity(map_width_km / 5.0 / 1.5);  // the same round numbers
}

std::vector<std::pair<double, double>> ellipse_outline(double lon, double lat, double azimuth,
                                                       double smaj, double smin, int n) {
    const double d2r = std::acos(-1.0) / 180.0;
    const double f1 = lat * d2r, l1 = lon * d2r;
    std::vector<std::pair<double, double>> pts;
    double last_lon = lon;
    for (int k = 0; k <= n; ++k) {
        const double t = 2.0 * std::acos(-1.0) * k / n;
        // In the plane of the major and minor axis, then on the sphere: the
        // point at that angular distance and bearing from the centre.
        const double a = smaj * std::cos(t), b = smin * std::sin(t);
        const double dist = std::hypot(a, b) * d2r;
        const double bearing = azimuth * d2r + std::atan2(b, a);
        const double f2 = std::asin(std::sin(f1) * std::cos(dist) +
                                    std::cos(f1) * std::sin(dist) * std::cos(bearing));
        double l2 = l1 + std::atan2(std::sin(bearing) * std::sin(dist) * std::cos(f1),
                                    std::cos(dist) - std::sin(f1) * std::sin(f2));
        double lon2 = l2 / d2r;
        // Continuous longitudes: no jump of 360 between neighbours.
        while (lon2 - last_lon > 180.0) lon2 -= 360.0;
        while (lon2 - last_lon < -180.0) lon2 += 360.0;
        last_lon = lon2;
        pts.push_back({lon2, f2 / d2r});
    }
    return pts;
}

std::string pole_label(const Pole& p, bool antipode) {
    std::string label = p.code1 + (p.code2 == "  " ? "" : p.code2);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    std::string text;
    for (char c : label) text += c == '@' ? "@@" : std::string(1, c);  // GMT's escape
    if (antipode) return text + " (antipode)";
    char buf[96];
    std::snprintf(buf, sizeof buf, " %.3f", p.rate);
    text += buf;
    if (p.rate_sigma_ok) {
        std::snprintf(buf, sizeof buf, " \261 %.3f", p.rate_sigma);
        text += buf;
    }
    return text + "\260/Myr";
}

}  // namespace kelvor_maps
