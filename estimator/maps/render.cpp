// Drawing the three maps with GMT (modern mode, one session per map).
//
// Every map is drawn in a private work folder inside the output folder:
// the GMT input tables and legend are written there, each GMT step runs as
// its own process with that folder as working folder (so that no gmt.conf
// of the user's folder changes the maps) and its status is checked. Only
// when all three maps exist are they moved into the output folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps.h"

namespace kelvor_maps {

const char* const PACKAGES_HINT =
    "install the Debian packages gmt, gmt-gshhg-low (coastlines) and ghostscript "
    "(apt-get install gmt gmt-gshhg-low ghostscript)";

namespace {

// 1-sigma region of a two-dimensional normal distribution: 1 - e^(-1/2).
const double ONE_SIGMA_2D = 1.0 - std::exp(-0.5);

// Colours (R/G/B). Observed and predicted arrows; plates in plate order.
const char* const OBSERVED = "200/0/0";
const char* const PREDICTED = "0/80/220";
const char* const PLATE_COLOURS[] = {"31/119/180",  "255/127/14", "44/160/44",   "214/39/40",
                                     "148/103/189", "140/86/75",  "227/119/194", "127/127/127",
                                     "188/189/34",  "23/190/207", "0/0/128",     "128/0/0",
                                     "0/128/128",   "128/128/0",  "255/0/255",   "0/0/0"};
const int NCOLOURS = sizeof PLATE_COLOURS / sizeof PLATE_COLOURS[0];
const char* const LAND = "245/240/228";
const char* const SEA = "226/236/246";

std::string plate_colour(int p) {
    return PLATE_COLOURS[p % NCOLOURS];
}

std::string num(double v, int decimals = 6) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Text for GMT: "@" starts GMT's escape sequences.
std::string gmt_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '@')
            out += "@@";
        else
            out += c;
    }
    return out;
}

// A site name as one word for GMT tables.
std::string word(const std::string& name) {
    std::string w;
    for (char c : name) w += (c == ' ' || c == '\t') ? '_' : c;
    while (!w.empty() && w.back() == '_') w.pop_back();
    return w.empty() ? "-" : w;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string find_in_path(const std::string& prog) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string p(path);
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string full = dir + "/" + prog;
        struct stat st;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(full.c_str(), X_OK) == 0)
            return full;
        start = end + 1;
    }
    return std::string();
}

void remove_tree(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (d) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = path + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(full);
            else
                ::unlink(full.c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

// The private work folder; removed with everything in it at the end.
struct WorkDir {
    std::string path;
    ~WorkDir() {
        if (!path.empty()) remove_tree(path);
    }
};

void write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = (std::fclose(f) == 0) && ok;
    }
    if (!ok) throw Failure{"cannot write " + quoted(path) + ": " + std::strerror(errno)};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The GMT error of a failed step: the last line GMT marked as an error,
// else its last line.
std::string gmt_error(const std::string& log) {
    std::istringstream in(log);
    std::string line, last, err;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        last = line;
        if (line.find("ERROR") != std::string::npos && err.empty()) err = line;
    }
    std::string m = err.empty() ? last : err;
    while (!m.empty() && (m.back() == '\r' || m.back() == ' ')) m.pop_back();
    return m;
}

// Runs a program in the work folder with its output in a log file there;
// returns the wait status.
int run_program(const std::string& exe, const char* name, const std::string& work,
                const std::vector<std::string>& args, std::string& log_text) {
    const std::string log = work + "/step.log";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) throw Failure{std::string("cannot start ") + name + ": " + std::strerror(errno)};
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(work.c_str()) != 0) ::_exit(126);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) {
            ::dup2(in, 0);
            ::close(in);
        }
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw Failure{std::string("cannot wait for ") + name + ": " + std::strerror(errno)};
    log_text = read_file(log);
    return status;
}

