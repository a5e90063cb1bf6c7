// Helpers shared by the estimator's tests: synthetic fixed-site tables.
#ifndef KELVOR_TEST_FIT_SUPPORT_H
#define KELVOR_TEST_FIT_SUPPORT_H

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "estimator.h"

namespace kelvor_test {

// One fixed site of a synthetic case.
struct FixedSite {
    double lon, lat, ve, vn, se, sn, rho;
    std::string name;
    std::string plate;
};

// Fixed-site tables from a list of sites, as the readers would leave them
// (the all-site tables hold the same sites).
inline kelvor::Tables tables_of(const std::vector<FixedSite>& sites) {
    kelvor::Tables t;
    for (const FixedSite& s : sites) {
        const kelvor::Cov2 c{s.se * s.se, s.rho * s.se * s.sn, s.sn * s.sn};
        const int k = t.nsite++;
        t.cgeotot.insert(t.cgeotot.end(), {s.lon, s.lat});
        t.veltot.insert(t.veltot.end(), {s.ve, s.vn});
        t.covveltot.push_back(c);
        t.stnametot.push_back(s.name);
        t.linetot.push_back(k + 1);
        ++t.nfix;
        t.cgeo.insert(t.cgeo.end(), {s.lon, s.lat});
        t.vel.insert(t.vel.end(), {s.ve, s.vn});
        t.covvel.push_back(c);
        t.stname.push_back(s.name);
        t.fixplate.push_back(s.plate);
        t.itot.push_back(k);
    }
    // Plate list in order of first appearance.
    for (int j = 0; j < t.nfix; ++j) {
        int p = 0;
        while (p < t.nplate && t.plate[p] != t.fixplate[j]) ++p;
        if (p == t.nplate) {
            t.plate.push_back(t.fixplate[j]);
            ++t.nplate;
        }
        t.iplate.push_back(p);
    }
    return t;
}

// A random multi-plate case: `nplate` plates with `per_plate` fixed sites
// each, positions uniform on the sphere, sigmas in [0.2, 2] mm/yr,
// correlations in [-0.5, 0.5], velocities from a random rotation per plate
// plus noise of the stated sigma. Sites of different plates are
// interleaved, as in a real velocity file.
inline kelvor::Tables random_case(unsigned seed, int nplate, int per_plate,
                                  const kelvor::Angles& ang) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::normal_distribution<double> n01(0.0, 1.0);
    std::vector<double> w(3 * nplate);
    for (double& x : w) x = 5e-9 * n01(gen);  // about 0.3 deg/Myr
    std::vector<FixedSite> sites;
    for (int i = 0; i < per_plate * nplate; ++i) {
        const int p = i % nplate;
        const double lon = -180.0 + 360.0 * u01(gen);
        const double lat = std::asin(2.0 * u01(gen) - 1.0) * ang.r2d;
        double g[6];
        kelvor::gsite(lon, lat, ang, g);
        const double se = 0.2 + 1.8 * u01(gen), sn = 0.2 + 1.8 * u01(gen);
        const double rho = -0.5 + u01(gen);
        const double* wp = &w[3 * p];
        const double ve = g[0] * wp[0] + g[1] * wp[1] + g[2] * wp[2] + se * n01(gen);
        const double vn = g[3] * wp[0] + g[4] * wp[1] + g[5] * wp[2] + sn * n01(gen);
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04d", i % 10000);
        sites.push_back(
            {lon, lat, ve, vn, se, sn, rho, buf, std::string(1, static_cast<char>('A' + p)) + "P"});
    }
    return tables_of(sites);
}

}  // namespace kelvor_test

#endif
