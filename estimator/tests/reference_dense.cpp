// Test-only dense reference of the joint estimate, step by step as the
// generalised least-squares fit is defined: full design matrix, full
// velocity covariance, DGGGLM, DGETRF/DGETRI and DGEMM over the whole
// nobs x nobs blocks. Its cost grows with the cube of nobs.
#include "reference_dense.h"

#include <limits>

#include "reference_lapack.h"

namespace kelvor_ref {

namespace {

// alpha 1 and beta 0: c is overwritten with op(a)*op(b). The two trailing 1s are the hidden
// lengths of the character arguments ta and tb.
void gemm(const char* ta, const char* tb, int m, int n, int k, const double* a, int lda,
          const double* b, int ldb, double* c, int ldc) {
    const double one = 1.0, zero = 0.0;
    dgemm_(ta, tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc, 1, 1);
}

void invert(std::vector<double>& a, int n) {
    std::vector<int> ipiv(n);
    int info = 0;
    dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
    int lwork = -1;
    double q = 0;
    // lwork = -1 makes this first call a workspace query, returning the workspace size in q; the
    // second call inverts in place from the LU factors of dgetrf.
    dgetri_(&n, a.data(), &n, ipiv.data(), &q, &lwork, &info);
    lwork = static_cast<int>(q);
    std::vector<double> work(lwork);
    dgetri_(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
}

}  // namespace

DenseResult dense_estimate(const kelvor::Tables& t, const kelvor::Angles& ang) {
    DenseResult r;
    // Two observations per site and three parameters per plate; all matrices are column-major with
    // leading dimension equal to their row count.
    const int nobs = 2 * t.nfix, npar = 3 * t.nplate;
    const std::size_t no = nobs, np = npar;
    r.nobs = nobs;
    r.npar = npar;

    // Design matrix tmat (nobs x npar) and covvel (nobs x nobs).
    std::vector<double> tmat(no * np, 0.0), covvel(no * no, 0.0);
    for (int j = 0; j < t.nfix; ++j) {
        double g[6];
        kelvor::gsite(t.cgeo[2 * j], t.cgeo[2 * j + 1], ang, g);
        const int p = t.iplate[j];
        for (int c = 0; c < 3; ++c) {
            // Site j fills rows 2j (east, g[0..2]) and 2j+1 (north, g[3..5]), only in the three
            // columns of its plate.
            tmat[2 * j + no * (3 * p + c)] = g[c];
            tmat[2 * j + 1 + no * (3 * p + c)] = g[3 + c];
        }
        const kelvor::Cov2& cv = t.covvel[j];
        // covvel is block diagonal: one symmetric 2x2 block per site, en in both off-diagonal
        // places.
        covvel[2 * j + no * (2 * j)] = cv.ee;
        covvel[2 * j + 1 + no * (2 * j + 1)] = cv.nn;
        covvel[2 * j + no * (2 * j + 1)] = cv.en;
        covvel[2 * j + 1 + no * (2 * j)] = cv.en;
    }

    // Generalised linear-model solve on working copies.
    std::vector<double> tmpmat = tmat, covtmp = covvel, veltmp = t.vel;
    r.omega.assign(np, 0.0);
    std::vector<double> wres(no);
    int info = 0, lwork = -1;
    double q = 0;
    dggglm_(&nobs, &npar, &nobs, tmpmat.data(), &nobs, covtmp.data(), &nobs, veltmp.data(),
            r.omega.data(), wres.data(), &q, &lwork, &info);
    lwork = static_cast<int>(q);
    std::vector<double> work(lwork);
    dggglm_(&nobs, &npar, &nobs, tmpmat.data(), &nobs, covtmp.data(), &nobs, veltmp.data(),
            r.omega.data(), wres.data(), work.data(), &lwork, &info);

    // Model velocities and residuals.
    r.velmod.assign(no, 0.0);
    gemm("N", "N", nobs, 1, npar, tmat.data(), nobs, r.omega.data(), npar, r.velmod.data(), nobs);
    r.res.resize(no);
    for (std::size_t i = 0; i < no; ++i) r.res[i] = t.vel[i] - r.velmod[i];

    // Inverse covariance and chi-square.
    std::vector<double> covvelinv = covvel;
    invert(covvelinv, nobs);
    std::vector<double> ctmp1(no * no), ctmp2(no * no);
    // chi2 = res^T covvel^-1 res as a 1 x nobs row product, then a 1 x 1 product; ctmp1 and ctmp2
    // hold nobs*nobs values and serve as scratch throughout.
    gemm("T", "N", 1, nobs, nobs, r.res.data(), nobs, covvelinv.data(), nobs, ctmp1.data(), 1);
    gemm("N", "N", 1, 1, nobs, ctmp1.data(), 1, r.res.data(), nobs, ctmp2.data(), 1);
    r.chi2 = ctmp2[0];
    r.ndof = nobs - npar;
    // With as many parameters as observations there is no degree of freedom, and chi2dof is NaN
    // instead of a division by zero.
    r.chi2dof = r.ndof == 0 ? std::numeric_limits<double>::quiet_NaN() : r.chi2 / r.ndof;

    // Rotation covariance (tmat^T covvel^-1 tmat)^-1.
    gemm("T", "N", npar, nobs, nobs, tmat.data(), nobs, covvelinv.data(), nobs, ctmp1.data(), npar);
    r.covomega.assign(np * np, 0.0);
    gemm("N", "N", npar, npar, nobs, ctmp1.data(), npar, tmat.data(), nobs, r.covomega.data(),
         npar);
    invert(r.covomega, npar);

    // Resolution matrix H = tmat covomega tmat^T covvel^-1.
    gemm("N", "T", npar, nobs, npar, r.covomega.data(), npar, tmat.data(), nobs, ctmp1.data(),
         npar);
    gemm("N", "N", npar, nobs, nobs, ctmp1.data(), npar, covvelinv.data(), nobs, ctmp2.data(),
         npar);
    r.h.assign(no * no, 0.0);
    gemm("N", "N", nobs, nobs, npar, tmat.data(), nobs, ctmp2.data(), npar, r.h.data(), nobs);

    // Model-velocity covariance tmat covomega tmat^T.
    gemm("N", "N", nobs, npar, npar, tmat.data(), nobs, r.covomega.data(), npar, ctmp1.data(),
         nobs);
    r.covmod.assign(no * no, 0.0);
    gemm("N", "T", nobs, nobs, npar, ctmp1.data(), nobs, tmat.data(), nobs, r.covmod.data(), nobs);
    return r;
}

// m is the site's 2x2 block of covmod + covvel in column-major order; after inversion m[1] is the
// off-diagonal element, doubled in the cross term as in plate_stats.
double dense_dchi2(const kelvor::Tables& t, const DenseResult& d, int j) {
    const std::size_t no = d.nobs;
    const std::size_t e = 2 * j;
    std::vector<double> m(4);
    m[0] = d.covmod[e + no * e] + t.covvel[j].ee;
    m[1] = d.covmod[e + 1 + no * e] + t.covvel[j].en;
    m[2] = d.covmod[e + no * (e + 1)] + t.covvel[j].en;
    m[3] = d.covmod[e + 1 + no * (e + 1)] + t.covvel[j].nn;
    invert(m, 2);
    const double re = d.res[e], rn = d.res[e + 1];
    return m[0] * re * re + m[3] * rn * rn + 2.0 * m[1] * re * rn;
}

}  // namespace kelvor_ref
