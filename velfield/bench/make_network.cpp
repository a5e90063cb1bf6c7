// make_network: a synthetic GNSS network for the velfield benchmarks.
//
//   make_network DIR STATIONS YEARS SEED
//
// Writes into DIR (which must exist) one neu file per station (NNNN.neu:
// decimal year, year, day of year, north, east, up, sigmas, in metres) of
// YEARS years of daily positions from 2010-01-01: a trend, an annual term,
// white noise plus flicker noise (the library's fractional summation), 5 %
// of the days missing at random and one 30-day gap, and three 30 mm
// outliers. Beside them: sites.txt ("SITE lon lat" for --sites), list.txt
// (the file names, for --list) and truth.txt ("SITE ve vn vu", mm/yr).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "noisemod_support.h"

namespace {

constexpr double MJD_2010 = 55197;                   // 2010-01-01
constexpr double FS = 365.25;                        // samples per year
constexpr double WHITE_H = 1.5, WHITE_U = 4.0;       // mm
constexpr double FLICKER_H = 4.0, FLICKER_U = 10.0;  // mm/yr^0.25

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::FILE* open(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_network DIR STATIONS YEARS SEED\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int stations = std::atoi(argv[2]);
    const double years = std::atof(argv[3]);
    std::mt19937_64 rng(std::strtoull(argv[4], nullptr, 10));
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    const int days = static_cast<int>(std::lround(years * 365.25));
    if (stations < 1 || stations > 10000 || days < 10) {
        std::fprintf(stderr, "make_network: 1 to 10000 stations of at least 10 days\n");
        return 2;
    }
    std::FILE* sites = open(dir + "/sites.txt");
    std::FILE* list = open(dir + "/list.txt");
    std::FILE* truth = open(dir + "/truth.txt");
    std::vector<double> w(days), comp[3];
    for (int s = 0; s < stations; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d", s % 1000);
        if (stations > 1000) std::snprintf(name, sizeof name, "%04d", s);
        const double lon = -180 + 360 * unif(rng), lat = -60 + 120 * unif(rng);
        const double v[3] = {-30 + 60 * unif(rng), -30 + 60 * unif(rng), -3 + 6 * unif(rng)};
        for (int c = 0; c < 3; ++c) {
            const bool up = c == 2;
            comp[c].assign(days, 0);
            for (double& x : w) x = gauss(rng);
            nms_power_law_noise(w.data(), days, -1.0, up ? FLICKER_U : FLICKER_H, FS,
                                comp[c].data());
            const double amp = (up ? 4 : 1.5) * unif(rng), phase = 2 * M_PI * unif(rng);
            for (int d = 0; d < days; ++d)
                comp[c][d] += v[c] * d / 365.25 + amp * std::cos(2 * M_PI * d / 365.25 - phase) +
                              (up ? WHITE_U : WHITE_H) * gauss(rng);
        }
        for (int k = 0; k < 3; ++k) comp[k % 3][static_cast<int>(unif(rng) * days)] += 30;
        const int gap = static_cast<int>(unif(rng) * (days - 30));
        std::fprintf(sites, "%s %.5f %.5f\n", name, lon, lat);
        std::fprintf(list, "%s.neu\n", name);
        std::fprintf(truth, "%s %.6f %.6f %.6f\n", name, v[0], v[1], v[2]);
        std::FILE* f = open(dir + "/" + name + ".neu");
        std::fprintf(f, "# synthetic station %s: white + flicker noise\n", name);
        int year = 2010, doy = 1;
        for (int d = 0; d < days; ++d) {
            const bool missing = unif(rng) < 0.05 || (d >= gap && d < gap + 30);
            if (!missing)
                std::fprintf(f, "%10.4f %4d %3d %10.5f %10.5f %10.5f 0.00150 0.00150 0.00400\n",
                             year + (doy - 0.5) / (leap(year) ? 366 : 365), year, doy,
                             comp[1][d] / 1000, comp[0][d] / 1000, comp[2][d] / 1000);
            if (++doy > (leap(year) ? 366 : 365)) {
                doy = 1;
                ++year;
            }
        }
        if (std::fclose(f) != 0) return 1;
    }
    return std::fclose(sites) || std::fclose(list) || std::fclose(truth) ? 1 : 0;
}
