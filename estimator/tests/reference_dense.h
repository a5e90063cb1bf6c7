// Test-only reference of the joint estimate: the literal dense computation
// over the whole nobs x nobs velocity covariance (generalised linear-model
// solve, LU inversions, full matrix products), used to check the program's
// plate-by-plate computation.
#ifndef KELVOR_REFERENCE_DENSE_H
#define KELVOR_REFERENCE_DENSE_H

#include <vector>

#include "estimator.h"

namespace kelvor_ref {

struct DenseResult {
    int nobs = 0, npar = 0, ndof = 0;
    std::vector<double> omega;     // npar
    std::vector<double> covomega;  // npar x npar, column-major
    std::vector<double> velmod;    // nobs
    std::vector<double> res;       // nobs
    std::vector<double> h;         // nobs x nobs resolution matrix
    std::vector<double> covmod;    // nobs x nobs
    double chi2 = 0, chi2dof = 0;
};

// Runs the dense estimate on the fixed sites of `t` (after build_plates).
DenseResult dense_estimate(const kelvor::Tables& t, const kelvor::Angles& ang);

// Per-site dchi2 of the fit report from the dense blocks: r^T M^-1 r with
// M = covvel + covmod (2x2 block of the site), inverted by LU.
double dense_dchi2(const kelvor::Tables& t, const DenseResult& d, int j);

}  // namespace kelvor_ref

#endif
