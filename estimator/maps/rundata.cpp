// Reads a kelvor run back: driver, velocity file, fixed-site list and the
// result files, and checks that the result files belong to these inputs:
// no input is newer than the result files, the records name the sites and
// plates of the inputs, and the observed velocities and sigmas are those
// the results were computed from. The result files' columns are those of
// their writer (result_files.h).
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
#include "output.h"
#include "readers.h"
#include "result_files.h"
#include "textio.h"

namespace kelvor_maps {

namespace {

// True only for an existing regular file: a folder of that name, or a failing stat, gives false.
bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file of the run: names in the driver are relative to the run's folder.
std::string in_folder(const std::string& folder, const std::string& name) {
    // A name is returned unchanged when there is no folder to add, the folder is ".", or the name
    // is empty or absolute. Otherwise, for "run" or "run/" with "a.vel", the result is
    // "run/a.vel", so no slash is doubled.
    if (folder.empty() || folder == "." || name.empty() || name.front() == '/') return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder as it appears in messages.
std::string where(const std::string& folder) {
    // "." reads as "the current folder"; any other folder is named and quoted.
    return folder == "." ? "the current folder" : "folder " + quoted(folder);
}

// An input file of the run, closed when it goes out of scope. The readers
// skip its comment lines themselves.
struct InFile {
    // Owned by the object: the destructor closes it, so a reader that throws after the file is
    // opened still leaves it closed.
    std::FILE* fp = nullptr;
    ~InFile() {
        if (fp) std::fclose(fp);
    }
};

void open_input(const std::string& path, const std::string& what, InFile& f) {
    // On failure the message carries strerror(errno) from this fopen, so nothing may run between
    // the two that could change errno.
    f.fp = std::fopen(path.c_str(), "r");
    if (!f.fp)
        throw Failure{"cannot open " + what + " " + quoted(path) + ": " + std::strerror(errno)};
}

using kelvor::Field;

// Fixed-column fields of a line of a result file.
struct Columns {
    // The file name and the line text are held by reference, so a Columns must not outlive the
    // strings it was built from.
    const std::string& file;
    long line;
    const std::string& text;

    [[noreturn]] void fail(const std::string& msg) const {
        throw Failure{file + ":" + std::to_string(line) + ": " + msg};
    }
    std::string field(const Field& f) const { return kelvor::field_text(text, f); }
    // Reads the number of field `f`; `ok` (when given) receives false for a
    // field that is not a finite number (asterisks, NaN, Inf), otherwise
    // such a field fails.
    double number(const Field& f, const char* what, bool* ok = nullptr) const {
        // A field is good only if strtod reads something and only blanks follow it. "  12.5 "
        // gives 12.5, while "1.2x", "*****" or an all-blank field are refused.
        const std::string t = field(f);
        const char* s = t.c_str();
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(s, &end);
        bool good = !t.empty() && end != s;
        if (good)
            for (const char* p = end; *p; ++p)
                if (*p != ' ') good = false;
        if (good && !std::isfinite(v)) good = false;
        if (!good) {
            // `ok` is only ever set to false, never back to true. Callers start it at true and
            // pass it to several fields, so it ends false if any one of them failed.
            if (ok) {
                *ok = false;
                return 0.0;
            }
            // Leading blanks are dropped so the message shows the field's text, not its column
            // padding.
            std::string shown = t;
            while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
            fail(textio::expected_found(std::string("a number (") + what + ") in columns " +
                                            std::to_string(f.first + 1) + "-" +
                                            std::to_string(f.end()),
                                        quoted(shown)));
        }
        return v;
    }
};

// The lines of a result file; `complete` receives false when its last line
// has no line end (the file was cut inside a record).
std::vector<std::string> read_lines(const std::string& path, bool& complete) {
    std::vector<std::string> lines;
    // Lines are read whole with getline, so a record of any length arrives in one piece.
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) throw Failure{"cannot open " + quoted(path) + ": " + std::strerror(errno)};
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t n;
    complete = true;
    while ((n = ::getline(&buf, &cap, in)) >= 0) {
        std::string line(buf, static_cast<std::size_t>(n));
        // Reset for every line, so in the end only the last line decides. An empty file keeps the
        // initial true.
        complete = !line.empty() && line.back() == '\n';
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    std::free(buf);
    // getline returns -1 both at the end of the file and on a read error; ferror tells the two
    // apart.
    const bool bad = std::ferror(in);
    std::fclose(in);
    if (bad) throw Failure{"cannot read " + quoted(path)};
    return lines;
}

// Refuses a record shorter than its layout, or the last record of a file
// that ends inside it.
void check_record_length(const Columns& c, std::size_t length, bool last_and_cut,
                         const char* record) {
    const std::string want =
        std::string("a ") + record + " record of " + std::to_string(length) + " characters";
    // A cut last record is reported as cut before its length is checked, so the message says why
    // it is short. Records longer than the layout pass.
    if (last_and_cut)
        c.fail(textio::expected_found(want, "the end of the file after " +
                                                std::to_string(c.text.size()) +
                                                " characters (the file is cut short)"));
    if (c.text.size() < length)
        c.fail(textio::expected_found(want, std::to_string(c.text.size()) + " characters"));
}

// The common tail of every message that finds the result files at odds with the inputs.
const char* const RERUN = "the result files are not from a run on these inputs; run kelvor again";

// Reads a site file ("velcalc.out" or "rescalc.out"): nplate blocks of one
// record per site, in velocity-file order, each ending in the plate's code.
std::vector<SiteVel> read_site_file(const std::string& file, const Run& run,
                                    const kelvor::SiteRecord& rec,
                                    std::vector<std::string>* kept = nullptr) {
    bool complete = true;
    const std::vector<std::string> lines = read_lines(file, complete);
    // `kept` receives every line read, including any beyond the expected count, before any record
    // is checked.
    if (kept) *kept = lines;
    const std::size_t nsite = run.sites.size();
    // The file holds one block per plate, each in velocity-file order. Record i is site i % nsite
    // for plate i / nsite. With 3 sites and 2 plates, 6 records are expected, and record i = 4 is
    // site 1 of plate 1.
    const std::size_t want = nsite * run.plates.size();
    const std::string count = std::to_string(want) + " site records: " + std::to_string(nsite) +
                              " sites of " + quoted(run.velfile) + " for each of " +
                              std::to_string(run.plates.size()) +
                              (run.plates.size() == 1 ? " plate" : " plates");
    // Coordinates are written with three or four decimals.
    const double tol = 0.0006;
    std::vector<SiteVel> out(want);
    // Only the records present are checked, so a mismatching record is reported before a wrong
    // line count. With no sites, `want` is zero and the body never runs.
    for (std::size_t i = 0; i < std::min(want, lines.size()); ++i) {
        const Columns c{file, static_cast<long>(i + 1), lines[i]};
        const SiteVel& s = run.sites[i % nsite];
        const std::string& code = run.plates[i / nsite];
        check_record_length(c, static_cast<std::size_t>(rec.length),
                            !complete && i + 1 == lines.size(), "site");
        SiteVel& r = out[i];
        r.lon = c.number(rec.lon, "longitude");
        r.lat = c.number(rec.lat, "latitude");
        r.ve = c.number(rec.ve, "east velocity");
        r.vn = c.number(rec.vn, "north velocity");
        // The three fields share one `ok`, so a single unreadable field zeroes all three.
        bool ok = true;
        r.se = c.number(rec.se, "east sigma", &ok);
        r.sn = c.number(rec.sn, "north sigma", &ok);
        r.rho = c.number(rec.rho, "correlation", &ok);
        if (!ok) r.se = r.sn = r.rho = 0;  // no ellipse where they are undefined
        r.name = c.field(rec.name);
        const std::string pl = c.field(rec.code);
        // Name, plate code and position must all match the input site for that record index. A
        // reordered or edited velocity file fails here.
        if (r.name != s.name || pl != code || std::fabs(r.lon - s.lon) > tol ||
            std::fabs(r.lat - s.lat) > tol)
            c.fail("expected site " + quoted(s.name) + " with plate " + quoted(code) + ", found " +
                   quoted(r.name) + " with plate " + quoted(pl) + ": " + RERUN);
    }
    // Missing records are named by the site and plate the next line should have held.
    if (lines.size() < want) {
        const std::size_t i = lines.size();
        throw Failure{file + ":" + std::to_string(i + 1) + ": " +
                      textio::expected_found(
                          "the record of site " + quoted(run.sites[i % nsite].name) +
                              " with plate " + quoted(run.plates[i / nsite]) + " (" + count + ")",
                          "the end of the file") +
                      ": the file is cut short, or the inputs have changed; run kelvor again"};
    }
    // Extra lines are reported at the first line past the expected count.
    if (lines.size() > want)
        throw Failure{file + ":" + std::to_string(want + 1) + ": " +
                      textio::expected_found("the end of the file after " + count, "more lines") +
                      ": " + RERUN};
    return out;
}

void read_poles(const std::string& file, Run& run) {
    const kelvor::PoleRecord& rec = kelvor::ENUPOLE;
    bool complete = true;
    const std::vector<std::string> lines = read_lines(file, complete);
    std::vector<Pole> single, pair;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Columns c{file, static_cast<long>(i + 1), lines[i]};
        check_record_length(c, static_cast<std::size_t>(rec.length),
                            !complete && i + 1 == lines.size(), "POLE");
        // The tag is read as a field of its own length at its fixed column. A line without it is
        // shown whole.
        if (c.field(Field{rec.tag.first, static_cast<int>(std::strlen(rec.tag.text)), 0}) !=
            rec.tag.text)
            c.fail(textio::expected_found(
                "a POLE record of " + std::to_string(rec.length) + " characters ending in \"POLE\"",
                quoted(lines[i])));
        Pole p;
        p.line = static_cast<long>(i + 1);
        p.lat = c.number(rec.lat, "pole latitude");
        p.lon = c.number(rec.lon, "pole longitude");
        p.rate = c.number(rec.rate, "rotation rate");
        bool ok = true;
        p.smaj = c.number(rec.smaj, "semi-major axis", &ok);
        p.smin = c.number(rec.smin, "semi-minor axis", &ok);
        p.azimuth = c.number(rec.azimuth, "azimuth", &ok);
        p.ellipse_ok = ok;
        p.code1 = c.field(rec.code1);
        p.code2 = c.field(rec.code2);
        (p.code2 == "  " ? single : pair).push_back(p);
    }
    const std::size_t np = run.plates.size();
    // Each plate has a pole and its antipode, and each ordered pair of different plates has a
    // relative pole and its antipode. With 3 plates that is 6 + 12 = 18 lines; with 1 plate it is
    // 2.
    const std::size_t want = 2 * np + 2 * np * (np - 1);
    const std::string count = std::to_string(2 * np) + " plate and " +
                              std::to_string(2 * np * (np - 1)) + " relative POLE records for " +
                              std::to_string(np) + (np == 1 ? " plate" : " plates");
    // Every line has already been checked as a POLE record, so a malformed line is reported before
    // the count.
    if (lines.size() < want)
        throw Failure{file + ":" + std::to_string(lines.size() + 1) + ": " +
                      textio::expected_found(count + " (" + std::to_string(want) + " lines)",
                                             "the end of the file") +
                      ": the file is cut short, or the inputs have changed; run kelvor again"};
    // More lines than expected are caught here, because the two counts can no longer both match.
    if (single.size() != 2 * np || pair.size() != 2 * np * (np - 1))
        throw Failure{file + ": expected " + count + ", found " + std::to_string(single.size()) +
                      " and " + std::to_string(pair.size()) + ": " + RERUN};
    // Plate records come in driver plate order: entry 2p is the pole of plate p and entry 2p + 1
    // its antipode. Both must name that plate.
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
    // Relative records alternate pole and antipode. Their plate codes are not compared with the
    // plate list.
    for (std::size_t k = 0; k + 1 < pair.size(); k += 2) {
        run.relpoles.push_back(pair[k]);
        run.relantipodes.push_back(pair[k + 1]);
    }
}

// Modification time of a file, in nanoseconds; false when it has none.
bool mtime(const std::string& path, long long& ns) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Seconds and nanoseconds are combined into one count, so files written within the same second
    // still compare.
    ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// Refuses a run whose inputs changed after kelvor wrote its results: an
// input newer than the oldest result file read.
void check_times(const std::string& folder, const std::vector<std::string>& results,
                 const std::vector<std::pair<std::string, std::string>>& inputs) {
    long long oldest = 0;
    std::string oldest_name;
    for (const std::string& r : results) {
        long long t = 0;
        // Result files that cannot be stat'ed are left out of the oldest; if none can be, nothing
        // is checked.
        if (mtime(in_folder(folder, r), t) && (oldest_name.empty() || t < oldest)) {
            oldest = t;
            oldest_name = r;
        }
    }
    if (oldest_name.empty()) return;
    for (const auto& in : inputs) {
        long long t = 0;
        // Only a strictly newer input is refused, and an input that cannot be stat'ed is skipped.
        // For result files at 100 s and 200 s, an input at 150 s is newer than the oldest and
        // fails.
        if (mtime(in_folder(folder, in.second), t) && t > oldest)
            throw Failure{"the " + in.first + " " + quoted(in.second) +
                          " has changed since the run (it is newer than " + oldest_name +
                          "), so the result files may not belong to it: run kelvor again"};
    }
}

// A text's words, one blank between them.
std::string words(const std::string& text) {
    std::string out;
    bool blank = true;
    // Leading and trailing blanks vanish, and each run of blanks becomes one blank. "  0.12   -0.3
    // " gives "0.12 -0.3". Only the space character counts as a blank.
    for (char c : text) {
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The observed velocities and sigmas of the velocity file against those
// the result files were computed from: the predicted plus the residual
// velocity (each rounded to 0.01 mm/yr) is the observed one, and the
// residual sigmas are the observed ones unless the driver adds the
// predicted covariance to them.
void check_values(const Run& run, const std::vector<SiteVel>& vcalc,
                  const std::vector<SiteVel>& rcalc, const std::vector<std::string>& rlines,
                  const kelvor::Tables& t, int covopt, const std::string& rfile,
                  const kelvor::SiteRecord& rec) {
    // Each of the two written values is off by at most 0.005 after rounding to 0.01, so their sum
    // can be off by 0.01. The 1e-6 absorbs floating-point error. For an observed 3.456, predicted
    // 1.23 plus residual 2.23 is 3.46, which passes.
    const double tol = 0.01 + 1e-6;
    const std::size_t nsite = run.sites.size();
    // vcalc and rcalc both hold one record per site per plate, so index i maps to site i % nsite
    // in both.
    for (std::size_t i = 0; i < vcalc.size(); ++i) {
        const SiteVel& s = run.sites[i % nsite];
        const std::string where_ = rfile + ":" + std::to_string(i + 1) + ": ";
        const char* what[2] = {"east", "north"};
        const double obs[2] = {s.ve, s.vn};
        const double sum[2] = {vcalc[i].ve + rcalc[i].ve, vcalc[i].vn + rcalc[i].vn};
        for (int k = 0; k < 2; ++k)
            if (std::fabs(obs[k] - sum[k]) > tol)
                throw Failure{where_ +
                              textio::expected_found(
                                  std::string("the ") + what[k] + " velocity of site " +
                                      quoted(s.name) + " in " + quoted(run.velfile) + ", " +
                                      textio::free_number(obs[k]) +
                                      " mm/yr, as predicted plus residual",
                                  textio::free_number(std::round(sum[k] * 100) / 100) + " mm/yr") +
                              ": the velocity file has changed since the run; run kelvor again"};
        // With covopt 1 the written sigmas include the predicted covariance, so they cannot be
        // compared with the observed ones.
        if (covopt == 1 || i >= rlines.size()) continue;
        // The residual sigmas as the writer forms them from the observed
        // covariance.
        const kelvor::Sigmas sg = kelvor::sigmas_of(t.covveltot[i % nsite]);
        std::string want;
        textio::put_f(want, sg.se, rec.se.width, rec.se.decimals);
        textio::put_f(want, sg.sn, rec.sn.width, rec.sn.decimals);
        textio::put_f(want, sg.rho, rec.rho.width, rec.rho.decimals);
        // The text from the first sigma column to the end of the correlation is compared word by
        // word with the same three values formatted the writer's way. Spacing between columns
        // therefore does not matter, but any changed digit does.
        const std::string found = words(
            kelvor::field_text(rlines[i], Field{rec.se.first, rec.rho.end() - rec.se.first, 0}));
        if (found != words(want))
            throw Failure{where_ +
                          textio::expected_found("the sigmas and correlation of site " +
                                                     quoted(s.name) + " in " + quoted(run.velfile) +
                                                     ", " + quoted(words(want)),
                                                 quoted(found)) +
                          ": the velocity file has changed since the run; run kelvor again"};
    }
}

}  // namespace

Run read_run(const std::string& folder) {
    Run run;
    run.folder = folder;
    struct stat st;
    // A path that exists but is not a folder is refused like a missing one.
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
        // Reader errors are thrown as textio::Error and rethrown below as Failure, so callers
        // handle one error type.
        kelvor::read_driver(drvpath, drv, nullptr);
        run.polemode = drv.polemode;
        run.velfile = drv.velfile;
        run.polefile = drv.polefile;
        run.fixfile = drv.fixfile;
        // When polemode is 0, the fixed-site list is read into `t` before the velocities, and the
        // velocity reader is told that this mode is in use.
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
            // A fixed-site list that matches no site of the velocity file leaves no plate to
            // build.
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
        // Coordinates and velocities are stored interleaved per site: longitude then latitude,
        // east then north.
        s.lon = t.cgeotot[2 * k];
        s.lat = t.cgeotot[2 * k + 1];
        s.ve = t.veltot[2 * k];
        s.vn = t.veltot[2 * k + 1];
        const kelvor::Cov2& c = t.covveltot[k];
        s.se = std::sqrt(c.ee);
        s.sn = std::sqrt(c.nn);
        // The correlation is the covariance over the product of the sigmas, and zero when either
        // sigma is zero. For ee = 4, nn = 9 and en = 3, the sigmas are 2 and 3 and the correlation
        // is 0.5.
        s.rho = (s.se > 0 && s.sn > 0) ? c.en / (s.se * s.sn) : 0.0;
        s.name = t.stnametot[k];
        run.sites.push_back(s);
    }
    if (drv.polemode == 0) {
        run.plates = t.plate;
        // Each fixed entry pairs a site index with its plate index, in fixed-list order.
        for (int j = 0; j < t.nfix; ++j) run.fixed.push_back({t.itot[j], t.iplate[j]});
    } else {
        // When polemode is not 0 there is one plate, "RF", and every site is fixed to it, so the
        // result files hold one block.
        run.plates.assign(1, "RF");
        for (int k = 0; k < t.nsite; ++k) run.fixed.push_back({k, 0});
    }

    // Inputs changed after the run: refused before the results are read.
    std::vector<std::pair<std::string, std::string>> inputs = {{"driver", "kelvor.drv"},
                                                               {"velocity file", drv.velfile}};
    if (drv.polemode == 0)
        inputs.push_back({"fixed-site list", drv.fixfile});
    else
        inputs.push_back({"pole file", drv.polefile});
    // The modification times are compared before any result file is parsed, so a newer input is
    // reported as a changed input rather than as a confusing record mismatch.
    check_times(folder, {"velcalc.out", "rescalc.out", "enupole.out"}, inputs);

    const std::string vfile = in_folder(folder, "velcalc.out");
    const std::string rfile = in_folder(folder, "rescalc.out");
    std::vector<std::string> rlines;
    // Both site files are fully checked against the sites and plates before their values are
    // compared. Only the residual file's lines are kept, because only its sigma columns are
    // compared.
    const std::vector<SiteVel> vcalc = read_site_file(vfile, run, kelvor::VELCALC);
    const std::vector<SiteVel> rcalc = read_site_file(rfile, run, kelvor::RESCALC, &rlines);
    check_values(run, vcalc, rcalc, rlines, t, drv.covopt, rfile, kelvor::RESCALC);
    const std::size_t nsite = run.sites.size();
    for (const Run::Fixed& f : run.fixed) {
        // The record of a fixed site is found from its plate block and its place in the velocity
        // file. With 10 sites, plate 2 and site 4 give record 24.
        const std::size_t rec =
            static_cast<std::size_t>(f.plate) * nsite + static_cast<std::size_t>(f.site);
        run.predicted.push_back(vcalc[rec]);
        run.residual.push_back(rcalc[rec]);
    }
    // The pole file is read last and fills the pole and relative-pole lists of the returned run.
    read_poles(in_folder(folder, "enupole.out"), run);
    return run;
}

}  // namespace kelvor_maps
