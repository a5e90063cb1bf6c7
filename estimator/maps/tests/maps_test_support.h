// Support of the kelvor-maps tests: scratch run folders, runs of the built
// kelvor and kelvor-maps, a reader of binary PPM rasters, and the map frame
// and GMT's own projection of points, to turn degrees into pixels.
#ifndef KELVOR_MAPS_TEST_SUPPORT_H
#define KELVOR_MAPS_TEST_SUPPORT_H

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace maps_test {

inline std::string bin_dir() {
    const char* b = std::getenv("TOOLBOX_BIN_DIR");
    return b ? b : ".";
}
// The repository, for the shipped example (set by the build).
inline std::string source_dir() { return MAPS_TEST_SOURCE_DIR; }

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A folder under /tmp, removed with its contents at the end.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/kelvor_maps_test_XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchDir() { std::system(("rm -rf " + quote(path_)).c_str()); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        spit(file(name), text);
    }

private:
    std::string path_;
};

struct Result {
    int status;       // exit status, -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `command` (a shell command line) in `folder`.
inline Result run_in(const std::string& folder, const std::string& command) {
    const std::string out = folder + "/.stdout", err = folder + "/.stderr";
    const std::string cmd = "cd " + quote(folder) + " && " + command + " >" + quote(out) +
                            " 2>" + quote(err) + " </dev/null";
    const int rc = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

inline Result run_kelvor(const std::string& folder) {
    return run_in(folder, quote(bin_dir() + "/kelvor"));
}

// Runs kelvor-maps in `folder` with the arguments (each quoted) and, in
// front of the command, environment settings such as "PATH=/x".
inline Result run_maps(const std::string& folder, const std::vector<std::string>& args,
                       const std::string& env = std::string()) {
    std::string cmd = env.empty() ? std::string() : env + " ";
    cmd += quote(bin_dir() + "/kelvor-maps");
    for (const std::string& a : args) cmd += " " + quote(a);
    return run_in(folder, cmd);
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
    if (d.size() < 24 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        d.compare(12, 4, "IHDR") != 0)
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
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "cd %s && echo '%.6f %.6f' | gmt mapproject %s %s --PROJ_LENGTH_UNIT=cm "
                  "--FORMAT_FLOAT_OUT=%%.6f 2>/dev/null",
                  quote(folder).c_str(), lon, lat, region.c_str(), projection.c_str());
    std::FILE* p = ::popen(cmd, "r");
    if (!p) return false;
    const int n = std::fscanf(p, "%lf %lf", &x, &y);
    const int rc = ::pclose(p);
    return n == 2 && rc == 0;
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
