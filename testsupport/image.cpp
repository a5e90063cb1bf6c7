// Rasters of drawn figures and maps, measured in pixels: see testsupport.h.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testsupport.h"

namespace testsupport {

namespace {

// Per row (or column) of `im`, its dark pixels: the frames' lines.
std::vector<int> dark_counts(const Image& im, bool rows) {
    // With `rows` true, `i` walks the rows and `j` the pixels across each, so `count` has one
    // entry per row; with false the roles swap and there is one entry per column.
    const int n = rows ? im.height : im.width, m = rows ? im.width : im.height;
    std::vector<int> count(n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const Rgb c = rows ? im.at(j, i) : im.at(i, j);
            // A pixel is dark only when every channel is below 90, so black frame lines count
            // while the blue model (0, 80, 220) and red outlier (200, 0, 0) colours do not.
            if (c.r < 90 && c.g < 90 && c.b < 90) ++count[i];
        }
    return count;
}

// Both sides of a map frame along one direction: the lines of at least 90 %
// of the longest, each side the mean of those in its half.
void map_sides(const std::vector<int>& count, double& lo, double& hi) {
    int best = 0;
    for (int c : count) best = std::max(best, c);
    // `idx` collects, in increasing order, every line reaching 90 % of the densest; a frame side
    // several pixels thick gives several neighbouring indices.
    std::vector<int> idx;
    for (std::size_t i = 0; i < count.size(); ++i)
        if (count[i] >= 0.9 * best) idx.push_back(static_cast<int>(i));
    if (idx.size() < 2) throw std::runtime_error("no map frame found");
    // The midpoint of the first and last long line splits them into two sides; long lines at 10,
    // 11, 300 and 301 give mid 155, `lo` 10.5 and `hi` 300.5.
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
}

// Centres of the runs of lines of at least 80 % of the longest: the panels'
// sides, as frames are the only long dark lines of a figure.
std::vector<double> panel_sides(const std::vector<int>& count) {
    // On an empty `count`, `best` is 0, the loop below sees no line and the result is empty.
    const int best = count.empty() ? 0 : *std::max_element(count.begin(), count.end());
    std::vector<double> lines;
    int start = -1;
    const int n = static_cast<int>(count.size());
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

}  // namespace

Image read_ppm(const std::string& path) {
    const std::string d = slurp(path);
    std::size_t pos = 0;
    // Each call skips blanks and whole `#` comment lines, then returns the next run of non-blank
    // characters, or an empty string at the end of the data.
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
    // The header is read as P6, width, height and maximum value; `std::stoi` throws on a token
    // that is not a number.
    im.width = std::stoi(token());
    im.height = std::stoi(token());
    if (std::stoi(token()) != 255) throw std::runtime_error(path + ": not 8 bits");
    ++pos;  // the single blank after the header
    // Three bytes per pixel, in row-major order; bytes after the raster are ignored.
    const std::size_t n = 3 * static_cast<std::size_t>(im.width) * im.height;
    if (d.size() < pos + n) throw std::runtime_error(path + ": raster cut short");
    im.px.assign(d.begin() + static_cast<long>(pos), d.begin() + static_cast<long>(pos + n));
    return im;
}

bool png_size(const std::string& path, int& w, int& h) {
    const std::string d = slurp(path);
    if (d.size() < 24 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0)
        return false;
    // `be` reads a four-byte big-endian number; after the 8-byte signature and the chunk's length
    // and type, IHDR holds the width at byte 16 and the height at byte 20.
    auto be = [&](std::size_t i) {
        return (static_cast<unsigned char>(d[i]) << 24) |
               (static_cast<unsigned char>(d[i + 1]) << 16) |
               (static_cast<unsigned char>(d[i + 2]) << 8) | static_cast<unsigned char>(d[i + 3]);
    };
    w = be(16);
    h = be(20);
    return true;
}

// The tolerance is inclusive and applies to each channel on its own.
bool near_colour(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

Frame find_frame(const Image& im) {
    Frame f;
    map_sides(dark_counts(im, true), f.top, f.bottom);
    map_sides(dark_counts(im, false), f.left, f.right);
    return f;
}

std::vector<Frame> find_panels(const Image& im) {
    const std::vector<double> rows = panel_sides(dark_counts(im, true));
    const std::vector<double> cols = panel_sides(dark_counts(im, false));
    // Lines pair up as sides: the first and second row lines bound the first band of panels, and
    // so on, so an odd count cannot be split into panels.
    if (rows.size() % 2 || cols.size() % 2) throw std::runtime_error("unpaired panel sides");
    std::vector<Frame> panels;
    // Panels are listed band by band, left to right within each band; with three columns of three
    // panels, index k is the top panel of column k and 6 + k its bottom one.
    for (std::size_t r = 0; r + 1 < rows.size(); r += 2)
        for (std::size_t c = 0; c + 1 < cols.size(); c += 2)
            panels.push_back(Frame{cols[c], cols[c + 1], rows[r], rows[r + 1]});
    return panels;
}

bool mapproject(const std::string& folder, const std::string& region, const std::string& projection,
                const std::string& x, double y, double& cx, double& cy) {
    char point[96];
    // The point goes to gmt's standard input as the text of `x`, a blank, and `y` with nine
    // significant digits.
    std::snprintf(point, sizeof point, "%s %.9g\n", x.c_str(), y);
    RunOptions options;
    options.folder = folder;
    options.input = point;
    // The shell splits `region` and `projection` at blanks into separate arguments; gmt runs with
    // `folder` as its working directory.
    const RunResult r = run_program("/bin/sh",
                                    {"-c", "gmt mapproject " + region + " " + projection +
                                               " --PROJ_LENGTH_UNIT=cm --FORMAT_FLOAT_OUT=%.6f"},
                                    options);
    // Success needs exit status 0 and two numbers on the output, in cm because of
    // PROJ_LENGTH_UNIT.
    return r.status == 0 && std::sscanf(r.out.c_str(), "%lf %lf", &cx, &cy) == 2;
}

void to_pixel(const Frame& f, double width_cm, double x_cm, double y_cm, double& px, double& py) {
    // One scale, the frame's pixel width over its width in cm, serves both directions; y is
    // measured up from the bottom side, hence the subtraction.
    const double per_cm = (f.right - f.left) / width_cm;
    px = f.left + x_cm * per_cm;
    py = f.bottom - y_cm * per_cm;
}

}  // namespace testsupport
