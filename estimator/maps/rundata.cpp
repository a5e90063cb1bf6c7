// Reads a kelvor run back: driver, velocity file, fixed-site list and the
// result files, and checks that the result files belong to these inputs.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "estimator.h"
#include "maps.h"
#include "readers.h"
#include "textio.h"

namespace kelvor_maps {

namespace {

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file of the run: names in the driver are relative to the run's folder.
std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == "." || name.empty() || name.front() == '/') return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder as it appears in messages.
std::string where(const std::string& folder) {
    return folder == "." ? "the current folder" : "folder " + quoted(folder);
}

// An input file of the run, closed when it goes out of scope. The readers
// skip its comment lines themselves.
struct InFile {
    std::FILE* fp = nullptr;
    ~InFile() {
        if (fp) std::fclose(fp);
    }
};

void open_input(const std::string& path, const std::string& what, InFile& f) {
    f.fp = std::fopen(path.c_str(), "r");
    if (!f.fp)
        throw Failure{"cannot open " + what + " " + quoted(path) + ": " + std::strerror(errno)};
}

// Fixed-column fields of the result files.
struct Columns {
    const std::string& file;
    long line;
    const std::string& text;

    [[noreturn]] void fail(const std::string& msg) const {
        throw Failure{file + ":" + std::to_string(line) + ": " + msg};
    }
    std::string field(std::size_t from, std::size_t width) const {
        if (text.size() < from + width) return std::string();
        return text.substr(from, width);
    }
    // Reads a number from columns [from, from+width); `ok` (when given)
    // receives false for a field that is not a finite number (asterisks,
    // NaN, Inf), otherwise such a field fails.
    double number(std::size_t from, std::size_t width, const char* what, bool* ok = nullptr) const {
        const std::string f = field(from, width);
        const char* s = f.c_str();
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(s, &end);
        bool good = !f.empty() && end != s;
        if (good)
            for (const char* p = end; *p; ++p)
                if (*p != ' ') good = false;
        if (good && !std::isfinite(v)) good = false;
        if (!good) {
            if (ok) {
                *ok = false;
                return 0.0;
            }
            std::string shown = f;
            while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
            fail(std::string("expected a number (") + what + ") in columns " +
                 std::to_string(from + 1) + "-" + std::to_string(from + width) + ", found " +
                 quoted(shown));
        }
        return v;
    }
};

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) throw Failure{"cannot open " + quoted(path) + ": " + std::strerror(errno)};
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t n;
    while ((n = ::getline(&buf, &cap, in)) >= 0) {
        std::string line(buf, static_cast<std::size_t>(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    std::free(buf);
    const bool bad = std::ferror(in);
    std::fclose(in);
    if (bad) throw Failure{"cannot read " + quoted(path)};
    return lines;
}

const char* const RERUN = "the result files are not from a run on these inputs; run kelvor again";

// Reads a site file ("velcalc.out" or "rescalc.out"): nplate blocks of one
// record per site, in velocity-file order, each ending in the plate's code.
std::vector<SiteVel> read_site_file(const std::string& file, const Run& run) {
    const std::vector<std::string> lines = read_lines(file);
    const std::size_t nsite = run.sites.size();
    const std::size_t want = nsite * run.plates.size();
    if (lines.size() != want)
        throw Failure{file + ": expected " + std::to_string(want) + " site records (" +
                      std::to_string(nsite) + " sites of " + quoted(run.velfile) + " for each of " +
                      std::to_string(run.plates.size()) +
                      (run.plates.size() == 1 ? " plate" : " plates") + "), found " +
                      std::to_string(lines.size()) + " lines: " + RERUN};
    // Coordinates are written with three or four decimals.
    const double tol = 0.0006;
    std::vector<SiteVel> out(want);
    for (std::size_t i = 0; i < want; ++i) {
        const Columns c{file, static_cast<long>(i + 1), lines[i]};
        const SiteVel& s = run.sites[i % nsite];
        const std::string& code = run.plates[i / nsite];
        if (lines[i].size() < 76)
            c.fail("expected a site record of 76 characters, found " +
                   std::to_string(lines[i].size()));
        SiteVel& r = out[i];
        r.lon = c.number(0, 10, "longitude");
        r.lat = c.number(10, 10, "latitude");
        r.ve = c.number(20, 9, "east velocity");
        r.vn = c.number(29, 9, "north velocity");
        bool ok = true;
        r.se = c.number(38, 9, "east sigma", &ok);
        r.sn = c.number(47, 9, "north sigma", &ok);
        r.rho = c.number(56, 8, "correlation", &ok);
        if (!ok) r.se = r.sn = r.rho = 0;  // no ellipse where they are undefined
        r.name = c.field(68, 4);
        const std::string pl = c.field(74, 2);
        if (r.name != s.name || pl != code || std::fabs(r.lon - s.lon) > tol ||
            std::fabs(r.lat - s.lat) > tol)
            c.fail("expected site " + quoted(s.name) + " with plate " + quoted(code) + ", found " +
                   quoted(r.name) + " with plate " + quoted(pl) + ": " + RERUN);
    }
    return out;
}

void read_poles(const std::string& file, Run& run) {
    const std::vector<std::string> lines = read_lines(file);
    std::vector<Pole> single, pair;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Columns c{file, static_cast<long>(i + 1), lines[i]};
        if (lines[i].size() < 72 || c.field(68, 4) != "POLE")
            c.fail("expected a POLE record of 72 characters ending in \"POLE\", found " +
                   quoted(lines[i]));
        Pole p;
        p.line = static_cast<long>(i + 1);
        p.lat = c.number(0, 10, "pole latitude");
        p.lon = c.number(10, 10, "pole longitude");
        p.rate = c.number(20, 8, "rotation rate");
        bool ok = true;
        p.smaj = c.number(28, 8, "semi-major axis", &ok);
        p.smin = c.number(36, 8, "semi-minor axis", &ok);
        p.azimuth = c.number(44, 8, "azimuth", &ok);
        p.ellipse_ok = ok;
        p.code1 = c.field(62, 2);
        p.code2 = c.field(64, 2);
        (p.code2 == "  " ? single : pair).push_back(p);
    }
    const std::size_t np = run.plates.size();
    if (single.size() != 2 * np || pair.size() != 2 * np * (np - 1))
        throw Failure{file + ": expected " + std::to_string(2 * np) + " plate and " +
                      std::to_string(2 * np * (np - 1)) + " relative POLE records for " +
                      std::to_string(np) + (np == 1 ? " plate" : " plates") + ", found " +
                      std::to_string(single.size()) + " and " + std::to_string(pair.size()) + ": " +
                      RERUN};
    for (std::size_t p = 0; p < np; ++p)
        for (int k = 0; k < 2; ++k) {
            const Pole& q = single[2 * p + k];
            if (q.code1 != run.plates[p])
                throw Failure{file + ":" + std::to_string(q.line) + ": expected plate " +
                              quoted(run.plates[p]) + ", found " + quoted(q.code1) + ": " + RERUN};
        }
    for (std::size_t p = 0; p < np; ++p) {
        run.poles.push_back(single[2 * p]);
        run.antipodes.push_back(single[2 * p + 1]);
    }
    for (std::size_t k = 0; k + 1 < pair.size(); k += 2) {
        run.relpoles.push_back(pair[k]);
        run.relantipodes.push_back(pair[k + 1]);
    }
}

}  // namespace

