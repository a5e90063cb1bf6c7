// kelvor input stage: driver file, fixed-site list, a priori pole files,
// velocity file, fixed-site selection and plate list.
#include "readers.h"

#include <cmath>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lapack.h"

namespace kelvor {

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

using textio::expected_found;
using textio::quoted;

// Value checks of one velocity-file record (fields in file order: 0
// longitude, 1 latitude, 2 east and 3 north velocity, 4 east and 5 north
// sigma, 6 correlation, 7 name). Longitude and name need none: any finite
// longitude is a longitude, and the reader refuses a name with control
// characters.
void check_site_values(const textio::Reader& in, double lat, double ve, double vn,
                       double se, double sn, double rho, bool fixed,
                       const std::string& name) {
    if (!(std::fabs(lat) <= 90.0)) in.refuse(1, "a latitude from -90 to 90 (degrees)");
    if (!(std::fabs(ve) <= VELOCITY_MAX))
        in.refuse(2, "an east velocity from -1e6 to 1e6 (mm/yr)");
    if (!(std::fabs(vn) <= VELOCITY_MAX))
        in.refuse(3, "a north velocity from -1e6 to 1e6 (mm/yr)");
    const auto of_fixed = [&] { return " for fixed site " + quoted(name); };
    const double smin = fixed ? FIXED_SIGMA_MIN : 0.0;
    const auto srange = [&] {
        return fixed ? " from 1e-6 to 1e6 (mm/yr)" + of_fixed() : " from 0 to 1e6 (mm/yr)";
    };
    if (!(se >= smin && se <= VELOCITY_MAX)) in.refuse(4, "an east sigma" + srange());
    if (!(sn >= smin && sn <= VELOCITY_MAX)) in.refuse(5, "a north sigma" + srange());
    if (fixed && !(std::fabs(rho) < 1.0))
        in.refuse(6, "an east-north correlation strictly between -1 and 1" + of_fixed());
    if (!(std::fabs(rho) <= 1.0)) in.refuse(6, "an east-north correlation from -1 to 1");
}

// A rotation covariance (column-major 3x3, (1e-9 rad/yr)^2) must be a
// covariance: variances not negative, and no eigenvalue below
// -COVAR_TOLERANCE (less a relative 1e-12 of the largest, for the
// eigen-solver's own rounding).
void check_rotation_covariance(const textio::Reader& in, const double c[6]) {
    const int diag[3] = {0, 3, 5};
    const char* names[3] = {"xx", "yy", "zz"};
    for (int k = 0; k < 3; ++k)
        if (!(c[diag[k]] >= 0.0))
            in.refuse(diag[k], std::string("a variance (covariance ") + names[k] + ") of 0 or more");
    double a[9] = {c[0], c[1], c[2], c[1], c[3], c[4], c[2], c[4], c[5]};
    double w[3] = {0, 0, 0};
    double work[64];
    const int n = 3, lwork = 64;
    int info = 0;
    dsyev_("N", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
    const double tol = COVAR_TOLERANCE + 1e-12 * std::fabs(w[2]);
    if (info != 0 || !(w[0] >= -tol))
        in.fail(expected_found("a rotation covariance (xx xy xz yy yz zz) that is positive "
                               "semi-definite, to 1.5e-6 (1e-9 rad/yr)^2",
                               "the eigenvalues " + textio::free_number(w[0]) + ", " +
                                   textio::free_number(w[1]) + " and " +
                                   textio::free_number(w[2])));
}

// Reads one file-name line of the driver.
void read_name(textio::Reader& in, const char* what, std::string& name,
               NameSource& src) {
    std::string full;
    if (!in.name_line(full, std::string::npos))
        in.fail_end(std::string("the ") + what + " name");
    full = rtrim(full);
    src.line = in.line_number();
    src.length = full.size();
    name = rtrim(full.substr(0, NAMEWIDTH));
}

// Opens a file named by the driver; a failure names the driver line, and
// says so when the name was cut at 35 characters.
std::unique_ptr<textio::Reader> open_named(const DriverLines& dl,
                                           const NameSource& src,
                                           const std::string& name,
                                           const char* what) {
    try {
        return std::make_unique<textio::Reader>(name, what);
    } catch (const textio::Error& e) {
        std::string m = textio::printable(dl.path) + ":" + std::to_string(src.line) + ": " + e.what();
        if (src.length > NAMEWIDTH)
            m += " (a file name is the first " + std::to_string(NAMEWIDTH) +
                 " characters of its line; this line has " +
                 std::to_string(src.length) + ")";
        throw textio::Error(m);
    }
}

void say(std::initializer_list<textio::Item> items) {
    textio::print_line(textio::free_line(items));
}

}  // namespace

void read_driver(const std::string& path, Driver& drv, DriverLines* where) {
    textio::Reader in(path, "driver file");
    DriverLines dl;
    dl.path = path;
    if (!in.record({textio::integer(drv.polemode, "pole mode"),
                    textio::integer(drv.covopt, "covariance option")}))
        in.fail_end("the pole mode and the covariance option");
    if (drv.polemode < 0 || drv.polemode > 2) in.refuse(0, "a pole mode of 0, 1 or 2");
    read_name(in, "velocity file", drv.velfile, dl.vel);
    read_name(in, "pole file", drv.polefile, dl.pole);
    read_name(in, "fixed-site list", drv.fixfile, dl.fix);
    if (where) *where = dl;
}

void read_fixlist(textio::Reader& in, Tables& t) {
    std::string name, code;
    t.nfixlist = 0;
    t.fixlistname.clear();
    t.fixlistplate.clear();
    while (in.record({textio::text(name, NAMELEN, "site name"),
                      textio::text(code, CODELEN, "plate code")})) {
        if (t.nfixlist >= MAXFIXLIST)
            in.fail(expected_found("at most " + std::to_string(MAXFIXLIST) +
                                       " entries in the fixed-site list",
                                   "entry " + std::to_string(MAXFIXLIST + 1) + " (" +
                                       quoted(name) + ")"));
        t.fixlistname.push_back(name);
        t.fixlistplate.push_back(code);
        ++t.nfixlist;
    }
}

static void set_single_plate(Tables& t) {
    t.nplate = 1;
    t.plate.assign(1, "RF");
    t.omega.assign(3, 0.0);
    t.covomega.assign(9, 0.0);
}

void read_geo_pole(textio::Reader& in, const Angles& ang, Tables& t) {
    double lat = 0, lon = 0, w = 0;
    if (!in.record({textio::number(lat, "pole latitude"),
                    textio::number(lon, "pole longitude"),
                    textio::number(w, "rotation rate")}))
        in.fail_end("the pole latitude, longitude and rotation rate");
    if (!(std::fabs(lat) <= 90.0)) in.refuse(0, "a pole latitude from -90 to 90 (degrees)");
    set_single_plate(t);
    const double wr = w * ang.d2r;
    t.omega[0] = std::cos(lon * ang.d2r) * std::cos(lat * ang.d2r) * wr * 1e-6;
    t.omega[1] = std::sin(lon * ang.d2r) * std::cos(lat * ang.d2r) * wr * 1e-6;
    t.omega[2] = std::sin(lat * ang.d2r) * wr * 1e-6;
}

void read_cart_pole(textio::Reader& in, Tables& t) {
    double w[3] = {0, 0, 0};
    double c[6] = {0, 0, 0, 0, 0, 0};
    if (!in.record({textio::number(w[0], "rotation x"),
                    textio::number(w[1], "rotation y"),
                    textio::number(w[2], "rotation z")}))
        in.fail_end("the rotation vector (x, y, z)");
    if (!in.record({textio::number(c[0], "covariance xx"),
                    textio::number(c[1], "covariance xy"),
                    textio::number(c[2], "covariance xz"),
                    textio::number(c[3], "covariance yy"),
                    textio::number(c[4], "covariance yz"),
                    textio::number(c[5], "covariance zz")}))
        in.fail_end("the six covariance elements (xx xy xz yy yz zz)");
    check_rotation_covariance(in, c);
    set_single_plate(t);
    for (int i = 0; i < 3; ++i) t.omega[i] = w[i] * 1e-9;
    // Column-major 3x3, mirrored.
    const int idx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k) {
        const int r = idx[k][0], s = idx[k][1];
        t.covomega[r + 3 * s] = c[k] * 1e-18;
        t.covomega[s + 3 * r] = c[k] * 1e-18;
    }
}

