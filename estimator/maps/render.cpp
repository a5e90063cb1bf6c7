// Drawing the three maps with GMT (modern mode, one figure per map) in one
// gmtplot session: the GMT input tables and legends are written to its work
// folder, every step's status is checked, and only when all three maps
// exist are they moved into the output folder.
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gmtplot.h"
#include "maps.h"

namespace kelvor_maps {

const char* const PACKAGES_HINT = gmtplot::PACKAGES_HINT;

namespace {

using gmtplot::num;
namespace look = gmtplot::look;

// 1-sigma region of a two-dimensional normal distribution: 1 - e^(-1/2).
const double ONE_SIGMA_2D = 1.0 - std::exp(-0.5);

// Observed and predicted arrows; plates in plate order.
const char* const OBSERVED = look::OBSERVED;
const char* const PREDICTED = look::MODEL;

std::string plate_colour(int p) {
    return look::palette(p);
}

// Text for GMT: "@" starts GMT's escape sequences.
std::string gmt_text(const std::string& s) {
    return gmtplot::text(s);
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

using Gmt = gmtplot::Session;

// A map in the making: its file name, title and frame.
struct MapPlan {
    std::string name;  // file name without extension
    std::string title;
    std::string region;      // -R...
    std::string projection;  // -J...
    std::string coast;       // resolution letter or "none"
};

gmtplot::Format format_of(const Options& opt) {
    return opt.format == "pdf"   ? gmtplot::Format::pdf
           : opt.format == "ppm" ? gmtplot::Format::ppm
                                 : gmtplot::Format::png;
}

void begin_map(Gmt& g, const MapPlan& m, const Options& opt) {
    g.begin(m.name, format_of(opt), opt.dpi);
    std::vector<std::string> coast = {"coast", m.region, m.projection, "-Bafg",
                                      "-B+t" + gmt_text(m.title)};
    if (m.coast == "none") {
        coast[0] = "basemap";
        g.run(coast);
        return;
    }
    coast.push_back("-D" + m.coast);
    coast.push_back("-A5000");
    coast.push_back(std::string("-G") + look::LAND);
    coast.push_back(std::string("-S") + look::SEA);
    coast.push_back(std::string("-W") + look::COAST_PEN);
    g.run(coast);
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

const double HEAD_CM = look::ARROW_HEAD_CM;
const char* const ARROW_PEN = look::ARROW_PEN;
const double PRED_HEAD_CM = look::MODEL_ARROW_HEAD_CM;
const char* const PRED_PEN = look::MODEL_ARROW_PEN;

using gmtplot::legend_arrow;
using gmtplot::legend_ellipse;

void legend(Gmt& g, const Options& opt, const std::string& body) {
    g.legend(body, std::max(8.0, opt.width_cm - 1.0));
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
    std::string obs, pred;
    for (const SiteVel& s : run.sites) {
        if (!finite_site(s)) continue;
        double se, sn, rho;
        sigmas(s, se, sn, rho);
        obs += velo_row(s, se, sn, rho);
    }
    for (const SiteVel& s : run.predicted)
        if (finite_site(s)) pred += velo_row(s, 0, 0, 0);
    g.write("observed.txt", obs);
    g.write("predicted.txt", pred);

    begin_map(g, m, opt);
    // Observed first; the predicted arrows, thinner, stay visible on top.
    const std::string s = "-Se" + num(1.0 / scale, 6) + "c/";
    if (!obs.empty())
        g.run({"velo", "observed.txt", s + num(ONE_SIGMA_2D, 6) + "/0", arrow_head(HEAD_CM),
               std::string("-W") + ARROW_PEN + "," + OBSERVED, std::string("-G") + OBSERVED,
               std::string("-L0.5p,") + OBSERVED});
    if (!pred.empty())
        g.run({"velo", "predicted.txt", s + "0/0", arrow_head(PRED_HEAD_CM),
               std::string("-W") + PRED_PEN + "," + PREDICTED, std::string("-G") + PREDICTED});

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
    leg += gmtplot::legend_text(count);
    legend(g, opt, leg);
    return g.end();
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
    g.write("residuals.txt", rows);
    g.write("plates.cpt", cpt);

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
    g.write("plate-labels.txt", labels);

    begin_map(g, m, opt);
    if (!rows.empty()) {
        g.run({"velo", "residuals.txt",
               "-Se" + num(1.0 / scale, 6) + "c/" + num(ONE_SIGMA_2D, 6) + "/0",
               arrow_head(HEAD_CM), std::string("-W") + ARROW_PEN + "+c", "-Cplates.cpt", "-Zu",
               "-L0.5p+c"});
        if (!labels.empty()) g.run({"text", "plate-labels.txt", "-F+f+jCM"});
    }
    const double v = legend_velocity(scale);
    std::string leg = "N 2\n";
    leg += legend_arrow(v / scale, "black", "residual, " + scale_text(v) + " mm/yr");
    leg += legend_ellipse("black", "1-@~s@~ ellipses (39.3 % confidence)");
    if (run.polemode == 0)
        leg += gmtplot::legend_text(plural(run.fixed.size(), "fixed site", "fixed sites") + " on " +
                                    plural(run.plates.size(), "plate", "plates") +
                                    ", coloured by plate");
    else
        leg += gmtplot::legend_text(plural(run.fixed.size(), "site", "sites") +
                                    ", against the given pole (RF)");
    leg +=
        gmtplot::legend_text(run.polemode == 0 ? "observed minus predicted on the site's own plate"
                                               : "observed minus predicted with the given pole");
    legend(g, opt, leg);
    return g.end();
}

std::string pole_map(Gmt& g, const Run& run, const Options& opt, const MapPlan& m) {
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
    g.write("pole-ellipses.txt", ellipses);
    g.write("poles.txt", stars);
    g.write("pole-labels.txt", labels);

    begin_map(g, m, opt);
    if (nellipse > 0) g.run({"plot", "pole-ellipses.txt", "-SEd"});
    if (!drawn.empty()) {
        g.run({"plot", "poles.txt", "-Sa0.42c"});
        g.run({"text", "pole-labels.txt", "-F+f+jLB", "-D0.22c/0.12c"});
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
    leg += gmtplot::legend_text(gmt_text(count));
    legend(g, opt, leg);
    return g.end();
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

    const gmtplot::Tools tools = gmtplot::find_tools();

    // The output folder, then the session whose work folder is in it (or,
    // when its path holds characters GMT cannot take, in the temporary
    // folder).
    const std::string out = opt.output;
    if (::mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure{"cannot create the folder " + quoted(out) + ": " + std::strerror(errno)};
    struct stat st;
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure{"cannot write maps to " + quoted(out) + ": not a folder"};
    Gmt g(out, tools);
    g.hint("coast",
           "coastlines need the Debian package gmt-gshhg-low; --coast none draws the maps "
           "without them");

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
    return g.place(made, out);
}

}  // namespace kelvor_maps
