// Output stage of kelvor: for every plate, the predicted, residual and summed
// velocity of every site, then the plate's pole report; at the end the
// relative poles of every ordered pair of plates.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "output.h"

namespace kelvor {

Sigmas sigmas_of(const Cov2& c)
{
    // A variance a few roundings below zero (the predicted covariance of a
    // site along a direction the rotation covariance does not spread into)
    // is a zero variance.
    Sigmas s;
    s.se = std::sqrt(std::max(c.ee, 0.0));
    s.sn = std::sqrt(std::max(c.nn, 0.0));
    const double den = s.se * s.sn;
    s.rho = den > 0.0 ? c.en / den : 0.0;
    return s;
}

Cov2 predicted_cov(const double g[6], const double c[9])
{
    // gc = g * c (2x3), then Q = gc * g^T; only the symmetric 2x2 is kept.
    double gc[6];
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 3; ++j)
            gc[3 * r + j] = g[3 * r] * c[3 * j] + g[3 * r + 1] * c[1 + 3 * j]
                            + g[3 * r + 2] * c[2 + 3 * j];
    Cov2 q;
    q.ee = gc[0] * g[0] + gc[1] * g[1] + gc[2] * g[2];
    q.en = gc[3] * g[0] + gc[4] * g[1] + gc[5] * g[2];
    q.nn = gc[3] * g[3] + gc[4] * g[4] + gc[5] * g[5];
    return q;
}

void site_record(std::string& out, const textio::Layout& layout, double lon,
                 double lat, double ve, double vn, const Sigmas& s,
                 std::string_view name, std::string_view code)
{
    layout.format(out, {lon, lat, ve, vn, s.se, s.sn, s.rho, name, code});
}

namespace {

// Refuses a site value that is not a finite number: the site records have
// no place for NaN or Inf, which only input far beyond any plate's motion
// can produce here.
void require_finite(double v, const char* what, const std::string& name,
                    const std::string& code)
{
    if (std::isfinite(v)) return;
    throw textio::Error(textio::expected_found(
        std::string("a finite ") + what + " for site " + textio::quoted(name) +
            " with the rotation of plate " + textio::quoted(code),
        textio::free_number(v)));
}

void require_finite(const Sigmas& s, const char* which, const std::string& name,
                    const std::string& code)
{
    if (std::isfinite(s.se) && std::isfinite(s.sn) && std::isfinite(s.rho)) return;
    const std::string w = which;
    require_finite(s.se, (w + " east sigma").c_str(), name, code);
    require_finite(s.sn, (w + " north sigma").c_str(), name, code);
    require_finite(s.rho, (w + " east-north correlation").c_str(), name, code);
}

// Writes and empties the text gathered by the pole report.
void flush(PoleText& pt, textio::OutFile& enu, textio::OutFile& xyz)
{
    // print_line ends the text with the last line's newline itself.
    if (!pt.console.empty())
        textio::print_line(std::string_view(pt.console).substr(0, pt.console.size() - 1));
    enu.write(pt.enu);
    xyz.write(pt.xyz);
    pt.console.clear();
    pt.enu.clear();
    pt.xyz.clear();
}

}  // namespace

void write_results(const Driver& drv, const Tables& t, const Angles& ang)
{
    static const textio::Layout site_layout(SITE_LAYOUT);
    static const textio::Layout res_layout(RES_LAYOUT);

    // Opened in this order. Each is written to a temporary file beside it;
    // the five replace the earlier run's files only once all of them are
    // complete and closed and standard output has taken every line, so a
    // failure anywhere leaves the earlier results as they were.
    textio::OutFile res, add, vel, enu, xyz;
    res.open("rescalc.out");
    add.open("addcalc.out");
    vel.open("velcalc.out");
    enu.open("enupole.out");
    xyz.open("xyzpole.out");

    // The design block of a site does not depend on the plate: form it once.
    const int nsite = t.nsite;
    std::vector<double> g(6 * static_cast<std::size_t>(nsite));
    for (int k = 0; k < nsite; ++k)
        gsite(t.cgeotot[2 * k], t.cgeotot[2 * k + 1], ang, &g[6 * k]);

    const int ld = 3 * t.nplate;
    std::string line;
    PoleText pt;
    for (int p = 0; p < t.nplate; ++p) {
        const std::string& code = t.plate[p];
        textio::print_line(textio::free_line({"Scrive residui/poli per " + code}));
        textio::print_line(textio::free_line({"--------------------------------------"}));

        double omegap[3], covomegap[9];
        for (int r = 0; r < 3; ++r) omegap[r] = t.omega[3 * p + r];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                covomegap[r + 3 * c] = t.covomega[(3 * p + r) + ld * (3 * p + c)];

        for (int k = 0; k < nsite; ++k) {
            const double* gk = &g[6 * k];
            const double lon = t.cgeotot[2 * k], lat = t.cgeotot[2 * k + 1];
            const double ve = gk[0] * omegap[0] + gk[1] * omegap[1] + gk[2] * omegap[2];
            const double vn = gk[3] * omegap[0] + gk[4] * omegap[1] + gk[5] * omegap[2];
            const double oe = t.veltot[2 * k], on = t.veltot[2 * k + 1];
            const Cov2 q = predicted_cov(gk, covomegap);
            const Cov2& v = t.covveltot[k];
            const std::string& name = t.stnametot[k];

            const Sigmas ps = sigmas_of(q);
            require_finite(ve, "predicted east velocity", name, code);
            require_finite(vn, "predicted north velocity", name, code);
            require_finite(ps, "predicted", name, code);
            line.clear();
            site_record(line, site_layout, lon, lat, ve, vn, ps, name, code);
            vel.line(line);

            // Residual uncertainty: the observed covariance, plus the
            // predicted one when asked for.
            const Sigmas rs = drv.covopt == 1
                ? sigmas_of(Cov2{v.ee + q.ee, v.en + q.en, v.nn + q.nn})
                : sigmas_of(v);
            require_finite(rs, "residual", name, code);
            line.clear();
            site_record(line, res_layout, lon, lat, oe - ve, on - vn, rs, name, code);
            res.line(line);
            line.clear();
            site_record(line, site_layout, lon, lat, oe + ve, on + vn, rs, name, code);
            add.line(line);
        }

        polecalc(omegap, covomegap, code, {}, ang, pt);
        flush(pt, enu, xyz);
    }

    relpole(t, ang, pt);
    flush(pt, enu, xyz);

    // Every write is checked here: a full disk or a failed device is
    // reported with the file's name instead of ending the run as a success.
    res.close();
    add.close();
    vel.close();
    enu.close();
    xyz.close();
    textio::finish_stdout();
    res.commit();
    add.commit();
    vel.commit();
    enu.commit();
    xyz.commit();
}

}  // namespace kelvor
