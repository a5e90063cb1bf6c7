// kelvor output stage: the site records of velcalc.out, rescalc.out and
// addcalc.out. The pole report is in polecalc.h, the relative poles in
// relpole.h; write_results (estimator.h) drives all three.
//
// The site files carry, per plate and site, one line in the column layout
//   longitude latitude east north sigmaE sigmaN rho name code
// (degrees, mm/yr), the form that velocity-vector plotting tools read.
#ifndef KELVOR_OUTPUT_H
#define KELVOR_OUTPUT_H

#include <string>
#include <string_view>

#include "estimator.h"
#include "result_files.h"
#include "textio.h"

namespace kelvor {

// The layouts of the site records are VELCALC, RESCALC and ADDCALC
// (result_files.h).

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

// Appends one site record (no newline) in `layout` (the layout() of a
// SiteRecord): the 4-character name and the 2-character plate code follow
// the blanks before them.
void site_record(std::string& out, const textio::Layout& layout, double lon, double lat, double ve,
                 double vn, const Sigmas& s, std::string_view name, std::string_view code);

}  // namespace kelvor

#endif