void read_velocities(textio::Reader& in, bool select, Tables& t) {
    // Fixed-list entries by name, each in list order: a site matching
    // several entries becomes several fixed sites, in list order.
    std::unordered_map<std::string, std::vector<int>> entries;
    if (select)
        for (int n = 0; n < t.nfixlist; ++n) entries[t.fixlistname[n]].push_back(n);

    double lon, lat, ve, vn, se, sn, rho;
    std::string name;
    while (in.record({textio::number(lon, "longitude"),
                      textio::number(lat, "latitude"),
                      textio::number(ve, "east velocity"),
                      textio::number(vn, "north velocity"),
                      textio::number(se, "east sigma"),
                      textio::number(sn, "north sigma"),
                      textio::number(rho, "east-north correlation"),
                      textio::text(name, NAMELEN, "site name")})) {
        const auto it = select ? entries.find(name) : entries.end();
        check_site_values(in, lat, ve, vn, se, sn, rho, it != entries.end(), name);
        if (t.nsite >= MAXSITE)
            in.fail(expected_found("at most " + std::to_string(MAXSITE) +
                                       " sites in the velocity file",
                                   "site " + std::to_string(MAXSITE + 1) + " (" +
                                       quoted(name) + ")"));
        const Cov2 cv{se * se, rho * se * sn, sn * sn};
        const int k = t.nsite++;
        t.cgeotot.push_back(lon);
        t.cgeotot.push_back(lat);
        t.veltot.push_back(ve);
        t.veltot.push_back(vn);
        t.covveltot.push_back(cv);
        t.stnametot.push_back(name);
        t.linetot.push_back(in.line_number());
        if (it == entries.end()) continue;
        for (int n : it->second) {
            if (t.nfix >= MAXFIX)
                in.fail(expected_found("at most " + std::to_string(MAXFIX) + " fixed sites",
                                       "fixed site " + std::to_string(MAXFIX + 1) + " (" +
                                           quoted(name) + ")"));
            ++t.nfix;
            t.cgeo.push_back(lon);
            t.cgeo.push_back(lat);
            t.vel.push_back(ve);
            t.vel.push_back(vn);
            t.covvel.push_back(cv);
            t.stname.push_back(name);
            t.fixplate.push_back(t.fixlistplate[n]);
            t.itot.push_back(k);
        }
    }
}