Run read_run(const std::string& folder) {
    Run run;
    run.folder = folder;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure{"no folder " + quoted(folder) + ": expected the folder where kelvor has run"};
    const std::string drvpath = in_folder(folder, "kelvor.drv");
    if (!file_exists(drvpath))
        throw Failure{"no kelvor.drv in " + where(folder) +
                      ": run kelvor-maps in a folder where kelvor has run, or name that folder"};

    // Result files first: without them there is nothing to draw, whatever
    // the inputs say.
    for (const char* f : {"velcalc.out", "rescalc.out", "enupole.out"})
        if (!file_exists(in_folder(folder, f)))
            throw Failure{std::string("no ") + f + " in " + where(folder) +
                          ": kelvor has not run here (run kelvor in this folder first)"};

    kelvor::Driver drv;
    kelvor::Tables t;
    try {
        kelvor::read_driver(drvpath, drv, nullptr);
        run.polemode = drv.polemode;
        run.velfile = drv.velfile;
        run.polefile = drv.polefile;
        run.fixfile = drv.fixfile;
        if (drv.polemode == 0) {
            InFile f;
            const std::string path = in_folder(folder, drv.fixfile);
            open_input(path, "fixed-site list", f);
            textio::Reader in(f.fp, path);
            kelvor::read_fixlist(in, t);
        }
        {
            InFile f;
            const std::string path = in_folder(folder, drv.velfile);
            open_input(path, "velocity file", f);
            textio::Reader in(f.fp, path);
            kelvor::read_velocities(in, drv.polemode == 0, t);
        }
        if (drv.polemode == 0) {
            if (t.nfix == 0)
                throw Failure{"no entry of the fixed-site list " + quoted(drv.fixfile) +
                              " names a site of the velocity file " + quoted(drv.velfile) + ": " +
                              RERUN};
            kelvor::build_plates(t);
        }
    } catch (const textio::Error& e) {
        throw Failure{e.what()};
    }

    for (int k = 0; k < t.nsite; ++k) {
        SiteVel s;
        s.lon = t.cgeotot[2 * k];
        s.lat = t.cgeotot[2 * k + 1];
        s.ve = t.veltot[2 * k];
        s.vn = t.veltot[2 * k + 1];
        const kelvor::Cov2& c = t.covveltot[k];
        s.se = std::sqrt(c.ee);
        s.sn = std::sqrt(c.nn);
        s.rho = (s.se > 0 && s.sn > 0) ? c.en / (s.se * s.sn) : 0.0;
        s.name = t.stnametot[k];
        run.sites.push_back(s);
    }
    if (drv.polemode == 0) {
        run.plates = t.plate;
        for (int j = 0; j < t.nfix; ++j) run.fixed.push_back({t.itot[j], t.iplate[j]});
    } else {
        run.plates.assign(1, "RF");
        for (int k = 0; k < t.nsite; ++k) run.fixed.push_back({k, 0});
    }

    const std::vector<SiteVel> vcalc = read_site_file(in_folder(folder, "velcalc.out"), run);
    const std::vector<SiteVel> rcalc = read_site_file(in_folder(folder, "rescalc.out"), run);
    const std::size_t nsite = run.sites.size();
    for (const Run::Fixed& f : run.fixed) {
        const std::size_t rec =
            static_cast<std::size_t>(f.plate) * nsite + static_cast<std::size_t>(f.site);
        run.predicted.push_back(vcalc[rec]);
        run.residual.push_back(rcalc[rec]);
    }
    read_poles(in_folder(folder, "enupole.out"), run);
    return run;
}

}  // namespace kelvor_maps
