// kelvor output stage: site records, pole report and relative poles.
//
// The site files carry, per plate and site, one line in the column layout
//   longitude latitude east north sigmaE sigmaN rho name code
// (degrees, mm/yr), the form that velocity-vector plotting tools read.
// The pole files carry the pole, its antipode, the Cartesian rotation
// vector and its covariance for each plate and each ordered plate pair.
#ifndef KELVOR_OUTPUT_H
#define KELVOR_OUTPUT_H

#include <string>
#include <string_view>

#include "estimator.h"
#include "textio.h"

namespace kelvor {

// Layouts of the site records: velcalc.out and addcalc.out carry the
// coordinates with four decimals, rescalc.out with three.
constexpr const char* SITE_LAYOUT = "(2F10.4,4F9.2,F8.2,A8,A4)";
constexpr const char* RES_LAYOUT = "(2F10.3,4F9.2,F8.2,A8,A4)";

// Standard deviations and correlation of a 2x2 velocity covariance
// (mm/yr, dimensionless). A zero standard deviation leaves the correlation
// 0/0; it is reported as 0 (no correlation can be measured then). A
// variance below zero (rounding) counts as zero.
struct Sigmas {
    double se, sn, rho;
};
Sigmas sigmas_of(const Cov2& c);

// Covariance of the predicted east/north velocity of a site with design
// block g (row-major 2x3, see gsite) for a rotation covariance c
// (3x3, column-major, (rad/yr)^2): Q = g * c * g^T, (mm/yr)^2.
Cov2 predicted_cov(const double g[6], const double c[9]);

// Appends one site record (no newline) in `layout`: A8 of the 4-character
// name gives four blanks and the name, A4 of the plate code two blanks and
// the code.
void site_record(std::string& out, const textio::Layout& layout, double lon,
                 double lat, double ve, double vn, const Sigmas& s,
                 std::string_view name, std::string_view code);

// Pole, rate and error ellipse of one rotation vector.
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
Pole pole_of(const double omegap[3], const double covomegap[9],
             const Angles& ang);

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
void polecalc(const double omegap[3], const double covomegap[9],
              std::string_view code1, std::string_view code2,
              const Angles& ang, PoleText& out);

// Relative rotations of every ordered pair of plates (i, j), i != j, in
// the order (1,2), (1,3), ..., (n,n-1): omega_i - omega_j with covariance
// Cii - Cij - Cji + Cjj. With a single plate it appends nothing; otherwise
// it starts with the console line "scrive poli rotazione relativi".
void relpole(const Tables& t, const Angles& ang, PoleText& out);

}  // namespace kelvor

#endif
