// Output stage of kelvor: for every plate, the predicted, residual and summed
// velocity of every site, then the plate's pole report; at the end the
// relative poles of every ordered pair of plates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "polecalc.h"
#include "relpole.h"

namespace kelvor {

Sigmas sigmas_of(const Cov2& c) {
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

Cov2 predicted_cov(const double g[6], const double c[9]) {
    // gc = g * c (2x3), then Q = gc * g^T; only the symmetric 2x2 is kept.
    double gc[6];
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 3; ++j)
            gc[3 * r + j] =
                g[3 * r] * c[3 * j] + g[3 * r + 1] * c[1 + 3 * j] + g[3 * r + 2] * c[2 + 3 * j];
    Cov2 q;
    q.ee = gc[0] * g[0] + gc[1] * g[1] + gc[2] * g[2];
    q.en = gc[3] * g[0] + gc[4] * g[1] + gc[5] * g[2];
    q.nn = gc[3] * g[3] + gc[4] * g[4] + gc[5] * g[5];
    return q;
}

void site_record(std::string& out, const textio::Layout& layout, double lon, double lat, double ve,
                 double vn, const Sigmas& s, std::string_view name, std::string_view code) {
    layout.format(out, {lon, lat, ve, vn, s.se, s.sn, s.rho, name, code});
}

namespace {

// Refuses a site value that is not a finite number: the site records have
// no place for NaN or Inf, which only input far beyond any plate's motion
// can produce here.
void require_finite(double v, const char* what, const std::string& name, const std::string& code) {
    if (std::isfinite(v)) return;
    throw textio::Error(textio::expected_found(
        std::string("a finite ") + what + " for site " + textio::quoted(name) +
            " with the rotation of plate " + textio::quoted(code),
        textio::free_number(v)));
}

void require_finite(const Sigmas& s, const char* which, const std::string& name,
                    const std::string& code) {
    if (std::isfinite(s.se) && std::isfinite(s.sn) && std::isfinite(s.rho)) return;
    const std::string w = which;
    require_finite(s.se, (w + " east sigma").c_str(), name, code);
    require_finite(s.sn, (w + " north sigma").c_str(), name, code);
    require_finite(s.rho, (w + " east-north correlation").c_str(), name, code);
}

// Writes and empties the text gathered by the pole report.
void flush(PoleText& pt, textio::OutFile& enu, textio::OutFile& xyz) {
    // print_line ends the text with the last line's newline itself.
    if (!pt.console.empty())
        textio::print_line(std::string_view(pt.console).substr(0, pt.console.size() - 1));
    enu.write(pt.enu);
    xyz.write(pt.xyz);
    pt.console.clear();
    pt.enu.clear();
    pt.xyz.clear();
}

// Field widths of the site record, from its layout (VELCALC, RESCALC and
// ADDCALC differ only in the coordinates' decimals): two coordinates, two
// velocities, two sigmas and the correlation, each right after the other,
// then the name and the plate code, each after its blanks.
constexpr SiteRecord SR = VELCALC;
constexpr int COORD_W = SR.lon.width, VEL_W = SR.ve.width, VEL_D = SR.ve.decimals,
              RHO_W = SR.rho.width;
constexpr int NAME_W = SR.name.end() - SR.rho.end();  // the name and the blanks before it
constexpr int CODE_W = SR.code.end() - SR.name.end();
constexpr int COORD_D4 = VELCALC.lon.decimals, COORD_D3 = RESCALC.lon.decimals;
constexpr std::size_t SIG_LEN = 2 * VEL_W + RHO_W;  // sigmas and correlation
static_assert(SR.lat.first == SR.lon.end() && SR.ve.first == SR.lat.end() &&
                  SR.vn.first == SR.ve.end() && SR.se.first == SR.vn.end() &&
                  SR.sn.first == SR.se.end() && SR.rho.first == SR.sn.end() &&
                  SR.length == SR.code.end(),
              "the site record's numbers follow each other");
static_assert(SR.lat.width == COORD_W && SR.vn.width == VEL_W && SR.se.width == VEL_W &&
                  SR.sn.width == VEL_W && SR.vn.decimals == VEL_D && SR.se.decimals == VEL_D &&
                  SR.sn.decimals == VEL_D && SR.rho.decimals == VEL_D,
              "one width for the velocities and sigmas");
static_assert(ADDCALC.lon.decimals == COORD_D4 && RESCALC.ve.first == SR.ve.first &&
                  RESCALC.length == SR.length,
              "the site files differ in the coordinates' decimals only");

// The parts of a site's records that are the same for every plate,
// formatted once: coordinates with the decimals of velcalc.out and
// addcalc.out (four) and of rescalc.out (three), the name, and the observed
// sigmas and correlation (the residual uncertainty unless covopt is 1).
struct SiteText {
    char head4[2 * COORD_W];
    char head3[2 * COORD_W];
    char name[NAME_W];
    char obs[SIG_LEN];
};

void copy_field(char* dst, std::string& tmp, std::size_t n) {
    std::memcpy(dst, tmp.data(), n);
    tmp.clear();
}

void put_sigmas(std::string& out, const Sigmas& s) {
    textio::put_f(out, s.se, VEL_W, VEL_D);
    textio::put_f(out, s.sn, VEL_W, VEL_D);
    textio::put_f(out, s.rho, RHO_W, VEL_D);
}

std::vector<SiteText> site_texts(const Tables& t) {
    std::vector<SiteText> st(static_cast<std::size_t>(t.nsite));
    std::string tmp;
    for (int k = 0; k < t.nsite; ++k) {
        const double lon = t.cgeotot[2 * static_cast<std::size_t>(k)];
        const double lat = t.cgeotot[2 * static_cast<std::size_t>(k) + 1];
        SiteText& s = st[k];
        textio::put_f(tmp, lon, COORD_W, COORD_D4);
        textio::put_f(tmp, lat, COORD_W, COORD_D4);
        copy_field(s.head4, tmp, sizeof s.head4);
        textio::put_f(tmp, lon, COORD_W, COORD_D3);
        textio::put_f(tmp, lat, COORD_W, COORD_D3);
        copy_field(s.head3, tmp, sizeof s.head3);
        textio::put_a(tmp, t.stnametot[k], NAME_W);
        copy_field(s.name, tmp, sizeof s.name);
        put_sigmas(tmp, sigmas_of(t.covveltot[k]));
        copy_field(s.obs, tmp, sizeof s.obs);
    }
    return st;
}

// Appends one site record: coordinates, the two velocities, the sigmas and
// correlation, the name and the plate code (already in A4).
void append_record(std::string& out, const char* head, double ve, double vn, const char* sig,
                   const SiteText& s, const char* code4) {
    out.append(head, 2 * COORD_W);
    textio::put_f(out, ve, VEL_W, VEL_D);
    textio::put_f(out, vn, VEL_W, VEL_D);
    out.append(sig, SIG_LEN);
    out.append(s.name, NAME_W);
    out.append(code4, CODE_W);
    out += '\n';
}

// Site files are written in blocks of about this many bytes.
constexpr std::size_t BLOCK = 1 << 18;

}  // namespace

void write_results(const Driver& drv, const Tables& t, const Angles& ang) {
    // The design block of a site and the text of its records that does not
    // depend on the plate are formed once, before any file is touched: they
    // are the tables of this stage that grow with the sites.
    const int nsite = t.nsite;
    std::vector<double> g(6 * static_cast<std::size_t>(nsite));
    for (int k = 0; k < nsite; ++k)
        gsite(t.cgeotot[2 * k], t.cgeotot[2 * k + 1], ang, &g[6 * static_cast<std::size_t>(k)]);
    const std::vector<SiteText> st = site_texts(t);
    std::string velbuf, resbuf, addbuf, sig;
    for (std::string* b : {&velbuf, &resbuf, &addbuf}) b->reserve(BLOCK + 256);
    sig.reserve(2 * SIG_LEN);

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

    const std::size_t ld = 3 * static_cast<std::size_t>(t.nplate);
    PoleText pt;
    for (int p = 0; p < t.nplate; ++p) {
        const std::string& code = t.plate[p];
        textio::print_line(textio::free_line({"Scrive residui/poli per " + code}));
        textio::print_line(textio::free_line({"--------------------------------------"}));
        std::string code4;
        textio::put_a(code4, code, CODE_W);

        double omegap[3], covomegap[9];
        for (int r = 0; r < 3; ++r) omegap[r] = t.omega[3 * p + r];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                covomegap[r + 3 * c] = t.covomega[(3 * static_cast<std::size_t>(p) + r) +
                                                  ld * (3 * static_cast<std::size_t>(p) + c)];

        for (int k = 0; k < nsite; ++k) {
            const double* gk = &g[6 * static_cast<std::size_t>(k)];
            const double ve = gk[0] * omegap[0] + gk[1] * omegap[1] + gk[2] * omegap[2];
            const double vn = gk[3] * omegap[0] + gk[4] * omegap[1] + gk[5] * omegap[2];
            const double oe = t.veltot[2 * static_cast<std::size_t>(k)];
            const double on = t.veltot[2 * static_cast<std::size_t>(k) + 1];
            const Cov2 q = predicted_cov(gk, covomegap);
            const SiteText& s = st[k];

            // The records have no place for NaN or Inf, which only a
            // rotation far beyond any plate's motion can produce here.
            const std::string& name = t.stnametot[k];
            const Sigmas ps = sigmas_of(q);
            require_finite(ve, "predicted east velocity", name, code);
            require_finite(vn, "predicted north velocity", name, code);
            require_finite(ps, "predicted", name, code);
            sig.clear();
            put_sigmas(sig, ps);
            append_record(velbuf, s.head4, ve, vn, sig.data(), s, code4.data());

            // Residual uncertainty: the observed covariance (checked when
            // read), plus the predicted one when asked for.
            const char* rsig = s.obs;
            if (drv.covopt == 1) {
                const Cov2& v = t.covveltot[k];
                const Sigmas rs = sigmas_of(Cov2{v.ee + q.ee, v.en + q.en, v.nn + q.nn});
                require_finite(rs, "residual", name, code);
                sig.clear();
                put_sigmas(sig, rs);
                rsig = sig.data();
            }
            append_record(resbuf, s.head3, oe - ve, on - vn, rsig, s, code4.data());
            append_record(addbuf, s.head4, oe + ve, on + vn, rsig, s, code4.data());

            if (velbuf.size() >= BLOCK || k + 1 == nsite) {
                vel.write(velbuf);
                res.write(resbuf);
                add.write(addbuf);
                velbuf.clear();
                resbuf.clear();
                addbuf.clear();
            }
        }

        polecalc(omegap, covomegap, code, {}, ang, pt);
        flush(pt, enu, xyz);
    }

    relpole(t, ang, pt, [&](PoleText& text) { flush(text, enu, xyz); });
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
