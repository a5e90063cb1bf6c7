// kelvor pole report: the pole, rate and error ellipse of one rotation
// vector, and its records in enupole.out and xyzpole.out. Used for every
// plate by the output stage and for every plate pair by relpole.
//
// The pole files carry the pole, its antipode, the Cartesian rotation
// vector and its covariance for each plate and each ordered plate pair.
#ifndef KELVOR_POLECALC_H
#define KELVOR_POLECALC_H

#include <string>
#include <string_view>

#include "estimator.h"

namespace kelvor {

// Pole, rate and error ellipse of one rotation vector. The ellipse's axes
// are sqrt(2) standard deviations: it holds 63 % (1 - 1/e) of a
// two-dimensional normal distribution of the pole.
struct Pole {
    double lat;      // pole latitude (deg)
    double lon;      // pole longitude (deg), (-180, 180]
    double rate;     // rotation rate (deg/Myr), >= 0
    double smaj;     // semi-major axis of the pole error ellipse (deg)
    double smin;     // semi-minor axis (deg)
    double azim;     // azimuth of the major axis, clockwise from north (deg), [-90, 90]
    double ratesig;  // standard deviation of the rate (deg/Myr)
    double antilon;  // longitude of the antipode (deg), (0, 360]
    int info;        // status returned by the eigen-decomposition (0: success)
};

// Computes the pole of rotation vector `omegap` (rad/yr, Cartesian) with
// covariance `covomegap` (3x3 column-major, (rad/yr)^2). A zero rotation
// vector has no pole: latitude, longitude and rate are 0, and the two axes
// (divisions by the rotation's length) are NaN; the azimuth still comes from
// the covariance.
Pole pole_of(const double omegap[3], const double covomegap[9], const Angles& ang);

// Text produced by polecalc/relpole, newline-terminated lines: console
// lines (already in free form), enupole.out and xyzpole.out records.
struct PoleText {
    std::string console;
    std::string enu;
    std::string xyz;
};

// Pole report of one rotation: the "dsyef info =" console line, the POLE
// records of the pole and its antipode, then the ROT and COVAR records.
// `code2` empty gives the one-code records (a plate); otherwise the
// two-code records of the relative rotation of plate code1 to plate code2.
// Throws textio::Error, appending nothing, when a value of the records
// would not be finite, but the axes of a zero rotation (written NaN).
void polecalc(const double omegap[3], const double covomegap[9], std::string_view code1,
              std::string_view code2, const Angles& ang, PoleText& out);

}  // namespace kelvor

#endif
