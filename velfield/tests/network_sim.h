// Synthetic regional networks for the common-mode tests and benchmark:
// daily east, north and up series made of a trend, an annual term, the
// station's own white and flicker noise, and a signal common to the network
// (white plus flicker) with a loading per station; random missing days and
// one longer gap per station.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "common_mode.h"
#include "noisemod_support.h"

namespace netsim {

struct Case {
    int stations = 30;
    int days = 2190;               // six years
    double missing = 0.10;         // share of days missing at random
    int long_gap_days = 60;        // one gap of this length per station, at a random place
    double white_mm = 1.5;         // each station's own white noise (mm)
    double flicker = 3.0;          // and its flicker amplitude (mm/yr^0.25)
    double common_white_mm = 1.5;  // the common signal's white part (mm)
    double common_flicker = 3.0;   // and its flicker part (mm/yr^0.25); both 0: no common signal
    double gradient = 0.0;         // loading 1 + gradient * x, x the station's place in [-1, 1]
    double second_mm = 0.0;        // a second common signal (white, mm) with loading +x
    double late_start = 0.0;       // share of stations starting at a random day of the first half
    bool model = true;             // trend and annual term; false: residual-like series
    unsigned seed = 1;
};

struct Network {
    std::vector<velfield::CommonModeStation> stations;  // the series as observed
    std::vector<double> day_mjd;                        // every day of the span
    // The common signal per component and day (loading 1), and each
    // station's share of it per component and day.
    std::array<std::vector<double>, velfield::CM_COMPONENTS> common;
    std::vector<std::array<std::vector<double>, velfield::CM_COMPONENTS>> station_common;
    std::vector<std::array<double, velfield::CM_COMPONENTS>> velocity;  // truth (mm/yr)
};

constexpr double START_MJD = 55000.5;
constexpr double FS = 365.25;  // samples per year

inline std::vector<double> noise(int n, double white, double flicker, std::mt19937_64& rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> w(n), out(n, 0.0);
    if (flicker > 0) {
        for (auto& v : w) v = gauss(rng);
        nms_power_law_noise(w.data(), n, -1.0, flicker, FS, out.data());
    }
    for (auto& v : out) v += white * gauss(rng);
    return out;
}

// Removes the mean and the least-squares trend of a daily series: a drift
// all stations share cannot be told from the residuals of fits that each
// estimate a trend, and belongs to the reference frame.
inline void detrend(std::vector<double>& y) {
    double n = static_cast<double>(y.size()), st = 0, sy = 0, stt = 0, sty = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        double t = static_cast<double>(k);
        st += t, sy += y[k], stt += t * t, sty += t * y[k];
    }
    double b = (n * sty - st * sy) / (n * stt - st * st), a = (sy - b * st) / n;
    for (std::size_t k = 0; k < y.size(); ++k) y[k] -= a + b * static_cast<double>(k);
}

inline Network make(const Case& c) {
    std::mt19937_64 rng(c.seed);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Network net;
    for (int k = 0; k < c.days; ++k) net.day_mjd.push_back(START_MJD + k);
    std::array<std::vector<double>, velfield::CM_COMPONENTS> second;
    for (int comp = 0; comp < velfield::CM_COMPONENTS; ++comp) {
        net.common[comp] = noise(c.days, c.common_white_mm, c.common_flicker, rng);
        detrend(net.common[comp]);
        second[comp] = noise(c.days, c.second_mm, 0.0, rng);
    }
    const double two_pi = 6.283185307179586;
    for (int s = 0; s < c.stations; ++s) {
        velfield::CommonModeStation st;
        char name[16];
        std::snprintf(name, sizeof name, "S%03d", s);
        st.site = name;
        double x = c.stations > 1 ? -1.0 + 2.0 * s / (c.stations - 1) : 0.0;
        double loading = 1.0 + c.gradient * x;
        int gap_start = static_cast<int>(unif(rng) * (c.days - c.long_gap_days));
        int first = unif(rng) < c.late_start ? static_cast<int>(unif(rng) * c.days / 2) : 0;
        std::vector<char> keep(c.days);
        for (int k = 0; k < c.days; ++k)
            keep[k] = (k == first || k == c.days - 1 || unif(rng) >= c.missing) && k >= first &&
                      !(k >= gap_start && k < gap_start + c.long_gap_days);
        std::array<double, velfield::CM_COMPONENTS> v{};
        std::array<std::vector<double>, velfield::CM_COMPONENTS> share;
        for (int comp = 0; comp < velfield::CM_COMPONENTS; ++comp) {
            v[comp] = c.model ? 10.0 * gauss(rng) : 0.0;
            double amp = c.model ? 1.0 + unif(rng) : 0.0, phase = two_pi * unif(rng);
            std::vector<double> own = noise(c.days, c.white_mm, c.flicker, rng);
            share[comp].resize(c.days);
            noisefit::Series& ser = st.component[comp];
            for (int k = 0; k < c.days; ++k) {
                share[comp][k] = loading * net.common[comp][k] + x * second[comp][k];
                if (!keep[k]) continue;
                double dt = k / FS;
                ser.mjd.push_back(net.day_mjd[k]);
                ser.value.push_back(v[comp] * dt + amp * std::cos(two_pi * dt - phase) + own[k] +
                                    share[comp][k]);
            }
        }
        net.stations.push_back(st);
        net.velocity.push_back(v);
        net.station_common.push_back(share);
    }
    return net;
}

}  // namespace netsim
