// kelvor joint estimation of the plate rotations (pole mode 0).
#ifndef KELVOR_FIT_H
#define KELVOR_FIT_H

#include <string>
#include <vector>

#include "estimator.h"

namespace kelvor {

// Smallest spread of a plate's fixed sites (m): the largest ground distance
// between two of them, a site's antipode counting as its own position. Below
// 1 km the rotation component along the sites' position is fixed only by
// velocity differences across less than a kilometre: with 1 mm/yr of noise
// its uncertainty exceeds 57 deg/Myr, thirty times the fastest plate, and
// the fit returns a rate driven by rounding and noise with a misleadingly
// small pole ellipse.
constexpr double SPREAD_MIN = 1000.0;

// Results of the fit besides omega and covomega (which go into Tables).
// Per-observation vectors hold 2 elements per fixed site (east, north).
struct Fit {
    int nobs = 0;                // 2 * nfix
    int npar = 0;                // 3 * nplate
    int ndof = 0;                // nobs - npar
    std::vector<double> velmod;  // model velocities of the fixed sites (mm/yr)
    std::vector<double> res;     // residuals vel - velmod (mm/yr)
    std::vector<double> hdiag;   // diagonal of the resolution matrix
                                 // H = A covomega A^T covvel^-1
    std::vector<Cov2> covmod;    // 2x2 block of covmod = A covomega A^T per
                                 // fixed site ((mm/yr)^2)
    double chi2 = 0.0;           // res^T covvel^-1 res
    double chi2dof = 0.0;        // chi2 / ndof (NaN when ndof is 0)
};

// Estimates one rotation vector per plate from the fixed sites of `t`
// (after build_plates) and fills t.omega, t.covomega and `f`.
//
// The estimate minimises (d - A x)^T covvel^-2 (d - A x): it is the
// generalised linear-model solution with the velocity covariance itself
// (not a square root of it) as the noise matrix. chi2 and covomega =
// (A^T covvel^-1 A)^-1 use covvel^-1. covvel is block diagonal and every
// observation informs one plate only, so each plate is solved on its own
// (site-whitened QR) and the cross-plate blocks of covomega are zero.
//
// Refuses, by throwing textio::Error before anything is changed in `t`:
// fewer observations than parameters; a fixed site whose covariance is
// singular (a zero sigma or |correlation| >= 1); a plate whose fixed sites
// cannot determine its rotation (fewer than two, or spread over less than
// SPREAD_MIN, or a numerically singular system). `velfile` names the velocity file in
// messages.
void estimate(const Angles& ang, const std::string& velfile, Tables& t, Fit& f);

// Inverse of a 2x2 covariance block.
Cov2 invert(const Cov2& c);

}  // namespace kelvor

#endif