void build_plates(const std::string& velfile, Tables& t) {
    t.nplate = 0;
    t.plate.clear();
    t.iplate.assign(t.nfix, 0);
    for (int j = 0; j < t.nfix; ++j) {
        int p = 0;
        while (p < t.nplate && t.plate[p] != t.fixplate[j]) ++p;
        if (p == t.nplate) {
            if (t.nplate >= MAXPLATE)
                throw textio::Error(
                    textio::printable(velfile) + ":" + std::to_string(t.linetot[t.itot[j]]) +
                    ": " +
                    expected_found("at most " + std::to_string(MAXPLATE) + " plates",
                                   "plate " + std::to_string(MAXPLATE + 1) + " (" +
                                       quoted(t.fixplate[j]) + " of fixed site " +
                                       quoted(t.stname[j]) + ")"));
            t.plate.push_back(t.fixplate[j]);
            ++t.nplate;
        }
        t.iplate[j] = p;
    }
}

void read_inputs(const std::string& drvpath, const Angles& ang, Driver& drv,
                 Tables& t) {
    DriverLines dl;
    read_driver(drvpath, drv, &dl);

    if (drv.polemode == 0) {
        auto in = open_named(dl, dl.fix, drv.fixfile, "fixed-site list");
        read_fixlist(*in, t);
        say({"Read fixed sites =", t.nfixlist});
    } else if (drv.polemode == 2) {
        auto in = open_named(dl, dl.pole, drv.polefile, "geographic pole file");
        read_geo_pole(*in, ang, t);
    } else {
        auto in = open_named(dl, dl.pole, drv.polefile, "Cartesian pole file");
        read_cart_pole(*in, t);
    }

    {
        auto in = open_named(dl, dl.vel, drv.velfile, "velocity file");
        read_velocities(*in, drv.polemode == 0, t);
    }
    say({"End of filein "});
    say({"Fixed sites found in velocity file = ", t.nfix});
    say({"Total sites found in velocity file = ", t.nsite});

    if (drv.polemode == 0) {
        if (t.nfix == 0)
            throw textio::Error(expected_found(
                "at least one fixed site",
                "none: no entry of fixed-site list " + quoted(drv.fixfile) + " (" +
                    std::to_string(t.nfixlist) + (t.nfixlist == 1 ? " entry" : " entries") +
                    ") names a site of velocity file " + quoted(drv.velfile)));
        build_plates(drv.velfile, t);
        say({"found ", t.nplate, " plates"});
    }
}

}  // namespace kelvor
