// Pole report of one rotation vector: pole position and rate, error ellipse
// of the pole from the covariance projected onto the local frame at the
// pole, and the POLE, ROT and COVAR records.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "lapack.h"
#include "polecalc.h"
#include "result_files.h"
#include "textio.h"

namespace kelvor {

namespace {

// Scale of the pole error ellipse's axes, sqrt(2) standard deviations: the
// ellipse then holds 1 - exp(-2/2) = 1 - 1/e, about 63 %, of a
// two-dimensional normal distribution (1 - exp(-k^2/2) lies within k).
constexpr double ELLIPSE_SCALE = 1.4142135623730951;  // sqrt(2)

// Workspace of dsyev for the 2x2 east-north block (doubles): it needs at
// least 3n - 1 = 5; more only lets LAPACK pick blocked code, which it does
// not for a 2x2 matrix.
constexpr int DSYEV_LWORK = 64;

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// Negation that gives +0 for a zero, so the antipode of a pole on the
// equator (or of a zero rate) does not print as "-0.000".
double negate(double v) {
    return v == 0.0 ? 0.0 : -v;
}

// Column-major 3x3 element (r, c), 0-based.
inline double& at(double* m, int r, int c) {
    return m[r + 3 * c];
}
inline double at(const double* m, int r, int c) {
    return m[r + 3 * c];
}

// Refuses a pole whose records would carry NaN or Inf where their layout
// has no place for it: only the axes of a zero rotation are undefined.
void require_finite_pole(const Pole& p, const double omegap[3], const double covomegap[9],
                         std::string_view code1, std::string_view code2) {
    const bool zero = omegap[0] == 0.0 && omegap[1] == 0.0 && omegap[2] == 0.0;
    const struct {
        double v;
        const char* what;
    } values[] = {
        {p.lat, "pole latitude"},
        {p.lon, "pole longitude"},
        {p.rate, "rotation rate"},
        {zero ? 0.0 : p.smaj, "semi-major axis"},
        {zero ? 0.0 : p.smin, "semi-minor axis"},
        {p.azim, "ellipse azimuth"},
        {p.ratesig, "rate sigma"},
        {omegap[0], "rotation x"},
        {omegap[1], "rotation y"},
        {omegap[2], "rotation z"},
        {covomegap[0], "covariance xx"},
        {covomegap[4], "covariance yy"},
        {covomegap[8], "covariance zz"},
        {covomegap[3], "covariance xy"},
        {covomegap[6], "covariance xz"},
        {covomegap[7], "covariance yz"},
    };
    for (const auto& x : values) {
        if (std::isfinite(x.v)) continue;
        std::string of = code2.empty() ? "plate " + textio::quoted(code1)
                                       : "plate " + textio::quoted(code1) + " relative to plate " +
                                             textio::quoted(code2);
        throw textio::Error(textio::expected_found(std::string("a finite ") + x.what + " for " + of,
                                                   textio::free_number(x.v)));
    }
}

}  // namespace

Pole pole_of(const double omegap[3], const double covomegap[9], const Angles& ang) {
    Pole p{};
    const double wx = omegap[0], wy = omegap[1], wz = omegap[2];

    // Pole position and rate.
    const double h = std::sqrt(wx * wx + wy * wy);
    const double wnorm = std::sqrt(wx * wx + wy * wy + wz * wz);
    double lon = ang.r2d * std::atan2(wy, wx);
    p.lat = ang.r2d * std::atan2(wz, h);
    p.rate = ang.r2d * wnorm * 1e6;

    // Local frame at the pole: rows east, north, down.
    const double lam = lon * ang.d2r, phi = p.lat * ang.d2r;
    const double sl = std::sin(lam), cl = std::cos(lam);
    const double sp = std::sin(phi), cp = std::cos(phi);
    double rot[9];  // column-major
    at(rot, 0, 0) = -sl;
    at(rot, 0, 1) = cl;
    at(rot, 0, 2) = 0.0;
    at(rot, 1, 0) = -sp * cl;
    at(rot, 1, 1) = -sp * sl;
    at(rot, 1, 2) = cp;
    at(rot, 2, 0) = -cp * cl;
    at(rot, 2, 1) = -cp * sl;
    at(rot, 2, 2) = -sp;

    // omegaloc = rot * omega; covloc = (rot * cov) * rot^T.
    double wloc[3];
    for (int r = 0; r < 3; ++r)
        wloc[r] = at(rot, r, 0) * wx + at(rot, r, 1) * wy + at(rot, r, 2) * wz;
    double tmp[9], covloc[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += at(rot, r, k) * at(covomegap, k, c);
            at(tmp, r, c) = s;
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += at(tmp, r, k) * at(rot, c, k);
            at(covloc, r, c) = s;
        }

    // Eigen-decomposition of the east-north block: eigenvalues ascending,
    // the second eigenvector (z2E, z2N) belongs to the larger one.
    double a[4] = {at(covloc, 0, 0), at(covloc, 1, 0), at(covloc, 0, 1), at(covloc, 1, 1)};
    double w[2] = {0.0, 0.0};
    double work[DSYEV_LWORK];
    const int n = 2, lda = 2, lwork = DSYEV_LWORK;
    int info = 0;
    dsyev_("V", "U", &n, a, &lda, w, work, &lwork, &info, 1, 1);
    p.info = info;

    // Azimuth of the major axis, clockwise from north, folded into [-90, 90]:
    // the eigenvector's sign is arbitrary, its direction is not.
    double azim = ang.r2d * std::atan2(a[2], a[3]);
    if (azim > 90.0) azim -= 180.0;
    if (azim < -90.0) azim += 180.0;

    p.azim = azim;

    // The spread of omega across its own direction, divided by its length,
    // is the angular uncertainty of the pole. A zero rotation has no pole:
    // its axes would be divisions by zero and are written as undefined.
    // Variances a few roundings below zero (a covariance that is singular
    // along some direction) are zero variances.
    const double d = std::fabs(wloc[2]);
    if (d > 0.0) {
        p.smaj = std::sqrt(std::max(w[1], 0.0)) / d * ang.r2d * ELLIPSE_SCALE;
        p.smin = std::sqrt(std::max(w[0], 0.0)) / d * ang.r2d * ELLIPSE_SCALE;
    } else {
        p.smaj = p.smin = NAN_VALUE;
    }
    p.ratesig = std::sqrt(std::max(at(covloc, 2, 2), 0.0)) * ang.r2d * 1e6;

    // Pole longitude in (-180, 180]; the antipode's, lon - 180 + 360, in
    // (0, 360] (lon - 180 alone lies in (-360, 0]).
    if (lon >= 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    p.lon = lon;
    p.antilon = (lon - 180.0) + 360.0;
    return p;
}

void polecalc(const double omegap[3], const double covomegap[9], std::string_view code1,
              std::string_view code2, const Angles& ang, PoleText& out) {
    // One layout per record (result_files.h) for both forms: a plate's
    // record has its code and an empty second code, whose field is left
    // blank.
    static const textio::Layout pole(ENUPOLE.layout());
    static const textio::Layout rot(XYZ_ROT.layout());
    static const textio::Layout covar(XYZ_COVAR.layout());

    const Pole p = pole_of(omegap, covomegap, ang);
    require_finite_pole(p, omegap, covomegap, code1, code2);
    out.console += textio::free_line({"dsyef info =", p.info});
    out.console += '\n';

    pole.format(out.enu, {p.lat, p.lon, p.rate, p.smaj, p.smin, p.azim, p.ratesig, code1, code2});
    out.enu += '\n';
    pole.format(out.enu, {negate(p.lat), p.antilon, negate(p.rate), p.smaj, p.smin, negate(p.azim),
                          p.ratesig, code1, code2});
    out.enu += '\n';
    rot.format(out.xyz, {omegap[0] * 1e9, omegap[1] * 1e9, omegap[2] * 1e9, code1, code2});
    out.xyz += '\n';
    // Covariance elements xx, xy, zx, yy, yz, zz: the order of the
    // Cartesian pole file.
    const double c[6] = {at(covomegap, 0, 0), at(covomegap, 0, 1), at(covomegap, 2, 0),
                         at(covomegap, 1, 1), at(covomegap, 1, 2), at(covomegap, 2, 2)};
    covar.format(out.xyz, {c[0] * 1e18, c[1] * 1e18, c[2] * 1e18, c[3] * 1e18, c[4] * 1e18,
                           c[5] * 1e18, code1, code2});
    out.xyz += '\n';
}

}  // namespace kelvor
