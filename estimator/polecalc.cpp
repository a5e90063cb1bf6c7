// Pole report of one rotation vector: pole position and rate, error ellipse
// of the pole from the covariance projected onto the local frame at the
// pole, and the POLE, ROT and COVAR records.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "lapack.h"
#include "output.h"

namespace kelvor {

namespace {

constexpr double SQRT2 = 1.4142135623730951;
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// Negation that gives +0 for a zero, so the antipode of a pole on the
// equator (or of a zero rate) does not print as "-0.000".
double negate(double v) { return v == 0.0 ? 0.0 : -v; }

// Column-major 3x3 element (r, c), 0-based.
inline double& at(double* m, int r, int c) { return m[r + 3 * c]; }
inline double at(const double* m, int r, int c) { return m[r + 3 * c]; }

// Refuses a pole whose records would carry NaN or Inf where their layout
// has no place for it: only the axes of a zero rotation are undefined.
void require_finite_pole(const Pole& p, const double omegap[3], const double covomegap[9],
                         std::string_view code1, std::string_view code2)
{
    const bool zero = omegap[0] == 0.0 && omegap[1] == 0.0 && omegap[2] == 0.0;
    const struct {
        double v;
        const char* what;
    } values[] = {
        {p.lat, "pole latitude"}, {p.lon, "pole longitude"}, {p.rate, "rotation rate"},
        {zero ? 0.0 : p.smaj, "semi-major axis"}, {zero ? 0.0 : p.smin, "semi-minor axis"},
        {p.azim, "ellipse azimuth"}, {p.ratesig, "rate sigma"},
        {omegap[0], "rotation x"}, {omegap[1], "rotation y"}, {omegap[2], "rotation z"},
        {covomegap[0], "covariance xx"}, {covomegap[4], "covariance yy"},
        {covomegap[8], "covariance zz"}, {covomegap[3], "covariance xy"},
        {covomegap[6], "covariance xz"}, {covomegap[7], "covariance yz"},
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

Pole pole_of(const double omegap[3], const double covomegap[9],
             const Angles& ang)
{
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
    at(rot, 0, 0) = -sl;      at(rot, 0, 1) = cl;       at(rot, 0, 2) = 0.0;
    at(rot, 1, 0) = -sp * cl; at(rot, 1, 1) = -sp * sl; at(rot, 1, 2) = cp;
    at(rot, 2, 0) = -cp * cl; at(rot, 2, 1) = -cp * sl; at(rot, 2, 2) = -sp;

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
    double a[4] = {at(covloc, 0, 0), at(covloc, 1, 0), at(covloc, 0, 1),
                   at(covloc, 1, 1)};
    double w[2] = {0.0, 0.0};
    double work[64];
    const int n = 2, lda = 2, lwork = 64;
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
        p.smaj = std::sqrt(std::max(w[1], 0.0)) / d * ang.r2d * SQRT2;
        p.smin = std::sqrt(std::max(w[0], 0.0)) / d * ang.r2d * SQRT2;
    } else {
        p.smaj = p.smin = NAN_VALUE;
    }
    p.ratesig = std::sqrt(std::max(at(covloc, 2, 2), 0.0)) * ang.r2d * 1e6;

    // Pole longitude in (-180, 180]; the antipode's in (0, 360].
    if (lon >= 180.0) lon -= 360.0;
    if (lon <= -180.0) lon += 360.0;
    p.lon = lon;
    double alon = lon - 180.0;
    if (alon >= 180.0) alon -= 360.0;
    if (alon <= 180.0) alon += 360.0;
    p.antilon = alon;
    return p;
}

void polecalc(const double omegap[3], const double covomegap[9],
              std::string_view code1, std::string_view code2,
              const Angles& ang, PoleText& out)
{
    static const textio::Layout pole1("(2F10.3,F8.3,3F8.1,F8.3,2X,A2,4X,'POLE')");
    static const textio::Layout pole2("(2F10.3,F8.3,3F8.1,F8.3,2X,2A2,2X,'POLE')");
    static const textio::Layout rot1("(3F14.6,2X,A2,4X,'ROT')");
    static const textio::Layout rot2("(3F14.6,2X,2A2,2X,'ROT')");
    static const textio::Layout covar1("(6F14.6,2X,A2,4X,'COVAR')");
    static const textio::Layout covar2("(6F14.6,2X,2A2,2X,'COVAR')");

    const Pole p = pole_of(omegap, covomegap, ang);
    require_finite_pole(p, omegap, covomegap, code1, code2);
    out.console += textio::free_line({"dsyef info =", p.info});
    out.console += '\n';

    const bool pair = !code2.empty();
    const textio::Layout& pl = pair ? pole2 : pole1;
    const textio::Layout& rl = pair ? rot2 : rot1;
    const textio::Layout& cl = pair ? covar2 : covar1;
    if (pair) {
        pl.format(out.enu, {p.lat, p.lon, p.rate, p.smaj, p.smin, p.azim,
                            p.ratesig, code1, code2});
        out.enu += '\n';
        pl.format(out.enu, {negate(p.lat), p.antilon, negate(p.rate), p.smaj,
                            p.smin, negate(p.azim), p.ratesig, code1, code2});
        out.enu += '\n';
        rl.format(out.xyz, {omegap[0] * 1e9, omegap[1] * 1e9, omegap[2] * 1e9,
                            code1, code2});
        out.xyz += '\n';
    } else {
        pl.format(out.enu, {p.lat, p.lon, p.rate, p.smaj, p.smin, p.azim,
                            p.ratesig, code1});
        out.enu += '\n';
        pl.format(out.enu, {negate(p.lat), p.antilon, negate(p.rate), p.smaj,
                            p.smin, negate(p.azim), p.ratesig, code1});
        out.enu += '\n';
        rl.format(out.xyz, {omegap[0] * 1e9, omegap[1] * 1e9, omegap[2] * 1e9,
                            code1});
        out.xyz += '\n';
    }
    // Covariance elements xx, xy, zx, yy, yz, zz: the order of the
    // Cartesian pole file.
    const double c[6] = {at(covomegap, 0, 0), at(covomegap, 0, 1),
                         at(covomegap, 2, 0), at(covomegap, 1, 1),
                         at(covomegap, 1, 2), at(covomegap, 2, 2)};
    if (pair)
        cl.format(out.xyz, {c[0] * 1e18, c[1] * 1e18, c[2] * 1e18, c[3] * 1e18,
                            c[4] * 1e18, c[5] * 1e18, code1, code2});
    else
        cl.format(out.xyz, {c[0] * 1e18, c[1] * 1e18, c[2] * 1e18, c[3] * 1e18,
                            c[4] * 1e18, c[5] * 1e18, code1});
    out.xyz += '\n';
}

}  // namespace kelvor
