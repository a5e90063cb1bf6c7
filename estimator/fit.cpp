// kelvor joint estimation of the plate rotations, plate by plate.
//
// The design matrix has one 2x3 block per fixed site (in the columns of its
// plate) and the velocity covariance one 2x2 block per site, so the normal
// equations of different plates never meet: every plate is an independent
// problem of 2c observations and 3 parameters, and nothing of size
// nobs x nobs is formed.
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "lapack.h"
#include "textio.h"

namespace kelvor {

namespace {

using textio::expected_found;
using textio::quoted;

// A fixed site's covariance must be invertible: nonzero sigmas and a
// correlation strictly between -1 and 1. sqrt(fl(s*s)) returns |s| exactly,
// so a correlation of +-1 in the file comes back as exactly +-1 here.
void check_covariance(const std::string& velfile, const Tables& t, int j) {
    const Cov2& c = t.covvel[j];
    const double se = std::sqrt(c.ee), sn = std::sqrt(c.nn);
    std::string found;
    if (!(se > 0.0) || !(sn > 0.0) || !std::isfinite(se) || !std::isfinite(sn)) {
        found =
            "east sigma " + textio::free_number(se) + ", north sigma " + textio::free_number(sn);
    } else {
        const double rho = c.en / (se * sn);
        const double det = c.ee * c.nn - c.en * c.en;
        if (!(std::fabs(rho) < 1.0) || !(det > 0.0))
            found = "correlation " + textio::free_number(rho);
    }
    if (found.empty()) return;
    throw textio::Error(
        textio::printable(velfile) + ":" + std::to_string(t.linetot[t.itot[j]]) + ": " +
        expected_found("nonzero sigmas and a correlation between -1 and 1 for fixed site " +
                           quoted(t.stname[j]) + " (plate " + quoted(t.fixplate[j]) + ")",
                       found));
}

// Unit position vector of a site.
void unit_vector(double lon, double lat, const Angles& ang, double u[3]) {
    const double lam = lon * ang.d2r, phi = lat * ang.d2r;
    u[0] = std::cos(phi) * std::cos(lam);
    u[1] = std::cos(phi) * std::sin(lam);
    u[2] = std::sin(phi);
}

// Spread of a plate's fixed sites (m): the largest ground distance between
// two of them, a site's antipode counting as its own position (the sine of
// the angle between their position lines, |u_i x u_j|, times the earth
// radius, through the arc sine). Two sites determine a rotation, since
// omega x r fixes omega up to its component along r; with a spread d the
// component along the sites' mean position is fixed only through velocity
// differences across d, so its uncertainty grows as sigma_v / d. Stops
// early once the spread reaches `enough`.
double spread_of(const Tables& t, const std::vector<int>& sites, const Angles& ang, double enough) {
    std::vector<double> u(3 * sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i)
        unit_vector(t.cgeo[2 * sites[i]], t.cgeo[2 * sites[i] + 1], ang, &u[3 * i]);
    const double sin_enough = std::sin(enough / BIGR);
    double best = 0.0;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const double* a = &u[3 * i];
        for (std::size_t j = i + 1; j < sites.size(); ++j) {
            const double* b = &u[3 * j];
            const double cx = a[1] * b[2] - a[2] * b[1];
            const double cy = a[2] * b[0] - a[0] * b[2];
            const double cz = a[0] * b[1] - a[1] * b[0];
            const double s = std::sqrt(cx * cx + cy * cy + cz * cz);
            if (s > best) best = s;
            if (best >= sin_enough) return BIGR * std::asin(std::min(best, 1.0));
        }
    }
    return BIGR * std::asin(std::min(best, 1.0));
}

std::string metres(double d) {
    if (d < 1e-3) return "less than 1 mm";
    char buf[32];
    std::snprintf(buf, sizeof buf, d < 10.0 ? "%.2g m" : "%.0f m", d);
    return buf;
}

[[noreturn]] void refuse_plate(const Tables& t, int p, const std::vector<int>& sites,
                               double spread) {
    const std::size_t n = sites.size();
    std::string found = std::to_string(n) + " fixed site" + (n == 1 ? "" : "s");
    if (n > 1) found += " spread over " + metres(spread);
    throw textio::Error("plate " + quoted(t.plate[p]) + ": " +
                        expected_found("at least two fixed sites at least 1 km apart (a site's "
                                       "antipode counting as its position)",
                                       found));
}

// The sites' geometry has been checked when this is called, so a singular
// weighted system comes from the weights: names the fixed site whose
// covariance is closest to singular (largest |correlation|).
[[noreturn]] void refuse_weighting(const Tables& t, int p, const std::vector<int>& sites) {
    int worst = sites.front();
    double worst_rho = -1.0;
    for (int j : sites) {
        const Cov2& c = t.covvel[j];
        const double rho = std::fabs(c.en) / std::sqrt(c.ee * c.nn);
        if (rho > worst_rho) {
            worst_rho = rho;
            worst = j;
        }
    }
    const Cov2& c = t.covvel[worst];
    throw textio::Error(
        "plate " + quoted(t.plate[p]) + ": " +
        expected_found("a fit that its fixed sites' covariances can weight",
                       "the weighted system numerically singular; the covariance closest to "
                       "singular is that of fixed site " +
                           quoted(t.stname[worst]) + " (sigmas " +
                           textio::free_number(std::sqrt(c.ee)) + " and " +
                           textio::free_number(std::sqrt(c.nn)) + ", correlation " +
                           textio::free_number(c.en / std::sqrt(c.ee * c.nn)) + ")"));
}

// Rank test of the whitened design matrix: a diagonal element of R below
// 1e-12 of the largest means a condition number above 1e12, where rounding
// errors of 1e12 * 2.2e-16 (about 2e-4 relative) swamp the rotation; the
// weighted system is then taken as singular.
constexpr double RANK_TOLERANCE = 1e-12;

// Workspace of dgeqrf and dormqr (doubles): they need at least 3 (the
// columns) and 1 (the right-hand sides); more only lets LAPACK pick blocked
// code, which it does not for three columns.
constexpr int QR_LWORK = 256;

// Solves one plate: omega (3) minimising sum_j r_j^T C_j^-2 r_j, and the
// normal matrix inverse (A^T C^-1 A)^-1 into cov (3x3 column-major).
void solve_plate(const Angles& ang, const Tables& t, int p, const std::vector<int>& sites,
                 double omega[3], double cov[9]) {
    const int m = 2 * static_cast<int>(sites.size());
    const int n = 3;
    std::vector<double> a(static_cast<std::size_t>(m) * n);  // column-major m x 3
    std::vector<double> b(m);
    double nmat[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // A^T C^-1 A, column-major

    for (int i = 0; i < m / 2; ++i) {
        const int j = sites[i];
        double g[6];
        gsite(t.cgeo[2 * j], t.cgeo[2 * j + 1], ang, g);
        const Cov2 w = invert(t.covvel[j]);
        // Whitening by C^-1 turns r^T C^-2 r into a plain sum of squares.
        for (int c = 0; c < 3; ++c) {
            a[2 * i + static_cast<std::size_t>(m) * c] = w.ee * g[c] + w.en * g[3 + c];
            a[2 * i + 1 + static_cast<std::size_t>(m) * c] = w.en * g[c] + w.nn * g[3 + c];
        }
        const double de = t.vel[2 * j], dn = t.vel[2 * j + 1];
        b[2 * i] = w.ee * de + w.en * dn;
        b[2 * i + 1] = w.en * de + w.nn * dn;
        // Normal matrix with weight C^-1: G^T C^-1 G.
        for (int r = 0; r < 3; ++r) {
            const double wr_e = w.ee * g[r] + w.en * g[3 + r];
            const double wr_n = w.en * g[r] + w.nn * g[3 + r];
            for (int c = 0; c < 3; ++c) nmat[r + 3 * c] += wr_e * g[c] + wr_n * g[3 + c];
        }
    }

    // Least squares by QR: R x = (Q^T b)(1:3).
    double tau[3];
    const int lwork = QR_LWORK;
    double work[QR_LWORK];
    int info = 0;
    dgeqrf_(&m, &n, a.data(), &m, tau, work, &lwork, &info);
    const int one = 1;
    if (info == 0)
        dormqr_("L", "T", &m, &one, &n, a.data(), &m, tau, b.data(), &m, work, &lwork, &info, 1, 1);
    double rmax = 0.0;
    for (int i = 0; i < 3; ++i)
        rmax = std::max(rmax, std::fabs(a[i + static_cast<std::size_t>(m) * i]));
    for (int i = 0; i < 3; ++i)
        if (info != 0 ||
            !(std::fabs(a[i + static_cast<std::size_t>(m) * i]) > RANK_TOLERANCE * rmax))
            refuse_weighting(t, p, sites);
    dtrtrs_("U", "N", "N", &n, &one, a.data(), &m, b.data(), &m, &info, 1, 1, 1);
    if (info != 0) refuse_weighting(t, p, sites);
    for (int i = 0; i < 3; ++i) omega[i] = b[i];

    // Rotation covariance (A^T C^-1 A)^-1 by Cholesky.
    dpotrf_("U", &n, nmat, &n, &info, 1);
    if (info == 0) dpotri_("U", &n, nmat, &n, &info, 1);
    if (info != 0) refuse_weighting(t, p, sites);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cov[r + 3 * c] = r <= c ? nmat[r + 3 * c] : nmat[c + 3 * r];
}

}  // namespace

Cov2 invert(const Cov2& c) {
    const double det = c.ee * c.nn - c.en * c.en;
    return Cov2{c.nn / det, -c.en / det, c.ee / det};
}

void estimate(const Angles& ang, const std::string& velfile, Tables& t, Fit& f) {
    const int nobs = 2 * t.nfix;
    const int npar = 3 * t.nplate;
    if (nobs < npar)
        throw textio::Error(expected_found("at least " + std::to_string(npar) +
                                               " observations for " + std::to_string(t.nplate) +
                                               " plates (3 per plate)",
                                           std::to_string(nobs) + " (2 per fixed site)"));
    for (int j = 0; j < t.nfix; ++j) check_covariance(velfile, t, j);

    std::vector<std::vector<int>> members(t.nplate);
    for (int j = 0; j < t.nfix; ++j) members[t.iplate[j]].push_back(j);
    for (int p = 0; p < t.nplate; ++p) {
        const double spread = spread_of(t, members[p], ang, SPREAD_MIN);
        if (members[p].size() < 2 || !(spread >= SPREAD_MIN))
            refuse_plate(t, p, members[p], spread);
    }

    // All plates solved before anything is stored, so that a refusal leaves
    // the tables as they were. The joint covariance is the one table that
    // grows with the square of the plates.
    std::vector<double> omega(npar, 0.0);
    std::vector<double> covomega;
    const std::size_t ncov = static_cast<std::size_t>(npar) * static_cast<std::size_t>(npar);
    try {
        if (ncov > covomega.max_size()) throw std::bad_alloc();
        covomega.assign(ncov, 0.0);
    } catch (const std::bad_alloc&) {
        throw textio::Error("out of memory: the joint covariance of the rotations of " +
                            std::to_string(t.nplate) + " plates needs " +
                            std::to_string(ncov / (1 << 17)) + " MiB (" + std::to_string(npar) +
                            " x " + std::to_string(npar) + " values)");
    }
    std::vector<double> covp(9 * static_cast<std::size_t>(t.nplate));
    for (int p = 0; p < t.nplate; ++p) {
        double cov[9];
        solve_plate(ang, t, p, members[p], &omega[3 * p], cov);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                covomega[(3 * p + r) + static_cast<std::size_t>(npar) * (3 * p + c)] =
                    cov[r + 3 * c];
        std::copy(cov, cov + 9, covp.begin() + 9 * p);
    }

    f.nobs = nobs;
    f.npar = npar;
    f.ndof = nobs - npar;
    f.velmod.assign(nobs, 0.0);
    f.res.assign(nobs, 0.0);
    f.hdiag.assign(nobs, 0.0);
    f.covmod.assign(t.nfix, Cov2{0, 0, 0});
    f.chi2 = 0.0;
    for (int j = 0; j < t.nfix; ++j) {
        const int p = t.iplate[j];
        double g[6];
        gsite(t.cgeo[2 * j], t.cgeo[2 * j + 1], ang, g);
        const double* w = &omega[3 * p];
        const double* q = &covp[9 * p];
        for (int i = 0; i < 2; ++i) {
            f.velmod[2 * j + i] = g[3 * i] * w[0] + g[3 * i + 1] * w[1] + g[3 * i + 2] * w[2];
            f.res[2 * j + i] = t.vel[2 * j + i] - f.velmod[2 * j + i];
        }
        const Cov2 ci = invert(t.covvel[j]);
        const double re = f.res[2 * j], rn = f.res[2 * j + 1];
        f.chi2 += re * (ci.ee * re + ci.en * rn) + rn * (ci.en * re + ci.nn * rn);

        // Model covariance block G Q G^T of the site.
        double gq[6];  // G Q, row-major 2x3
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 3; ++c)
                gq[3 * i + c] = g[3 * i] * q[0 + 3 * c] + g[3 * i + 1] * q[1 + 3 * c] +
                                g[3 * i + 2] * q[2 + 3 * c];
        double m[2][2];
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                m[i][k] = gq[3 * i] * g[3 * k] + gq[3 * i + 1] * g[3 * k + 1] +
                          gq[3 * i + 2] * g[3 * k + 2];
        f.covmod[j] = Cov2{m[0][0], 0.5 * (m[0][1] + m[1][0]), m[1][1]};
        // Diagonal of the site block of H = (G Q G^T) C^-1.
        f.hdiag[2 * j] = m[0][0] * ci.ee + m[0][1] * ci.en;
        f.hdiag[2 * j + 1] = m[1][0] * ci.en + m[1][1] * ci.nn;
    }
    f.chi2dof = f.ndof == 0 ? std::numeric_limits<double>::quiet_NaN() : f.chi2 / f.ndof;

    t.omega = std::move(omega);
    t.covomega = std::move(covomega);
}

}  // namespace kelvor
