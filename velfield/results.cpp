// The result files of velfield: see results.h.
#include "results.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "series.h"
#include "textio.h"

namespace velfield {

namespace {

// Output longer than the 63 characters the buffer holds is cut short.
std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A number for the CSV file: fixed decimals, empty when not finite.
std::string cnum(double v, const char* format) {
    // A non-finite value, such as a rho without both horizontals, leaves the cell empty rather
    // than writing nan or inf.
    return std::isfinite(v) ? fmt(format, v) : "";
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string cfield(const std::string& s) {
    // Quotes inside are doubled within the surrounding quotes: a,"b becomes "a,""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// JSON pieces.
std::string jvalue(const noisefit::Value& v) {
    return "{\"value\":" + textio::json_number(v.value) +
           ",\"sigma\":" + textio::json_number(v.sigma) + "}";
}

// Builds one JSON object from "key":value members.
class Object {
  public:
    // text_ starts as "{", so a length above one means a member is already there and a comma goes
    // before the next; returning *this lets calls chain.
    Object& add(const std::string& key, const std::string& json) {
        text_ += (text_.size() > 1 ? "," : "") + textio::json_string(key) + ":" + json;
        return *this;
    }
    // The closing brace is added to a copy, so the object stays open for more members.
    std::string str() const { return text_ + "}"; }

  private:
    std::string text_ = "{";
};

// each turns one item into JSON text; items are joined by commas, and an empty vector gives "[]".
template <typename T, typename F>
std::string jarray(const std::vector<T>& items, F each) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + each(items[i]);
    return out + "]";
}

// Random walk is looked at only when there is a power law, and with both the words say flicker
// whatever kappa_estimated holds.
const char* noise_words(const noisefit::NoiseParameters& n) {
    if (!n.has_powerlaw) return "white";
    if (n.has_randomwalk) return "white + flicker + random walk";
    return n.kappa_estimated ? "white + power law" : "white + power law (index fixed)";
}

// Members come in a fixed order; offset, dropped offset, transient and outlier epochs carry a date
// beside their MJD, and absent noise terms are written as null.
std::string component_json(const noisefit::Result& r) {
    Object o;
    o.add("n", std::to_string(r.n));
    o.add("reference_epoch_mjd", textio::json_number(r.reference_epoch_mjd));
    o.add("intercept_mm", jvalue(r.intercept_mm));
    o.add("trend_mm_per_yr", jvalue(r.trend_mm_per_yr));
    o.add("trend_sigma_white_only", textio::json_number(r.trend_sigma_white_only));
    o.add("linear_estimate", textio::json_string(r.gls ? "gls" : "ols"));
    o.add("trend_ols_mm_per_yr", jvalue(r.trend_ols_mm_per_yr));
    o.add("periods", jarray(r.periods, [](const noisefit::PeriodicTerm& p) {
              return Object()
                  .add("period_days", textio::json_number(p.period_days))
                  .add("amplitude_mm", jvalue(p.amplitude_mm))
                  .add("phase_deg", jvalue(p.phase_deg))
                  .add("cos_mm", jvalue(p.cos_mm))
                  .add("sin_mm", jvalue(p.sin_mm))
                  .str();
          }));
    o.add("offsets", jarray(r.offsets, [](const noisefit::OffsetTerm& t) {
              return Object()
                  .add("epoch_mjd", textio::json_number(t.epoch_mjd))
                  .add("date", textio::json_string(noisefit::date_from_mjd(t.epoch_mjd)))
                  .add("size_mm", jvalue(t.size_mm))
                  .str();
          }));
    o.add("dropped_offsets", jarray(r.dropped_offsets_mjd, [](double e) {
              return Object()
                  .add("epoch_mjd", textio::json_number(e))
                  .add("date", textio::json_string(noisefit::date_from_mjd(e)))
                  .str();
          }));
    o.add("dropped_periods_days",
          jarray(r.dropped_periods_days, [](double d) { return textio::json_number(d); }));
    // Returns the Object still open, so a fitted transient can add its amplitude before closing
    // it, while a dropped one is closed as it is.
    auto transient = [](const noisefit::TransientModel& t) {
        return Object()
            .add("epoch_mjd", textio::json_number(t.epoch_mjd))
            .add("date", textio::json_string(noisefit::date_from_mjd(t.epoch_mjd)))
            .add("kind",
                 textio::json_string(t.kind == noisefit::TransientKind::log ? "log" : "exp"))
            .add("tau_days", textio::json_number(t.tau_days));
    };
    o.add("transients", jarray(r.transients, [&](const noisefit::TransientTerm& t) {
              return transient(t.model).add("amplitude_mm", jvalue(t.amplitude_mm)).str();
          }));
    o.add("dropped_transients",
          jarray(r.dropped_transients,
                 [&](const noisefit::TransientModel& t) { return transient(t).str(); }));
    o.add("outliers", jarray(r.outlier_mjd, [](double e) {
              return Object()
                  .add("epoch_mjd", textio::json_number(e))
                  .add("date", textio::json_string(noisefit::date_from_mjd(e)))
                  .str();
          }));
    const noisefit::NoiseParameters& n = r.noise;
    Object noise;
    noise.add("model", textio::json_string(noise_words(n)));
    noise.add("white_mm", jvalue(n.white_mm));
    noise.add("powerlaw", n.has_powerlaw ? jvalue(n.powerlaw) : "null");
    noise.add("kappa", n.has_powerlaw ? jvalue(n.kappa) : "null");
    noise.add("kappa_estimated", n.kappa_estimated ? "true" : "false");
    noise.add("randomwalk", n.has_randomwalk ? jvalue(n.randomwalk) : "null");
    o.add("noise", noise.str());
    o.add("loglik", textio::json_number(r.loglik));
    o.add("n_parameters", std::to_string(r.n_parameters));
    o.add("aic", textio::json_number(r.aic));
    o.add("bic", textio::json_number(r.bic));
    o.add("warnings",
          jarray(r.warnings, [](const std::string& w) { return textio::json_string(w); }));
    return o.str();
}

// A component's fit, or null when the station lacks the component.
std::string component_or_null(const StationSeries& s, int component, const noisefit::Result& r) {
    return has_component(s, component) ? component_json(r) : "null";
}

// A site name as kelvor reads it: bare, or quoted when it holds a blank, a
// comma or a quote, or starts with '#'.
std::string vel_name(const std::string& name) {
    // The quotes are single, with a quote inside doubled: O'X becomes 'O''X', and an empty name
    // becomes ''.
    if (!name.empty() && name.find_first_of(" ,'\"") == std::string::npos && name[0] != '#')
        return name;
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// A value that rounds to zero at `decimals` as zero, so that no "-0.000"
// is written.
double unsigned_zero(double v, int decimals) {
    // The bound is half a unit of the last decimal: at 3 decimals, -0.0004 is under 0.0005 and
    // becomes 0.0, printed as 0.000.
    return std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
}

// errno is read here, so callers throw right after the failing call or set errno first.
[[noreturn]] void fail_errno(const std::string& what, const std::string& path) {
    throw textio::Error(what + " " + textio::quoted(path) + ": " + std::strerror(errno));
}

// Trailing slashes are dropped first: "a/b/" gives "a", "b" gives ".", "/b" gives "/" and "/"
// gives itself.
std::string parent_of(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    const std::size_t slash = d.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return d.substr(0, slash);
}

// Makes `dir` and its missing parents.
void make_folders(const std::string& dir) {
    struct stat st;
    // An existing path ends the recursion: it is fine when it is a folder and an error otherwise.
    if (stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            fail_errno("cannot make the results folder", dir);
        }
        return;
    }
    const std::string parent = parent_of(dir);
    // The check stops the recursion at "." or "/", each of which is its own parent.
    if (parent != dir) make_folders(parent);
    // EEXIST is tolerated because the folder may have been made between stat and mkdir; the new
    // folder's mode is 0777 less the umask.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        fail_errno("cannot make the results folder", dir);
}

// The temporary folder and the files in it, removed unless released.
struct TempFolder {
    // Empty until mkdtemp succeeds, so a throw before then removes nothing.
    std::string path;
    // Names relative to path, added after each file is written, so the destructor unlinks only
    // those.
    std::vector<std::string> files;
    bool keep = false;
    // Return values are ignored; rmdir leaves a folder that still holds anything.
    ~TempFolder() {
        if (keep || path.empty()) return;
        for (const std::string& f : files) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
};

}  // namespace

std::string velocities_text(const std::vector<Fitted>& all, const RunInfo& info) {
    // Only stations with both horizontal components get a record; the rest are counted in a '#'
    // line.
    std::vector<Fitted> stations;
    for (const Fitted& s : all)
        if (has_horizontals(*s.series)) stations.push_back(s);
    std::string out;
    out += "# velfield " + info.version + ": horizontal velocities of " +
           std::to_string(stations.size()) + " stations from their daily position series";
    // The skipped count is mentioned only when it is nonzero.
    out += info.skipped ? " (" + std::to_string(info.skipped) + " of " +
                              std::to_string(info.inputs) + " series skipped: see skipped.txt)\n"
                        : "\n";
    if (stations.size() < all.size())
        out += "# " + std::to_string(all.size() - stations.size()) +
               (all.size() - stations.size() == 1 ? " station" : " stations") +
               " without both east and north left out: see stations.csv\n";
    out +=
        "# per component: intercept, trend, annual and semi-annual terms, offsets, "
        "transients; " +
        info.settings + "\n";
    out +=
        "# sigmas under the fitted noise model; rho: correlation of the east and north "
        "residuals at their common epochs\n";
    out += "# lon lat (degrees)  ve vn se sn (mm/yr)  rho  site\n";
    // Fortran-style edit descriptors: lon in 11 columns with 5 decimals, lat in 10 with 5, the two
    // velocities in 11 with 3, the two sigmas in 9 with 3, rho in 8 with 3, then one blank and the
    // site.
    const textio::Layout layout("(F11.5,F10.5,2F11.3,2F9.3,F8.3,1X,A)");
    for (const Fitted& s : stations) {
        const noisefit::Station& st = s.series->station;
        const StationFit& f = *s.fit;
        // Positions, velocities and rho pass through unsigned_zero at the decimals they are
        // printed with, so none shows as a negative zero; the sigmas go as they are.
        layout.format(
            out, {unsigned_zero(st.lon_deg, 5), unsigned_zero(st.lat_deg, 5),
                  unsigned_zero(f.east.trend_mm_per_yr.value, 3),
                  unsigned_zero(f.north.trend_mm_per_yr.value, 3), f.east.trend_mm_per_yr.sigma,
                  f.north.trend_mm_per_yr.sigma, unsigned_zero(f.rho, 3), vel_name(st.name)});
        out += '\n';
    }
    return out;
}

std::string stations_csv(const std::vector<Fitted>& stations) {
    std::string out =
        "site,lon,lat,height,first,last,n,ve,se,vn,sn,vu,su,rho,outliers,offsets,kappa_e,"
        "kappa_n,kappa_u,white_e,white_n,white_u,powerlaw_e,powerlaw_n,powerlaw_u,rms_e,rms_n,"
        "rms_u,";
    // The first station alone decides whether the rms_raw columns exist: a later station without a
    // raw fit gets three empty cells, which keeps the columns aligned.
    const bool raw = !stations.empty() && stations.front().raw_fit != nullptr;
    if (raw) out += "rms_raw_e,rms_raw_n,rms_raw_u,";
    out += "warnings,file\n";
    for (const Fitted& s : stations) {
        const StationSeries& ss = *s.series;
        const noisefit::Station& st = ss.station;
        const StationFit& f = *s.fit;
        const noisefit::Result* c[] = {&f.east, &f.north, &f.up};
        bool has[3];
        for (int k = 0; k < 3; ++k) has[k] = has_component(ss, k);
        // A number of component k, or an empty cell when the station lacks it.
        auto of = [&](int k, double v, const char* format) {
            return has[k] ? cnum(v, format) : std::string();
        };
        std::string row = cfield(st.name);
        row += "," + cnum(st.lon_deg, "%.6f") + "," + cnum(st.lat_deg, "%.6f") + "," +
               cnum(st.height_m, "%.3f");
        row += "," + noisefit::date_from_mjd(ss.first_mjd) + "," +
               noisefit::date_from_mjd(ss.last_mjd);
        row += "," + std::to_string(f.epochs_used);
        for (int k = 0; k < 3; ++k)
            row += "," + of(k, c[k]->trend_mm_per_yr.value, "%.4f") + "," +
                   of(k, c[k]->trend_mm_per_yr.sigma, "%.4f");
        row += "," + cnum(f.rho, "%.4f");
        row += "," + std::to_string(f.outliers);
        // The offset count comes from the first component, in the order east, north, up, that
        // has[] marks present; when neither of the first two is present, the third is used without
        // a check.
        int first = 0;  // the offsets are fitted alike in every component the station has
        while (first < 2 && !has[first]) ++first;
        row += "," + std::to_string(c[first]->offsets.size());
        // kappa and the power-law amplitude are written only for a component with a power law;
        // otherwise the cell is empty.
        for (int k = 0; k < 3; ++k)
            row += "," + (c[k]->noise.has_powerlaw ? of(k, c[k]->noise.kappa.value, "%.3f") : "");
        for (int k = 0; k < 3; ++k) row += "," + of(k, c[k]->noise.white_mm.value, "%.4f");
        for (int k = 0; k < 3; ++k)
            row +=
                "," + (c[k]->noise.has_powerlaw ? of(k, c[k]->noise.powerlaw.value, "%.4f") : "");
        row +=
            "," + cnum(f.rms_e, "%.3f") + "," + cnum(f.rms_n, "%.3f") + "," + cnum(f.rms_u, "%.3f");
        if (raw && s.raw_fit != nullptr)
            row += "," + cnum(s.raw_fit->rms_e, "%.3f") + "," + cnum(s.raw_fit->rms_n, "%.3f") +
                   "," + cnum(s.raw_fit->rms_u, "%.3f");
        else if (raw)
            row += ",,,";
        // The warning count sums all three components, present or not.
        row += "," + std::to_string(f.east.warnings.size() + f.north.warnings.size() +
                                    f.up.warnings.size());
        row += "," + cfield(ss.file);
        out += row + "\n";
    }
    return out;
}

std::string stations_json(const std::vector<Fitted>& stations, const RunInfo& info) {
    // The run's details head the object; each station object follows on its own line, with a comma
    // after every one but the last.
    std::string out = "{\"program\":\"velfield\",\"version\":" + textio::json_string(info.version) +
                      ",\"settings\":" + textio::json_string(info.settings) +
                      ",\"inputs\":" + std::to_string(info.inputs) +
                      ",\"skipped\":" + std::to_string(info.skipped) + ",\"stations\":[\n";
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const StationSeries& ss = *stations[i].series;
        const noisefit::Station& st = ss.station;
        const StationFit& f = *stations[i].fit;
        Object o;
        o.add("site", textio::json_string(st.name));
        o.add("file", textio::json_string(ss.file));
        o.add("lon", textio::json_number(st.lon_deg));
        o.add("lat", textio::json_number(st.lat_deg));
        o.add("height_m", textio::json_number(st.height_m));
        o.add("first", textio::json_string(noisefit::date_from_mjd(ss.first_mjd)));
        o.add("last", textio::json_string(noisefit::date_from_mjd(ss.last_mjd)));
        o.add("first_mjd", textio::json_number(ss.first_mjd));
        o.add("last_mjd", textio::json_number(ss.last_mjd));
        o.add("epochs", std::to_string(ss.epochs));
        o.add("epochs_used", std::to_string(f.epochs_used));
        o.add("outliers", std::to_string(f.outliers));
        o.add("rho", textio::json_number(f.rho));
        o.add("rho_epochs", std::to_string(f.rho_epochs));
        o.add("offsets_requested", jarray(ss.offsets_mjd, [](double e) {
                  return textio::json_string(noisefit::date_from_mjd(e));
              }));
        o.add("notes",
              jarray(ss.notes, [](const std::string& n) { return textio::json_string(n); }));
        o.add("rms_mm", "{\"east\":" + textio::json_number(f.rms_e) +
                            ",\"north\":" + textio::json_number(f.rms_n) +
                            ",\"up\":" + textio::json_number(f.rms_u) + "}");
        // Raw-fit members appear only for stations given a raw fit, so station objects can differ
        // in their keys.
        if (stations[i].raw_fit != nullptr) {
            const StationFit& r = *stations[i].raw_fit;
            o.add("rms_raw_mm", "{\"east\":" + textio::json_number(r.rms_e) +
                                    ",\"north\":" + textio::json_number(r.rms_n) +
                                    ",\"up\":" + textio::json_number(r.rms_u) + "}");
            o.add("raw", "{\"east\":" + component_or_null(ss, CM_EAST, r.east) +
                             ",\"north\":" + component_or_null(ss, CM_NORTH, r.north) +
                             ",\"up\":" + component_or_null(ss, CM_UP, r.up) + "}");
        }
        // Matches the filter in velocities_text: true exactly for stations with both horizontal
        // components.
        o.add("velocity_record", has_horizontals(ss) ? "true" : "false");
        o.add("east", component_or_null(ss, CM_EAST, f.east));
        o.add("north", component_or_null(ss, CM_NORTH, f.north));
        o.add("up", component_or_null(ss, CM_UP, f.up));
        out += o.str() + (i + 1 < stations.size() ? ",\n" : "\n");
    }
    out += "]}\n";
    return out;
}

// Only an existing non-folder is refused; a missing path passes and is made by write_results, and
// a stat failure for any other reason passes too.
void check_results_folder(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        throw textio::Error("results folder " + textio::quoted(dir) +
                            ": expected a folder, found a file of that name");
}

void write_results(const std::string& dir, const std::vector<ResultFile>& files,
                   const std::vector<std::string>& stale) {
    // Trailing slashes are dropped so that "out/" gives the template "out.tmpXXXXXX", a sibling of
    // the folder rather than a name inside it.
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // The parent is made first so that mkdtemp can create the temporary folder beside dir.
    make_folders(parent_of(d));
    TempFolder tmp;
    std::string templ = d + ".tmpXXXXXX";
    // mkdtemp replaces the XXXXXX in the string's own buffer, so templ then holds the new folder's
    // name.
    if (mkdtemp(&templ[0]) == nullptr) fail_errno("cannot make a temporary folder beside", d);
    tmp.path = templ;
    // mkdtemp makes the folder for its owner alone; when it becomes the
    // results folder it gets the mode any new folder gets (the umask's).
    const mode_t mask = umask(0);
    // The umask can be read only by setting it, so the line above set it to 0 and this restores it
    // at once.
    umask(mask);
    chmod(tmp.path.c_str(), 0777 & ~mask);
    for (const ResultFile& f : files) {
        // Each file is opened, written, closed and committed in that order; its name is recorded
        // only afterwards, for the destructor's cleanup.
        textio::OutFile out;
        out.open(tmp.path + "/" + f.first);
        out.write(f.second);
        out.close();
        out.commit();
        tmp.files.push_back(f.first);
    }
    struct stat st;
    // Any stat error other than a missing path stops here; when dir does not exist, one rename
    // moves the whole set into place, and keep stops the destructor from removing it.
    if (stat(d.c_str(), &st) != 0) {
        if (errno != ENOENT) fail_errno("cannot use the results folder", d);
        if (rename(tmp.path.c_str(), d.c_str()) != 0) fail_errno("cannot move the results to", d);
        tmp.keep = true;
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        fail_errno("cannot write the results to", d);
    }
    // The folder exists (it may hold other files, such as a kelvor run on
    // these velocities): each result file is renamed into it.
    for (std::size_t i = 0; i < tmp.files.size(); ++i) {
        const std::string from = tmp.path + "/" + tmp.files[i];
        const std::string to = d + "/" + tmp.files[i];
        // Each rename replaces a file of the same name in dir; files in dir that this run does not
        // write are left alone.
        if (rename(from.c_str(), to.c_str()) != 0) fail_errno("cannot move the results to", to);
    }
    // The files have all moved, so the destructor is left only the empty temporary folder to
    // remove.
    tmp.files.clear();
    for (const std::string& f : stale) {
        const std::string path = d + "/" + f;
        // A stale file that is already missing is not an error.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            fail_errno("cannot remove the earlier result", path);
    }
}

}  // namespace velfield
