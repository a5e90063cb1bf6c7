// The plate-by-plate estimate against the literal dense computation
// (generalised linear-model solve and full nobs x nobs products) on random
// multi-plate cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fit.h"
#include "reference_dense.h"
#include "report.h"
#include "test_fit_support.h"

namespace {

const kelvor::Angles ANG = kelvor::make_angles();

double max_abs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Each case is estimated twice on the same tables. `estimate` writes the rotations and their
// covariance back into `t` and everything else into `f`, so `t.omega` and `t.covomega` are
// compared with the reference, not fields of `f`.
TEST(FitDense, PlateByPlateEqualsDenseComputation) {
    struct Case {
        const char* label;
        unsigned seed;
        int nplate, per_plate;
    };
    const Case cases[] = {
        {"one plate, three sites", 1, 1, 3},
        {"three plates of 20 sites", 2, 3, 20},
        {"five plates of 40 sites", 3, 5, 40},
        {"four plates of 75 sites (300 fixed sites)", 4, 4, 75},
    };
    // Every check below multiplies this relative tolerance by a magnitude taken from the reference
    // result, so that components near zero are not held to a relative error of their own.
    const double rel = 1e-9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kelvor::Tables t = kelvor_test::random_case(c.seed, c.nplate, c.per_plate, ANG);
        const kelvor_ref::DenseResult d = kelvor_ref::dense_estimate(t, ANG);
        kelvor::Fit f;
        kelvor::estimate(ANG, "vel.dat", t, f);
        const int npar = f.npar, nobs = f.nobs;
        ASSERT_EQ(npar, d.npar);
        ASSERT_EQ(nobs, d.nobs);
        EXPECT_EQ(f.ndof, d.ndof);

        for (int p = 0; p < c.nplate; ++p) {
            // The tolerance for each rotation component is scaled by the length of its plate's
            // reference rotation vector.
            const double scale = std::sqrt(d.omega[3 * p] * d.omega[3 * p] +
                                           d.omega[3 * p + 1] * d.omega[3 * p + 1] +
                                           d.omega[3 * p + 2] * d.omega[3 * p + 2]);
            for (int i = 3 * p; i < 3 * p + 3; ++i)
                EXPECT_NEAR(t.omega[i], d.omega[i], rel * scale) << "omega " << i;
        }
        for (int r = 0; r < npar; ++r)
            for (int s = 0; s < npar; ++s) {
                // Both covariances are npar x npar and column-major. The root of the two diagonal
                // entries bounds the size of entry (r, s), so off-diagonal terms are judged
                // against the variances they couple.
                const double scale = std::sqrt(d.covomega[r + npar * r] * d.covomega[s + npar * s]);
                EXPECT_NEAR(t.covomega[r + npar * s], d.covomega[r + npar * s], rel * scale)
                    << "covomega " << r << "," << s;
            }
        // Residuals and model velocities are in the units of the observed velocities, so the
        // largest observed magnitude scales their absolute tolerance.
        const double vscale = max_abs(t.vel);
        for (int i = 0; i < nobs; ++i) {
            EXPECT_NEAR(f.res[i], d.res[i], rel * vscale) << "res " << i;
            EXPECT_NEAR(f.velmod[i], d.velmod[i], rel * vscale) << "velmod " << i;
            // The reference keeps the full nobs x nobs H. Only its diagonal is compared, with
            // `rel` taken as an absolute tolerance on these dimensionless values.
            EXPECT_NEAR(f.hdiag[i], d.h[i + static_cast<std::size_t>(nobs) * i], rel)
                << "importance " << i;
        }
        EXPECT_NEAR(f.chi2, d.chi2, rel * d.chi2);
        EXPECT_NEAR(f.chi2dof, d.chi2dof, rel * d.chi2dof);

        // Model covariance blocks and the report's dchi2 from them.
        for (int j = 0; j < t.nfix; ++j) {
            const std::size_t e = 2 * j, no = nobs;
            // The dense covmod is nobs x nobs and column-major. Entry (e+1, e) is the east-north
            // term of site j, and the root of its east and north variances scales all three
            // checks.
            const double s = std::sqrt(d.covmod[e + no * e] * d.covmod[e + 1 + no * (e + 1)]);
            EXPECT_NEAR(f.covmod[j].ee, d.covmod[e + no * e], rel * s);
            EXPECT_NEAR(f.covmod[j].en, d.covmod[e + 1 + no * e], rel * s);
            EXPECT_NEAR(f.covmod[j].nn, d.covmod[e + 1 + no * (e + 1)], rel * s);
        }
        for (int p = 0; p < t.nplate; ++p) {
            const kelvor::PlateStats st = kelvor::plate_stats(t, f, p);
            for (std::size_t i = 0; i < st.sites.size(); ++i) {
                const double ref = kelvor_ref::dense_dchi2(t, d, st.sites[i]);
                // The floor of 1e-3 keeps a dchi2 near zero from demanding a relative accuracy the
                // two computations cannot share.
                EXPECT_NEAR(st.dchi2[i], ref, rel * std::max(ref, 1e-3)) << "dchi2 " << i;
            }
        }
        // The importances add up to the number of parameters (trace of H).
        const kelvor::Importance imp = kelvor::rank_importance(t, f);
        EXPECT_NEAR(imp.total, npar, 1e-9 * npar);
    }
}

}  // namespace
