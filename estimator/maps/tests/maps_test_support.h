// Support of the kelvor-maps tests: scratch run folders, runs of the built
// kelvor and kelvor-maps, a reader of binary PPM rasters, and the map frame
// and GMT's own projection of points, to turn degrees into pixels.
#ifndef KELVOR_MAPS_TEST_SUPPORT_H
#define KELVOR_MAPS_TEST_SUPPORT_H

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport.h"

namespace maps_test {

using testsupport::ScratchDir;
using testsupport::slurp;
using Result = testsupport::RunResult;

// The repository, for the shipped example (set by the build).
inline std::string source_dir() {
    return MAPS_TEST_SOURCE_DIR;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Runs `command` (a shell command line) in `folder`, with `input` on its
// standard input.
inline Result run_in(const std::string& folder, const std::string& command,
                     const std::string& input = std::string()) {
    testsupport::RunOptions options;
    options.folder = folder;
    options.input = input;
    return testsupport::run_program("/bin/sh", {"-c", command}, options);
}

inline Result run_kelvor(const std::string& folder) {
    testsupport::RunOptions options;
    options.folder = folder;
    return testsupport::run_program(testsupport::program_path("kelvor"), {}, options);
}

// Runs kelvor-maps in `folder` with the arguments and environment settings
// such as "PATH=/x" over the test's own.
inline Result run_maps(const std::string& folder, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
    testsupport::RunOptions options;
    options.folder = folder;
    options.env = env;
    return testsupport::run_program(testsupport::program_path("kelvor-maps"), args, options);
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) v.push_back(line);
    return v;
}

// ------------------------------------------------------------ rasters

struct Rgb {
    int r, g, b;
};

// A binary PPM (P6, 8 bits) raster.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> px;  // r, g, b per pixel, rows from the top
    Rgb at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {px[i], px[i + 1], px[i + 2]};
    }
};

inline Image read_ppm(const std::string& path) {
    const std::string d = slurp(path);
    std::size_t pos = 0;
    auto token = [&]() {
        for (;;) {
            while (pos < d.size() && std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
            if (pos < d.size() && d[pos] == '#') {
                while (pos < d.size() && d[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        const std::size_t start = pos;
        while (pos < d.size() && !std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
        return d.substr(start, pos - start);
    };
    if (token() != "P6") throw std::runtime_error(path + ": not a binary PPM");
    Image im;
    im.width = std::stoi(token());
    im.height = std::stoi(token());
    if (std::stoi(token()) != 255) throw std::runtime_error(path + ": not 8 bits");
    ++pos;  // the single blank after the header
    const std::size_t n = 3 * static_cast<std::size_t>(im.width) * im.height;
    if (d.size() < pos + n) throw std::runtime_error(path + ": raster cut short");
    im.px.assign(d.begin() + static_cast<long>(pos), d.begin() + static_cast<long>(pos + n));
    return im;
}

// Width and height of a PNG from its header.
inline bool png_size(const std::string& path, int& w, int& h) {
    const std::string d = slurp(path);
    if (d.size() < 24 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0)
        return false;
    auto be = [&](std::size_t i) {
        return (static_cast<unsigned char>(d[i]) << 24) |
               (static_cast<unsigned char>(d[i + 1]) << 16) |
               (static_cast<unsigned char>(d[i + 2]) << 8) | static_cast<unsigned char>(d[i + 3]);
    };
    w = be(16);
    h = be(20);
    return true;
}

inline bool near_colour(Rgb a, Rgb b, int tol = 40) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// The frame of a rectangular map: pixel coordinates of the centre lines of
// its left, right, top and bottom sides, found as the longest dark rows
// and columns of the raster.
struct Frame {
    double left = 0, right = 0, top = 0, bottom = 0;
};

inline Frame find_frame(const Image& im) {
    auto dark = [&](int x, int y) {
        const Rgb c = im.at(x, y);
        return c.r < 90 && c.g < 90 && c.b < 90;
    };
    auto sides = [](const std::vector<int>& count, double& lo, double& hi) {
        int best = 0;
        for (int c : count) best = std::max(best, c);
        // Lines of at least 90 % of the longest: the two sides.
        std::vector<int> idx;
        for (std::size_t i = 0; i < count.size(); ++i)
            if (count[i] >= 0.9 * best) idx.push_back(static_cast<int>(i));
        if (idx.size() < 2) throw std::runtime_error("no map frame found");
        const int mid = (idx.front() + idx.back()) / 2;
        double s1 = 0, n1 = 0, s2 = 0, n2 = 0;
        for (int i : idx) {
            if (i < mid) {
                s1 += i;
                n1 += 1;
            } else {
                s2 += i;
                n2 += 1;
            }
        }
        lo = s1 / n1;
        hi = s2 / n2;
    };
    std::vector<int> rows(im.height, 0), cols(im.width, 0);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (dark(x, y)) {
                ++rows[y];
                ++cols[x];
            }
    Frame f;
    sides(rows, f.top, f.bottom);
    sides(cols, f.left, f.right);
    return f;
}

// Map coordinates (cm from the lower left corner of the map) of a point,
// from GMT's mapproject with the same region and projection.
// GMT runs in `folder`, where it leaves its history file.
inline bool mapproject(const std::string& folder, const std::string& region,
                       const std::string& projection, double lon, double lat, double& x,
                       double& y) {
    char point[64];
    std::snprintf(point, sizeof point, "%.6f %.6f\n", lon, lat);
    const Result r = run_in(folder,
                            "gmt mapproject " + region + " " + projection +
                                " --PROJ_LENGTH_UNIT=cm --FORMAT_FLOAT_OUT=%.6f",
                            point);
    return std::sscanf(r.out.c_str(), "%lf %lf", &x, &y) == 2 && r.status == 0;
}

// Pixel of a point of a map `width_cm` wide inside `frame`.
inline void to_pixel(const Frame& f, double width_cm, double x_cm, double y_cm, double& px,
                     double& py) {
    const double per_cm = (f.right - f.left) / width_cm;
    px = f.left + x_cm * per_cm;
    py = f.bottom - y_cm * per_cm;
}

}  // namespace maps_test

#endif
