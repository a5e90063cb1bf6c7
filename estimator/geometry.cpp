// Angles and the per-site design block of the rotation model.
#include "estimator.h"

#include <cmath>

namespace kelvor {

Angles make_angles() {
    Angles a;
    a.pi = std::acos(-1.0);
    a.d2r = a.pi / 180.0;
    a.r2d = 180.0 / a.pi;
    return a;
}

void gsite(double lon, double lat, const Angles& ang, double g[6]) {
    const double lam = lon * ang.d2r;
    const double phi = lat * ang.d2r;
    const double sl = std::sin(lam), cl = std::cos(lam);
    const double sp = std::sin(phi), cp = std::cos(phi);

    // Site position on the sphere (m).
    const double x = BIGR * cp * cl;
    const double y = BIGR * cp * sl;
    const double z = BIGR * sp;

    // enrot: geocentric Cartesian to local east (row 0) and north (row 1).
    const double enrot[2][3] = {{-sl, cl, 0.0}, {-sp * cl, -sp * sl, cp}};
    // rcross: rotation vector (rad/yr) to 1000 * (omega x r), i.e. the
    // Cartesian velocity in mm/yr.
    const double rcross[3][3] = {{0.0, 1000.0 * z, -1000.0 * y},
                                 {-1000.0 * z, 0.0, 1000.0 * x},
                                 {1000.0 * y, -1000.0 * x, 0.0}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int l = 0; l < 3; ++l) s += enrot[i][l] * rcross[l][j];
            g[3 * i + j] = s;
        }
    }
}

}  // namespace kelvor