std::string how_it_ended(int status) {
    return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

bool succeeded(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Gmt {
  public:
    Gmt(std::string gmt, std::string gs, std::string work)
        : gmt_(std::move(gmt)), gs_(std::move(gs)), work_(std::move(work)) {}

    // Runs "gmt <args>"; throws Failure naming the map when the step does
    // not end with status 0.
    void run(const std::string& map, const std::vector<std::string>& args) {
        std::string log;
        const int status = run_program(gmt_, "gmt", work_, args, log);
        if (succeeded(status)) return;
        const std::string detail = gmt_error(log);
        std::string m = "GMT could not draw " + map + ": \"gmt " + args.front() + "\" failed (" +
                        how_it_ended(status) + ")";
        if (!detail.empty()) m += ": " + detail;
        if (args.front() == "coast")
            m += " (coastlines need the Debian package gmt-gshhg-low; --coast none draws "
                 "the maps without them)";
        if (args.front() == "end")
            m += " (GMT needs Ghostscript, Debian package ghostscript, to write the map)";
        throw Failure{m};
    }

    // Renders the cropped PostScript `eps` as a raster `out` with
    // Ghostscript, on a page of its bounding box.
    void raster(const std::string& eps, const std::string& out, const std::string& device,
                int dpi) {
        double llx = 0, lly = 0, urx = 0, ury = 0;
        {
            std::ifstream in(work_ + "/" + eps);
            std::string line;
            for (int n = 0; n < 40 && std::getline(in, line); ++n)
                if (line.rfind("%%BoundingBox:", 0) == 0 &&
                    std::sscanf(line.c_str() + 14, "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) == 4)
                    break;
        }
        if (!(urx > llx && ury > lly))
            throw Failure{"GMT wrote " + eps + " without a bounding box"};
        std::vector<std::string> args = {"-q",
                                         "-dSAFER",
                                         "-dBATCH",
                                         "-dNOPAUSE",
                                         "-sDEVICE=" + device,
                                         "-r" + std::to_string(dpi),
                                         "-dGraphicsAlphaBits=4",
                                         "-dTextAlphaBits=4",
                                         "-dDEVICEWIDTHPOINTS=" + num(urx - llx, 0),
                                         "-dDEVICEHEIGHTPOINTS=" + num(ury - lly, 0),
                                         "-dFIXEDMEDIA",
                                         "-sOutputFile=" + out};
        if (llx != 0 || lly != 0) {
            args.push_back("-c");
            args.push_back("<</PageOffset [" + num(-llx, 0) + " " + num(-lly, 0) +
                           "]>> setpagedevice");
            args.push_back("-f");
        }
        args.push_back(eps);
        std::string log;
        const int status = run_program(gs_, "gs", work_, args, log);
        if (succeeded(status)) return;
        std::string detail = gmt_error(log);
        throw Failure{"Ghostscript could not write " + out + " (" + how_it_ended(status) + ")" +
                      (detail.empty() ? "" : ": " + detail)};
    }

    const std::string& work() const { return work_; }

  private:
    std::string gmt_, gs_, work_;
};

// A map in the making: the GMT session, the frame and the extra settings.
struct MapPlan {
    std::string name;  // file name without extension
    std::string title;
    std::string region;      // -R...
    std::string projection;  // -J...
    std::string coast;       // resolution letter or "none"
};

// Settings given to every plotting step.
std::vector<std::string> settings() {
    return {"--MAP_FRAME_TYPE=plain",
            "--MAP_FRAME_PEN=1.2p,black",
            "--MAP_GRID_PEN_PRIMARY=0.25p,200/200/200",
            "--FONT_TITLE=15p,Helvetica,black",
            "--FONT_ANNOT_PRIMARY=9p,Helvetica,black",
            "--MAP_TITLE_OFFSET=8p",
            "--PS_CHAR_ENCODING=ISOLatin1+"};
}

std::vector<std::string> with(std::vector<std::string> args) {
    for (const std::string& s : settings()) args.push_back(s);
    return args;
}

// Rasters are rendered from GMT's cropped PostScript by Ghostscript
// directly: several times faster on dense maps than GMT's own way through
// an intermediate PDF.
bool raster(const Options& opt) {
    return opt.format != "pdf";
}

void begin_map(Gmt& g, const MapPlan& m, const Options& opt) {
    g.run(m.name + "." + opt.format,
          {"begin", m.name, raster(opt) ? "eps" : opt.format, "A+m0.2c"});
    std::vector<std::string> coast = {"coast", m.region, m.projection, "-Bafg",
                                      "-B+t" + gmt_text(m.title)};
    if (m.coast == "none") {
        coast[0] = "basemap";
        g.run(m.name + "." + opt.format, with(coast));
        return;
    }
    coast.push_back("-D" + m.coast);
    coast.push_back("-A5000");
    coast.push_back(std::string("-G") + LAND);
    coast.push_back(std::string("-S") + SEA);
    coast.push_back("-W0.25p,140/140/140");
    g.run(m.name + "." + opt.format, with(coast));
}

// The finished map in the work folder; a missing or empty file is a failure
// whatever GMT's status said.
std::string end_map(Gmt& g, const MapPlan& m, const Options& opt) {
    const std::string file = m.name + "." + opt.format;
    const std::string gmt_file = raster(opt) ? m.name + ".eps" : file;
    g.run(file, {"end"});
    auto written = [&](const std::string& f) {
        struct stat st;
        return ::stat((g.work() + "/" + f).c_str(), &st) == 0 && st.st_size > 0;
    };
    if (!written(gmt_file))
        throw Failure{"GMT did not write " + file +
                      " (\"gmt end\" ended with status 0 but "
                      "left no map; GMT needs Ghostscript, Debian package ghostscript)"};
    if (raster(opt)) {
        g.raster(gmt_file, file, opt.format == "png" ? "png16m" : "ppmraw", opt.dpi);
        if (!written(file))
            throw Failure{"Ghostscript did not write " + file + " (it ended with status 0)"};
    }
    return g.work() + "/" + file;
}

std::string velo_row(const SiteVel& s, double se, double sn, double rho,
                     const std::string& extra = std::string()) {
    return num(s.lon) + " " + num(s.lat) + " " + num(s.ve, 4) + " " + num(s.vn, 4) + " " +
           num(se, 4) + " " + num(sn, 4) + " " + num(rho, 4) + (extra.empty() ? "" : " ") + extra +
           " " + word(s.name) + "\n";
}

bool finite_site(const SiteVel& s) {
    return std::isfinite(s.lon) && std::isfinite(s.lat) && std::isfinite(s.ve) &&
           std::isfinite(s.vn);
}

// Uncertainties that GMT can draw as an ellipse, else none.
void sigmas(const SiteVel& s, double& se, double& sn, double& rho) {
    se = s.se;
    sn = s.sn;
    rho = s.rho;
    if (!(std::isfinite(se) && std::isfinite(sn) && std::isfinite(rho)) || se <= 0 || sn <= 0 ||
        std::fabs(rho) >= 1) {
        se = sn = rho = 0;
    }
}

// -A argument of velocity arrows: head length, filled head, no outline;
// velo shrinks the heads of arrows shorter than them.
std::string arrow_head(double head_cm) {
    return "-A" + num(head_cm, 3) + "c+e+a40+h0.5+p-";
}

const double HEAD_CM = 0.22;
const char* const ARROW_PEN = "1p";
const double PRED_HEAD_CM = 0.16;
const char* const PRED_PEN = "0.6p";

// A legend line with a scale arrow of `len_cm`.
std::string legend_arrow(double len_cm, const std::string& colour, const std::string& text,
                         double head_cm = HEAD_CM, const char* pen = ARROW_PEN) {
    const double dx1 = 0.25 + len_cm / 2;
    return "S " + num(dx1, 3) + "c v" + num(head_cm, 3) + "c+e+a40+h0.5+jc+g" + colour + "+p- " +
           num(len_cm, 3) + "c " + colour + " " + pen + "," + colour + " " + num(len_cm + 0.6, 3) +
           "c " + text + "\n";
}

std::string legend_ellipse(const std::string& colour, const std::string& text) {
    return "S 0.5c e 0.55c - 0.6p," + colour + " 1.1c " + text + "\n";
}

void legend(Gmt& g, const MapPlan& m, const Options& opt, const std::string& body) {
    const std::string file = m.name + "-legend.txt";
    write_file(g.work() + "/" + file, body);
    const double w = std::max(8.0, opt.width_cm - 1.0);
    g.run(m.name + "." + opt.format,
          with({"legend", file, "-DJBC+w" + num(w, 2) + "c+o0/0.9c", "-F+p0.5p,120/120/120+gwhite",
                "--FONT_ANNOT_PRIMARY=9p,Helvetica,black"}));
}

std::string scale_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string mode_text(const Run& run) {
    return run.polemode == 1 ? "Cartesian pole file" : "geographic pole file";
}

// ------------------------------------------------------------ the maps

std::string velocity_map(Gmt& g, const Run& run, const Options& opt, const MapPlan& m,
                         double scale) {
    const std::string f = m.name + "." + opt.format;
    std::string obs, pred;
    for (const SiteVel& s : run.sites) {
        if (!finite_site(s)) continue;
        double se, sn, rho;
        sigmas(s, se, sn, rho);
        obs += velo_row(s, se, sn, rho);
    }
    for (const SiteVel& s : run.predicted)
        if (finite_site(s)) pred += velo_row(s, 0, 0, 0);
    write_file(g.work() + "/observed.txt", obs);
    write_file(g.work() + "/predicted.txt", pred);

    begin_map(g, m, opt);
    // Observed first; the predicted arrows, thinner, stay visible on top.
    const std::string s = "-Se" + num(1.0 / scale, 6) + "c/";
    if (!obs.empty())
        g.run(f, with({"velo", "observed.txt", s + num(ONE_SIGMA_2D, 6) + "/0", arrow_head(HEAD_CM),
                       std::string("-W") + ARROW_PEN + "," + OBSERVED, std::string("-G") + OBSERVED,
                       std::string("-L0.5p,") + OBSERVED}));
    if (!pred.empty())
        g.run(f, with({"velo", "predicted.txt", s + "0/0", arrow_head(PRED_HEAD_CM),
                       std::string("-W") + PRED_PEN + "," + PREDICTED,
                       std::string("-G") + PREDICTED}));

    const double v = legend_velocity(scale);
    std::string leg = "N 2\n";
    leg += legend_arrow(v / scale, OBSERVED, "observed, " + scale_text(v) + " mm/yr");
    if (run.polemode == 0)
        leg += legend_arrow(v / scale, PREDICTED, "predicted on the site's own plate", PRED_HEAD_CM,
                            PRED_PEN);
    else
        leg += legend_arrow(v / scale, PREDICTED,
                            "predicted with the given pole (" + mode_text(run) + ")", PRED_HEAD_CM,
                            PRED_PEN);
    leg += legend_ellipse(OBSERVED, "1-@~s@~ ellipses (39.3 % confidence)");
    std::string count = plural(run.sites.size(), "site", "sites");
    if (run.polemode == 0)
        count += ", " + plural(run.fixed.size(), "fixed site", "fixed sites") + " on " +
                 plural(run.plates.size(), "plate", "plates");
    leg += "L 9p,Helvetica L " + count + "\n";
    legend(g, m, opt, leg);
    return end_map(g, m, opt);
}

// Mean position of points on the sphere (degrees).
void mean_position(const std::vector<const SiteVel*>& pts, double& lon, double& lat) {
    const double d2r = std::acos(-1.0) / 180.0;
    double x = 0, y = 0, z = 0;
    for (const SiteVel* s : pts) {
        x += std::cos(s->lat * d2r) * std::cos(s->lon * d2r);
        y += std::cos(s->lat * d2r) * std::sin(s->lon * d2r);
        z += std::sin(s->lat * d2r);
    }
    lon = std::atan2(y, x) / d2r;
    lat = std::atan2(z, std::sqrt(x * x + y * y)) / d2r;
    if (pts.size() == 1) {
        lon = pts[0]->lon;
        lat = pts[0]->lat;
    }
}

std::string residual_map(Gmt& g, const Run& run, const Options& opt, const MapPlan& m,
                         double scale) {
    const std::string f = m.name + "." + opt.format;
    std::string rows, cpt;
    std::vector<std::vector<const SiteVel*>> per_plate(run.plates.size());
    for (std::size_t j = 0; j < run.fixed.size(); ++j) {
        const SiteVel& r = run.residual[j];
        if (!finite_site(r)) continue;
        double se, sn, rho;
        sigmas(r, se, sn, rho);
        const int p = run.fixed[j].plate;
        rows += velo_row(r, se, sn, rho, std::to_string(p));
        per_plate[static_cast<std::size_t>(p)].push_back(&r);
    }
    for (std::size_t p = 0; p < run.plates.size(); ++p)
        cpt += std::to_string(p) + " " + plate_colour(static_cast<int>(p)) + "\n";
    write_file(g.work() + "/residuals.txt", rows);
    write_file(g.work() + "/plates.cpt", cpt);

    // Plate codes at the mean position of their sites; the given pole of
    // modes 1 and 2 belongs to no plate.
    std::string labels;
    for (std::size_t p = 0; p < run.plates.size() && run.polemode == 0; ++p) {
        if (per_plate[p].empty()) continue;
        double lon, lat;
        mean_position(per_plate[p], lon, lat);
        labels += num(lon) + " " + num(lat) + " 12p,Helvetica-Bold," +
                  plate_colour(static_cast<int>(p)) + "=~2p,white " + gmt_text(run.plates[p]) +
                  "\n";
    }
    write_file(g.work() + "/plate-labels.txt", labels);

    begin_map(g, m, opt);
    if (!rows.empty()) {
        g.run(f, with({"velo", "residuals.txt",
                       "-Se" + num(1.0 / scale, 6) + "c/" + num(ONE_SIGMA_2D, 6) + "/0",
                       arrow_head(HEAD_CM), std::string("-W") + ARROW_PEN + "+c", "-Cplates.cpt",
                       "-Zu", "-L0.5p+c"}));
        if (!labels.empty()) g.run(f, with({"text", "plate-labels.txt", "-F+f+jCM"}));
    }
    const double v = legend_velocity(scale);
    std::string leg = "N 2\n";
    leg += legend_arrow(v / scale, "black", "residual, " + scale_text(v) + " mm/yr");
    leg += legend_ellipse("black", "1-@~s@~ ellipses (39.3 % confidence)");
    if (run.polemode == 0)
        leg += "L 9p,Helvetica L " + plural(run.fixed.size(), "fixed site", "fixed sites") +
               " on " + plural(run.plates.size(), "plate", "plates") + ", coloured by plate\n";
    else
        leg += "L 9p,Helvetica L " + plural(run.fixed.size(), "site", "sites") +
               ", against the given pole (RF)\n";
    leg += run.polemode == 0 ? "L 9p,Helvetica L observed minus predicted on the site's own plate\n"
                             : "L 9p,Helvetica L observed minus predicted with the given pole\n";
    legend(g, m, opt, leg);
    return end_map(g, m, opt);
}

std::string pole_map(Gmt& g, const Run& run, const Options& opt, const MapPlan& m) {
    const std::string f = m.name + "." + opt.format;
    // The poles to draw, each with the colour of its (first) plate.
    struct Drawn {
        const Pole* pole;
        int colour;
        bool antipode;
    };
    std::vector<Drawn> drawn;
    auto plate_index = [&](const std::string& code) {
        for (std::size_t p = 0; p < run.plates.size(); ++p)
            if (run.plates[p] == code) return static_cast<int>(p);
        return 0;
    };
    if (opt.relative_to.empty()) {
        for (std::size_t p = 0; p < run.poles.size(); ++p) {
            drawn.push_back({&run.poles[p], static_cast<int>(p), false});
            if (opt.antipodes) drawn.push_back({&run.antipodes[p], static_cast<int>(p), true});
        }
    } else {
        for (std::size_t k = 0; k < run.relpoles.size(); ++k) {
            if (run.relpoles[k].code2 != opt.relative_to) continue;
            const int c = plate_index(run.relpoles[k].code1);
            drawn.push_back({&run.relpoles[k], c, false});
            if (opt.antipodes) drawn.push_back({&run.relantipodes[k], c, true});
        }
    }

    std::string ellipses, stars, labels;
    std::size_t nellipse = 0;
    for (const Drawn& d : drawn) {
        const Pole& p = *d.pole;
        const std::string colour = plate_colour(d.colour);
        // The POLE record's axes are semi-axes; GMT takes full axes.
        if (p.ellipse_ok && p.smaj > 0 && p.smin >= 0) {
            ellipses += "> -W1.2p," + colour + (d.antipode ? ",-" : "") + " -G-\n" + num(p.lon) +
                        " " + num(p.lat) + " " + num(p.azimuth, 3) + " " + num(2 * p.smaj, 4) +
                        " " + num(2 * std::max(p.smin, 0.0), 4) + "\n";
            ++nellipse;
        }
        if (d.antipode)
            stars += "> -W1.2p," + colour + " -G-\n";
        else
            stars += "> -W0.6p,black -G" + colour + "\n";
        stars += num(p.lon) + " " + num(p.lat) + "\n";
        std::string label = p.code1 + (p.code2 == "  " ? "" : p.code2);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        if (d.antipode) label += " (antipode)";
        labels += num(p.lon) + " " + num(p.lat) + " 10p,Helvetica-Bold," + colour + "=~2p,white " +
                  gmt_text(label) + "\n";
    }
    write_file(g.work() + "/pole-ellipses.txt", ellipses);
    write_file(g.work() + "/poles.txt", stars);
    write_file(g.work() + "/pole-labels.txt", labels);

    begin_map(g, m, opt);
    if (nellipse > 0) g.run(f, with({"plot", "pole-ellipses.txt", "-SEd"}));
    if (!drawn.empty()) {
        g.run(f, with({"plot", "poles.txt", "-Sa0.42c"}));
        g.run(f, with({"text", "pole-labels.txt", "-F+f+jLB", "-D0.22c/0.12c"}));
    }
    std::string leg = "N 1\n";
    leg += "S 0.3c a 0.42c 150/150/150 0.6p,black 0.8c " +
           std::string(opt.relative_to.empty() ? "rotation pole"
                                               : "pole relative to " + opt.relative_to) +
           "\n";
    if (opt.antipodes) leg += "S 0.3c a 0.42c - 1.2p,150/150/150 0.8c antipode\n";
    leg +=
        "S 0.3c e 0.5c - 1.2p,150/150/150 0.8c 63 % (1 - e@+-1@+) error ellipse of the "
        "pole position: semi-axes @~\326@~2 @~\264@~ 1-@~s@~\n";
    std::string count;
    if (run.polemode != 0)
        count = "the given pole (" + mode_text(run) + ")";
    else if (opt.relative_to.empty())
        count = plural(run.plates.size(), "plate", "plates") + ", " +
                plural(run.fixed.size(), "fixed site", "fixed sites");
    else
        count = plural(drawn.size() / (opt.antipodes ? 2 : 1), "plate", "plates") +
                " relative to " + opt.relative_to;
    leg += "L 9p,Helvetica L " + gmt_text(count) + "\n";
    legend(g, m, opt, leg);
    return end_map(g, m, opt);
}

std::string join(const std::string& dir, const std::string& file) {
    if (dir.empty() || dir == ".") return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

}  // namespace

std::vector<std::string> draw_maps(const Run& run, const Options& opt) {
    if (!opt.relative_to.empty()) {
        if (std::find(run.plates.begin(), run.plates.end(), opt.relative_to) == run.plates.end()) {
            std::string list;
            for (const std::string& p : run.plates) list += (list.empty() ? "" : " ") + p;
            throw Failure{"--relative-to: expected one of the run's plates (" + list + "), found " +
                          quoted(opt.relative_to)};
        }
        if (run.plates.size() < 2)
            throw Failure{"--relative-to: the run has a single plate, so no relative poles"};
    }

    const std::string gmt = find_in_path("gmt");
    if (gmt.empty())
        throw Failure{std::string("GMT is not installed (no program \"gmt\" on the PATH): ") +
                      PACKAGES_HINT};
    const std::string gs = find_in_path("gs");
    if (gs.empty())
        throw Failure{std::string("Ghostscript is not installed (no program \"gs\" on the "
                                  "PATH), and GMT needs it to write the maps: ") +
                      PACKAGES_HINT};

    // Output folder, then the work folder inside it.
    const std::string out = opt.output;
    if (::mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure{"cannot create the folder " + quoted(out) + ": " + std::strerror(errno)};
    struct stat st;
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure{"cannot write maps to " + quoted(out) + ": not a folder"};
    WorkDir work;
    {
        std::string tmpl = join(out, ".kelvor-maps-XXXXXX");
        if (tmpl.front() != '/') {
            char cwd[4096];
            if (!::getcwd(cwd, sizeof cwd))
                throw Failure{std::string("cannot read the current folder: ") +
                              std::strerror(errno)};
            tmpl = std::string(cwd) + "/" + tmpl;
        }
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            throw Failure{"cannot write maps to " + quoted(out) + ": " + std::strerror(errno)};
        work.path = buf.data();
    }
    // GMT's session, temporary and user files stay in the work folder, so
    // that a failed step leaves nothing behind and no gmt.conf of the user
    // changes the maps; no viewer is opened.
    ::setenv("GMT_SESSIONDIR", work.path.c_str(), 1);
    ::setenv("GMT_TMPDIR", work.path.c_str(), 1);
    ::setenv("GMT_USERDIR", work.path.c_str(), 1);
    ::setenv("GMT_END_SHOW", "off", 1);
    ::setenv("GMT_SESSION_NAME", ("kelvor-maps-" + std::to_string(::getpid())).c_str(), 1);
    Gmt g(gmt, gs, work.path);

    // Site maps: region and projection.
    std::vector<double> lon, lat;
    for (const SiteVel& s : run.sites)
        if (std::isfinite(s.lon) && std::isfinite(s.lat)) {
            lon.push_back(s.lon);
            lat.push_back(s.lat);
        }
    double lon0 = 0;
    Region region = choose_region(lon, lat, lon0);
    if (opt.region_set) region = opt.region;
    std::string proj = opt.projection;
    if (proj.empty()) proj = region.world ? "N" + num(lon0, 0) : "M";
    if (region.world) {
        // A world map centred on lon0 spans lon0 - 180 .. lon0 + 180.
        double c = opt.region_set ? 0.0 : lon0;
        region.west = c - 180;
        region.east = c + 180;
        region.south = -90;
        region.north = 90;
    }
    std::string coast = opt.coast;
    if (coast == "auto") coast = region.world ? "c" : "l";

    // Arrow scales from the size of the symbols, arrow plus 1-sigma ellipse:
    // the typical one 1 cm long on a 16 cm map, down to half of that when
    // many sites crowd the map, and the long ones within a fifth of the map.
    const double crowd = std::sqrt(100.0 / std::max<std::size_t>(1, run.sites.size()));
    const double typical = opt.width_cm / 16.0 * std::max(0.5, std::min(1.0, crowd));
    const double longest = opt.width_cm * 0.2;
    auto extent = [](const SiteVel& s) {
        double se, sn, rho;
        sigmas(s, se, sn, rho);
        return std::hypot(s.ve, s.vn) + std::hypot(se, sn);
    };
    std::vector<double> speed, res;
    for (const SiteVel& s : run.sites) speed.push_back(extent(s));
    for (const SiteVel& s : run.residual) res.push_back(extent(s));
    const double vscale =
        opt.velocity_scale > 0 ? opt.velocity_scale : choose_scale(speed, typical, longest);
    const double rscale =
        opt.residual_scale > 0 ? opt.residual_scale : choose_scale(res, typical, longest);

    const std::string rarg = region_arg(region), jarg = projection_arg(proj, opt.width_cm);
    MapPlan mv{"velocities", "Velocities: " + run.velfile, rarg, jarg, coast};
    MapPlan mr{"residuals",
               run.polemode == 0 ? "Residuals of the fixed sites on their own plates"
                                 : "Residuals against the given pole",
               rarg, jarg, coast};

    Region pregion = opt.pole_region_set ? opt.pole_region : Region();
    std::string pproj = opt.pole_projection.empty() ? "N0" : opt.pole_projection;
    std::string pcoast = opt.coast == "auto" ? (pregion.world ? "c" : "l") : opt.coast;
    MapPlan mp{"poles",
               opt.relative_to.empty() ? "Rotation poles"
                                       : "Rotation poles relative to " + opt.relative_to,
               region_arg(pregion), projection_arg(pproj, opt.width_cm), pcoast};

    std::vector<std::string> made;
    made.push_back(velocity_map(g, run, opt, mv, vscale));
    made.push_back(residual_map(g, run, opt, mr, rscale));
    made.push_back(pole_map(g, run, opt, mp));

    // All three exist: move them into the output folder.
    std::vector<std::string> paths;
    for (const std::string& from : made) {
        const std::string file = from.substr(from.rfind('/') + 1);
        const std::string to = join(out, file);
        if (std::rename(from.c_str(), to.c_str()) != 0)
            throw Failure{"cannot write " + quoted(to) + ": " + std::strerror(errno)};
        paths.push_back(to);
    }
    return paths;
}

}  // namespace kelvor_maps
