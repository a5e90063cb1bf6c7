// kelvor input stage: driver file, fixed-site list, a priori pole files,
// velocity file, fixed-site selection and plate list.
#include "readers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lapack.h"

namespace kelvor {

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

using textio::expected_found;
using textio::quoted;

// Value checks of one velocity-file record (fields in file order: 0
// longitude, 1 latitude, 2 east and 3 north velocity, 4 east and 5 north
// sigma, 6 correlation, 7 name). Longitude and name need none: any finite
// longitude is a longitude, and the reader refuses a name with control
// characters.
void check_site_values(const textio::Reader& in, double lat, double ve, double vn, double se,
                       double sn, double rho, bool fixed, const std::string& name) {
    if (!(std::fabs(lat) <= 90.0)) in.refuse(1, "a latitude from -90 to 90 (degrees)");
    if (!(std::fabs(ve) <= VELOCITY_MAX)) in.refuse(2, "an east velocity from -1e6 to 1e6 (mm/yr)");
    if (!(std::fabs(vn) <= VELOCITY_MAX)) in.refuse(3, "a north velocity from -1e6 to 1e6 (mm/yr)");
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
            in.refuse(diag[k],
                      std::string("a variance (covariance ") + names[k] + ") of 0 or more");
    double a[9] = {c[0], c[1], c[2], c[1], c[3], c[4], c[2], c[4], c[5]};
    double w[3] = {0, 0, 0};
    double work[64];
    const int n = 3, lwork = 64;
    int info = 0;
    dsyev_("N", "U", &n, a, &n, w, work, &lwork, &info, 1, 1);
    const double tol = COVAR_TOLERANCE + 1e-12 * std::fabs(w[2]);
    if (info != 0 || !(w[0] >= -tol))
        in.fail(
            expected_found("a rotation covariance (xx xy xz yy yz zz) that is positive "
                           "semi-definite, to 1.5e-6 (1e-9 rad/yr)^2",
                           "the eigenvalues " + textio::free_number(w[0]) + ", " +
                               textio::free_number(w[1]) + " and " + textio::free_number(w[2])));
}

// Reads one file-name line of the driver.
void read_name(textio::Reader& in, const char* what, std::string& name, NameSource& src) {
    std::string full;
    if (!in.name_line(full, std::string::npos)) in.fail_end(std::string("the ") + what + " name");
    full = rtrim(full);
    src.line = in.line_number();
    src.length = full.size();
    name = rtrim(full.substr(0, NAMEWIDTH));
}

// Opens a file named by the driver; a failure names the driver line, and
// says so when the name was cut at 35 characters.
std::unique_ptr<textio::Reader> open_named(const DriverLines& dl, const NameSource& src,
                                           const std::string& name, const char* what) {
    try {
        return std::make_unique<textio::Reader>(name, what);
    } catch (const textio::Error& e) {
        std::string m =
            textio::printable(dl.path) + ":" + std::to_string(src.line) + ": " + e.what();
        if (src.length > NAMEWIDTH)
            m += " (a file name is the first " + std::to_string(NAMEWIDTH) +
                 " characters of its line; this line has " + std::to_string(src.length) + ")";
        throw textio::Error(m);
    }
}

// A count that 32-bit indices can no longer hold (see MAXCOUNT).
[[noreturn]] void refuse_count(const textio::Reader& in, const char* what,
                               const std::string& name) {
    in.fail(expected_found(
        "at most " + std::to_string(MAXCOUNT) + " " + what + " (the most kelvor can index)",
        "one more (" + quoted(name) + ")"));
}

// The fixed-site list by name, for one lookup per site of the velocity
// file: the entry numbers sorted by name (list order within a name), and an
// open-addressing hash table from a name to its run in that order. A name
// is 4 characters, packed into one 32-bit key; the table is a single flat
// block, so lookups stay cheap however long the list.
struct Slot {
    std::uint32_t key;
    int first;  // run of the name in `order`
    int count;  // 0: empty slot
};
struct ListIndex {
    std::vector<int> order;
    std::vector<Slot> slots;  // a power of two, at most half full
};

std::uint32_t name_key(const std::string& name) {
    char c[NAMELEN] = {' ', ' ', ' ', ' '};
    std::memcpy(c, name.data(), std::min(name.size(), sizeof c));
    std::uint32_t k;
    std::memcpy(&k, c, sizeof k);
    return k;
}

std::size_t slot_of(std::uint32_t key, std::size_t mask) {
    return (static_cast<std::size_t>(key) * 0x9E3779B97F4A7C15ULL >> 32) & mask;
}

ListIndex index_list(const Tables& t) {
    static_assert(NAMELEN == sizeof(std::uint32_t), "a name is one 32-bit key");
    ListIndex ix;
    std::vector<std::uint32_t> keys(t.nfixlist);
    for (int n = 0; n < t.nfixlist; ++n) keys[n] = name_key(t.fixlistname[n]);
    ix.order.resize(t.nfixlist);
    for (int n = 0; n < t.nfixlist; ++n) ix.order[n] = n;
    std::stable_sort(ix.order.begin(), ix.order.end(),
                     [&](int a, int b) { return keys[a] < keys[b]; });
    std::size_t size = 2;
    while (size < 2 * static_cast<std::size_t>(t.nfixlist)) size *= 2;
    ix.slots.assign(size, Slot{0, 0, 0});
    const std::size_t mask = size - 1;
    for (int i = 0; i < t.nfixlist;) {
        const std::uint32_t key = keys[ix.order[i]];
        int j = i + 1;
        while (j < t.nfixlist && keys[ix.order[j]] == key) ++j;
        std::size_t s = slot_of(key, mask);
        while (ix.slots[s].count != 0) s = (s + 1) & mask;
        ix.slots[s] = Slot{key, i, j - i};
        i = j;
    }
    return ix;
}

// The entries naming `name`, in list order (an empty range when none).
std::pair<const int*, const int*> find_entries(const ListIndex& ix, const std::string& name) {
    if (ix.slots.empty()) return {nullptr, nullptr};
    const std::uint32_t key = name_key(name);
    const std::size_t mask = ix.slots.size() - 1;
    for (std::size_t s = slot_of(key, mask); ix.slots[s].count != 0; s = (s + 1) & mask)
        if (ix.slots[s].key == key) {
            const int* first = ix.order.data() + ix.slots[s].first;
            return {first, first + ix.slots[s].count};
        }
    return {nullptr, nullptr};
}

void say(std::initializer_list<textio::Item> items) {
    textio::print_line(textio::free_line(items));
}

// The single plate "RF" that an a priori pole is read into.
void set_single_plate(Tables& t) {
    t.nplate = 1;
    t.plate.assign(1, "RF");
    t.omega.assign(3, 0.0);
    t.covomega.assign(9, 0.0);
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

void read_fixlist(textio::Reader& in, Tables& t, FixListReport* report) {
    std::string name, code;
    t.nfixlist = 0;
    t.fixlistname.clear();
    t.fixlistplate.clear();
    in.skip_comments();
    while (in.record(
        {textio::text(name, NAMELEN, "site name"), textio::text(code, CODELEN, "plate code")})) {
        // A list of names alone pairs each name with the next one as its
        // "plate code": a code longer than a code, on a later line than its
        // name. Refuse it here rather than fail later on plates that make
        // no sense. (A short code on the next line is an entry that
        // continues there, as free-form records may.)
        if (in.found_line(1) != in.found_line(0) && in.found(1).size() > CODELEN)
            throw textio::Error(
                textio::printable(in.file()) + ":" + std::to_string(in.found_line(1)) + ": " +
                expected_found("the plate code (" + std::to_string(CODELEN) +
                                   " characters) of site " + quoted(std::string(in.found(0))) +
                                   " of line " + std::to_string(in.found_line(0)),
                               quoted(std::string(in.found(1))) +
                                   ", which looks like the next site name: an entry is NAME PL "
                                   "on one line"));
        if (t.nfixlist >= MAXCOUNT) refuse_count(in, "entries in the fixed-site list", name);
        if (report) {
            report->line.push_back(in.found_line(0));
            if (in.found(1).size() > CODELEN)
                report->cut_codes.push_back({t.nfixlist, std::string(in.found(1))});
        }
        t.fixlistname.push_back(name);
        t.fixlistplate.push_back(code);
        ++t.nfixlist;
    }
}

std::vector<std::string> fixlist_notes(const Tables& t, const FixListReport& report,
                                       const std::string& list) {
    // At most this many names in one note; the rest are counted.
    constexpr std::size_t SHOWN_NAMES = 10;
    auto line_of = [&](int n) {
        return n < static_cast<int>(report.line.size()) ? report.line[n] : 0L;
    };
    auto entry = [&](int n) {
        return quoted(rtrim(t.fixlistname[n])) + " (line " + std::to_string(line_of(n)) + ")";
    };
    auto join = [&](const std::vector<std::string>& items) {
        std::string s;
        for (std::size_t i = 0; i < items.size() && i < SHOWN_NAMES; ++i)
            s += (i ? ", " : "") + items[i];
        if (items.size() > SHOWN_NAMES)
            s += ", and " + std::to_string(items.size() - SHOWN_NAMES) + " more";
        return s;
    };
    auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const std::string head = "note: " + textio::printable(list) + ": ";

    // The velocity-file lines of each name the list gives.
    std::unordered_map<std::string, std::vector<long>> sites;
    for (int n = 0; n < t.nfixlist; ++n) sites.emplace(t.fixlistname[n], std::vector<long>());
    for (int k = 0; k < t.nsite; ++k) {
        const auto it = sites.find(t.stnametot[k]);
        if (it != sites.end()) it->second.push_back(t.linetot[k]);
    }

    std::vector<std::string> none, several;
    std::unordered_map<std::string, bool> told;
    for (int n = 0; n < t.nfixlist; ++n) {
        const std::vector<long>& at = sites[t.fixlistname[n]];
        if (at.empty()) {
            none.push_back(entry(n));
        } else if (at.size() > 1 && !told[t.fixlistname[n]]) {
            told[t.fixlistname[n]] = true;
            std::string lines;
            for (std::size_t i = 0; i < at.size() && i < SHOWN_NAMES; ++i)
                lines += (i ? ", " : "") + std::to_string(at[i]);
            if (at.size() > SHOWN_NAMES) lines += ", ...";
            several.push_back(entry(n) + " at velocity file lines " + lines);
        }
    }
    std::vector<std::string> cut;
    for (const FixListReport::Cut& c : report.cut_codes)
        cut.push_back(quoted(c.code) + " of " + entry(c.entry) + " read as " +
                      quoted(t.fixlistplate[c.entry]));

    std::vector<std::string> notes;
    if (!none.empty())
        notes.push_back(head + count(none.size(), "entry names", "entries name") +
                        " no site of the velocity file and " + (none.size() == 1 ? "is" : "are") +
                        " ignored: " + join(none));
    if (!several.empty())
        notes.push_back(
            head + count(several.size(), "name selects", "names select") +
            " several sites of the velocity file, each of them a fixed site: " + join(several));
    if (!cut.empty())
        notes.push_back(head + count(cut.size(), "plate code is", "plate codes are") +
                        " longer than " + std::to_string(CODELEN) +
                        " characters and cut: " + join(cut));
    return notes;
}

void read_geo_pole(textio::Reader& in, const Angles& ang, Tables& t) {
    double lat = 0, lon = 0, w = 0;
    if (!in.record({textio::number(lat, "pole latitude"), textio::number(lon, "pole longitude"),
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
    if (!in.record({textio::number(w[0], "rotation x"), textio::number(w[1], "rotation y"),
                    textio::number(w[2], "rotation z")}))
        in.fail_end("the rotation vector (x, y, z)");
    if (!in.record({textio::number(c[0], "covariance xx"), textio::number(c[1], "covariance xy"),
                    textio::number(c[2], "covariance xz"), textio::number(c[3], "covariance yy"),
                    textio::number(c[4], "covariance yz"), textio::number(c[5], "covariance zz")}))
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
    ListIndex entries;
    if (select) entries = index_list(t);

    double lon, lat, ve, vn, se, sn, rho;
    std::string name;
    in.skip_comments();
    while (in.record({textio::number(lon, "longitude"), textio::number(lat, "latitude"),
                      textio::number(ve, "east velocity"), textio::number(vn, "north velocity"),
                      textio::number(se, "east sigma"), textio::number(sn, "north sigma"),
                      textio::number(rho, "east-north correlation"),
                      textio::text(name, NAMELEN, "site name")})) {
        if (t.nsite >= MAXCOUNT) refuse_count(in, "sites in the velocity file", name);
        const auto [first, last] = find_entries(entries, name);
        check_site_values(in, lat, ve, vn, se, sn, rho, first != last, name);
        const Cov2 cv{se * se, rho * se * sn, sn * sn};
        const int k = t.nsite;
        t.cgeotot.push_back(lon);
        t.cgeotot.push_back(lat);
        t.veltot.push_back(ve);
        t.veltot.push_back(vn);
        t.covveltot.push_back(cv);
        t.stnametot.push_back(name);
        t.linetot.push_back(in.line_number());
        ++t.nsite;
        for (const int* e = first; e != last; ++e) {
            const int n = *e;
            if (t.nfix >= MAXCOUNT) refuse_count(in, "fixed sites", name);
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

void build_plates(Tables& t) {
    t.nplate = 0;
    t.plate.clear();
    t.iplate.assign(t.nfix, 0);
    // Plate index by code: one lookup per fixed site whatever the number
    // of plates.
    std::unordered_map<std::string, int> index;
    for (int j = 0; j < t.nfix; ++j) {
        const auto [it, added] = index.emplace(t.fixplate[j], t.nplate);
        if (added) {
            t.plate.push_back(t.fixplate[j]);
            ++t.nplate;
        }
        t.iplate[j] = it->second;
    }
}

void read_inputs(const std::string& drvpath, const Angles& ang, Driver& drv, Tables& t) {
    FixListReport fixreport;
    DriverLines dl;
    read_driver(drvpath, drv, &dl);

    if (drv.polemode == 0) {
        auto in = open_named(dl, dl.fix, drv.fixfile, "fixed-site list");
        try {
            read_fixlist(*in, t, &fixreport);
        } catch (const std::bad_alloc&) {
            in->fail("out of memory after " + std::to_string(t.nfixlist) +
                     " entries of the fixed-site list");
        }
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
        try {
            read_velocities(*in, drv.polemode == 0, t);
        } catch (const std::bad_alloc&) {
            in->fail("out of memory after " + std::to_string(t.nsite) + " sites (" +
                     std::to_string(t.nfix) + " of them fixed)");
        }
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
        // What became of the list's entries, on standard error: the counts
        // on standard output stay as they are.
        for (const std::string& note : fixlist_notes(t, fixreport, drv.fixfile)) {
            std::fflush(stdout);
            std::fprintf(stderr, "kelvor: %s\n", note.c_str());
        }
        build_plates(t);
        say({"found ", t.nplate, " plates"});
    }
}

}  // namespace kelvor
