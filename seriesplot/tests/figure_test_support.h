// Support of the figure tests: binary PPM rasters, the panels' frames found
// in them, and GMT's own projection of a point of a panel, to turn dates and
// millimetres into pixels.
#ifndef SERIESPLOT_FIGURE_TEST_SUPPORT_H
#define SERIESPLOT_FIGURE_TEST_SUPPORT_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport.h"

namespace figure_test {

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
    const std::string d = testsupport::slurp(path);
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

inline bool near_colour(Rgb a, Rgb b, int tol = 40) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// A panel's frame: pixel coordinates of the centre lines of its sides.
struct Frame {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// Centres of the runs of rows (or columns) whose dark pixels number at
// least 80 % of the most any has: the panels' sides, as frames are the only
// long dark lines of a figure.
inline std::vector<double> frame_lines(const Image& im, bool rows) {
    const int n = rows ? im.height : im.width, m = rows ? im.width : im.height;
    std::vector<int> count(n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const Rgb c = rows ? im.at(j, i) : im.at(i, j);
            if (c.r < 90 && c.g < 90 && c.b < 90) ++count[i];
        }
    const int best = *std::max_element(count.begin(), count.end());
    std::vector<double> lines;
    int start = -1;
    for (int i = 0; i <= n; ++i) {
        const bool on = i < n && count[i] >= 0.8 * best;
        if (on && start < 0) start = i;
        if (!on && start >= 0) {
            lines.push_back((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return lines;
}

// The panels of a figure, row by row from the top, left to right.
inline std::vector<Frame> find_panels(const Image& im) {
    const std::vector<double> rows = frame_lines(im, true), cols = frame_lines(im, false);
    if (rows.size() % 2 || cols.size() % 2) throw std::runtime_error("unpaired panel sides");
    std::vector<Frame> panels;
    for (std::size_t r = 0; r + 1 < rows.size(); r += 2)
        for (std::size_t c = 0; c + 1 < cols.size(); c += 2)
            panels.push_back(Frame{cols[c], cols[c + 1], rows[r], rows[r + 1]});
    return panels;
}

// Map coordinates (cm from the lower left corner of the panel) of a point,
// from GMT's mapproject with the panel's region and projection; `x` may be
// an ISO time. GMT runs in `folder`, where it leaves its history file.
inline bool mapproject(const std::string& folder, const std::string& region,
                       const std::string& projection, const std::string& x, double y, double& cx,
                       double& cy) {
    char point[96];
    std::snprintf(point, sizeof point, "%s %.9g\n", x.c_str(), y);
    testsupport::RunOptions options;
    options.folder = folder;
    options.input = point;
    const testsupport::RunResult r =
        testsupport::run_program("/bin/sh",
                                 {"-c", "gmt mapproject " + region + " " + projection +
                                            " --PROJ_LENGTH_UNIT=cm --FORMAT_FLOAT_OUT=%.6f"},
                                 options);
    return r.status == 0 && std::sscanf(r.out.c_str(), "%lf %lf", &cx, &cy) == 2;
}

// Pixel of a point `x_cm`, `y_cm` of a panel `width_cm` wide.
inline void to_pixel(const Frame& f, double width_cm, double x_cm, double y_cm, double& px,
                     double& py) {
    const double per_cm = (f.right - f.left) / width_cm;
    px = f.left + x_cm * per_cm;
    py = f.bottom - y_cm * per_cm;
}

}  // namespace figure_test

#endif
