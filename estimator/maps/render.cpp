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
#include <sstream>
#include <string>
#include <vector>

#include "gmtplot.h"
#include "maps.h"

namespace kelvor_maps {

namespace {

using gmtplot::num;
namespace look = gmtplot::look;

// 1-sigma region of a two-dimensional normal distribution: 1 - e^(-1/2).
const double ONE_SIGMA_2D = 1.0 - std::exp(-0.5);

// Observed and predicted arrows; plates in plate order.
const char* const OBSERVED = look::OBSERVED;
// Predicted arrows take the library's model colour; observed arrows take its observed colour.
const char* const PREDICTED = look::MODEL;

// The same index gives a plate its colour in plates.cpt, in the plate labels and in the poles, so
// the three stay matched.
std::string plate_colour(int p) {
    return look::palette(p);
}

// Text for GMT: "@" starts GMT's escape sequences.
std::string gmt_text(const std::string& s) {
    return gmtplot::text(s);
}

// A site name as one word for GMT tables.
std::string word(const std::string& name) {
    // Spaces and tabs become underscores and trailing ones are dropped, so "AB C " becomes "AB_C".
    // An empty result becomes "-", so every row keeps its last column.
    std::string w;
    for (char c : name) w += (c == ' ' || c == '\t') ? '_' : c;
    while (!w.empty() && w.back() == '_') w.pop_back();
    return w.empty() ? "-" : w;
}

// For example, plural(1, "site", "sites") gives "1 site" and plural(3, ...) gives "3 sites".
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
    std::string scale_bar;   // -L argument of the distance scale, or empty
};

// Any format other than "pdf" or "ppm" is drawn as png.
gmtplot::Format format_of(const Options& opt) {
    return opt.format == "pdf"   ? gmtplot::Format::pdf
           : opt.format == "ppm" ? gmtplot::Format::ppm
                                 : gmtplot::Format::png;
}

// Opens a figure and draws the frame and title. When the plan has a scale bar, the box and 8 pt
// fonts for it are added too.
void begin_map(Gmt& g, const MapPlan& m, const Options& opt) {
    g.begin(m.name, format_of(opt), opt.dpi);
    std::vector<std::string> coast = {"coast", m.region, m.projection, "-Bafg",
                                      "-B+t" + gmt_text(m.title)};
    if (!m.scale_bar.empty()) {
        coast.push_back(m.scale_bar);
        coast.push_back("-F+gwhite+p0.5p,120/120/120+c0.1c");
        coast.push_back("--FONT_ANNOT_PRIMARY=8p,Helvetica,black");
        coast.push_back("--FONT_LABEL=8p,Helvetica,black");
    }
    if (m.coast == "none") {
        // Without coastlines the same arguments go to "basemap", so the frame, title and scale bar
        // stay as they are. The -D, -A, -G, -S and -W options are only added below.
        coast[0] = "basemap";
        g.run(coast);
        return;
    }
    coast.push_back("-D" + m.coast);
    // Leaves out land and lake features smaller than 5000 square km.
    coast.push_back("-A5000");
    coast.push_back(std::string("-G") + look::LAND);
    coast.push_back(std::string("-S") + look::SEA);
    coast.push_back(std::string("-W") + look::COAST_PEN);
    g.run(coast);
}

// One row for GMT velo -Se: lon lat ve vn se sn rho, then an optional extra column, then the site
// name as one word. The residual map puts the plate index in the extra column for its colour
// table.
std::string velo_row(const SiteVel& s, double se, double sn, double rho,
                     const std::string& extra = std::string()) {
    return num(s.lon) + " " + num(s.lat) + " " + num(s.ve, 4) + " " + num(s.vn, 4) + " " +
           num(se, 4) + " " + num(sn, 4) + " " + num(rho, 4) + (extra.empty() ? "" : " ") + extra +
           " " + word(s.name) + "\n";
}

// Sigmas are not checked here; sigmas() zeroes the ones that cannot be drawn.
bool finite_site(const SiteVel& s) {
    return std::isfinite(s.lon) && std::isfinite(s.lat) && std::isfinite(s.ve) &&
           std::isfinite(s.vn);
}

// Uncertainties that GMT can draw as an ellipse, else none.
void sigmas(const SiteVel& s, double& se, double& sn, double& rho) {
    se = s.se;
    sn = s.sn;
    rho = s.rho;
    // Non-finite values, a zero or negative sigma, or |rho| >= 1 would make no proper ellipse. All
    // three are then set to 0, which draws the arrow without one.
    if (!(std::isfinite(se) && std::isfinite(sn) && std::isfinite(rho)) || se <= 0 || sn <= 0 ||
        std::fabs(rho) >= 1) {
        se = sn = rho = 0;
    }
}

// -A argument of velocity arrows: head length, filled head, no outline.
std::string arrow_head(double head_cm) {
    // Head length in cm with three significant digits, a filled head and no outline pen.
    return "-A" + num(head_cm, 3) + "c+e+a40+h0.5+p-";
}

// Velocity arrows grouped by the size of their heads: GMT draws no head on
// an arrow shorter than it, so a short arrow gets a smaller head, at most
// 3/4 of its length, from a few sizes down to a fifth of the full one.
struct Arrows {
    static constexpr int SIZES = 5;
    static double head(int size, double full_cm) {
        static const double FRACTION[SIZES] = {1.0, 0.7, 0.45, 0.3, 0.2};
        // With a full head of 0.3 cm the sizes are 0.3, 0.21, 0.135, 0.09 and 0.06 cm.
        return FRACTION[size] * full_cm;
    }
    std::string rows[SIZES];
    bool empty() const {
        for (const std::string& r : rows)
            if (!r.empty()) return false;
        return true;
    }
    void add(const std::string& row, double length_cm, double full_cm) {
        int size = 0;
        while (size + 1 < SIZES && head(size, full_cm) > 0.75 * length_cm) ++size;
        rows[size] += row;
    }
    // One "gmt velo" per size of head: `name`-<size>.txt with `args`.
    void draw(Gmt& g, const std::string& name, const std::vector<std::string>& args,
              double full_cm) const {
        for (int size = 0; size < SIZES; ++size) {
            if (rows[size].empty()) continue;
            // The tables are named such as observed-0.txt and observed-3.txt, one per size that
            // has rows, so a run draws at most five layers per arrow kind.
            const std::string file = name + "-" + std::to_string(size) + ".txt";
            g.write(file, rows[size]);
            std::vector<std::string> a = {"velo", file, arrow_head(head(size, full_cm))};
            a.insert(a.end(), args.begin(), args.end());
            g.run(a);
        }
    }
};

const double HEAD_CM = look::ARROW_HEAD_CM;
const char* const ARROW_PEN = look::ARROW_PEN;
const double PRED_HEAD_CM = look::MODEL_ARROW_HEAD_CM;
const char* const PRED_PEN = look::MODEL_ARROW_PEN;

using gmtplot::legend_arrow;
using gmtplot::legend_ellipse;

// The legend is 1 cm narrower than the map, but never narrower than 8 cm.
void legend(Gmt& g, const Options& opt, const std::string& body) {
    g.legend(body, std::max(8.0, opt.width_cm - 1.0));
}

// The shortest %g form: 0.25 gives "0.25" and 1000 gives "1000".
std::string scale_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Called only for pole modes 1 and 2; mode 1 is the Cartesian one and any other value reads as
// geographic.
std::string mode_text(const Run& run) {
    return run.polemode == 1 ? "Cartesian pole file" : "geographic pole file";
}

// ------------------------------------------------------------ the maps

std::string velocity_map(Gmt& g, const Run& run, const Options& opt, const MapPlan& m, double scale,
                         const std::vector<bool>& drawn) {
    // `drawn` is indexed by site. run.predicted[j] belongs to run.fixed[j], so a predicted arrow
    // is drawn only where its site is drawn.
    Arrows obs, pred;
    std::size_t ndrawn = 0;
    for (std::size_t k = 0; k < run.sites.size(); ++k) {
        const SiteVel& s = run.sites[k];
        if (!drawn[k] || !finite_site(s)) continue;
        ++ndrawn;
        double se, sn, rho;
        sigmas(s, se, sn, rho);
        // Arrow length in cm is speed divided by the scale in mm/yr per cm; 20 mm/yr at 10 mm/yr
        // per cm is 2 cm.
        obs.add(velo_row(s, se, sn, rho), std::hypot(s.ve, s.vn) / scale, HEAD_CM);
    }
    for (std::size_t j = 0; j < run.predicted.size(); ++j) {
        const SiteVel& p = run.predicted[j];
        if (drawn[static_cast<std::size_t>(run.fixed[j].site)] && finite_site(p))
            pred.add(velo_row(p, 0, 0, 0), std::hypot(p.ve, p.vn) / scale, PRED_HEAD_CM);
    }

    begin_map(g, m, opt);
    // Observed first; the predicted arrows, thinner, stay visible on top.
    const std::string s = "-Se" + num(1.0 / scale, 6) + "c/";
    obs.draw(g, "observed",
             {s + num(ONE_SIGMA_2D, 6) + "/0", std::string("-W") + ARROW_PEN + "," + OBSERVED,
              std::string("-G") + OBSERVED, std::string("-L0.5p,") + OBSERVED},
             HEAD_CM);
    pred.draw(
        g, "predicted",
        {s + "0/0", std::string("-W") + PRED_PEN + "," + PREDICTED, std::string("-G") + PREDICTED},
        PRED_HEAD_CM);

    // For a scale of 10 mm/yr per cm, legend_velocity gives 20 mm/yr, drawn 2 cm long.
    const double v = legend_velocity(scale);
    std::string leg = "N 1\n";
    leg += legend_arrow(v / scale, OBSERVED, arrow_label("observed", v, scale));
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
    // Written only when thinning left some sites out, or some had no finite position or velocity.
    if (ndrawn < run.sites.size())
        leg += gmtplot::legend_text(
            std::to_string(ndrawn) + " drawn: the fixed ones, and of the others the most " +
            "precise at least " + scale_text(opt.thin_cm) + " cm apart (--thin)");
    legend(g, opt, leg);
    return g.end();
}

// Mean position of points on the sphere (degrees).
void mean_position(const std::vector<const SiteVel*>& pts, double& lon, double& lat) {
    // Adds up unit vectors and takes the direction of their sum. This averages across the date
    // line: sites at 179 and -179 give 180, not 0.
    const double d2r = std::acos(-1.0) / 180.0;
    double x = 0, y = 0, z = 0;
    for (const SiteVel* s : pts) {
        x += std::cos(s->lat * d2r) * std::cos(s->lon * d2r);
        y += std::cos(s->lat * d2r) * std::sin(s->lon * d2r);
        z += std::sin(s->lat * d2r);
    }
    lon = std::atan2(y, x) / d2r;
    lat = std::atan2(z, std::sqrt(x * x + y * y)) / d2r;
    // A single site keeps its own coordinates exactly instead of the round trip through the
    // trigonometry.
    if (pts.size() == 1) {
        lon = pts[0]->lon;
        lat = pts[0]->lat;
    }
}

std::string residual_map(Gmt& g, const Run& run, const Options& opt, const MapPlan& m,
                         double scale) {
    Arrows rows;
    std::string cpt;
    std::vector<std::vector<const SiteVel*>> per_plate(run.plates.size());
    // run.residual is parallel to run.fixed. Rows with a non-finite position or velocity are left
    // out, both of the arrows and of the label positions.
    for (std::size_t j = 0; j < run.fixed.size(); ++j) {
        const SiteVel& r = run.residual[j];
        if (!finite_site(r)) continue;
        double se, sn, rho;
        sigmas(r, se, sn, rho);
        const int p = run.fixed[j].plate;
        rows.add(velo_row(r, se, sn, rho, std::to_string(p)), std::hypot(r.ve, r.vn) / scale,
                 HEAD_CM);
        // Points into run.residual, which outlives `per_plate`.
        per_plate[static_cast<std::size_t>(p)].push_back(&r);
    }
    // A colour table that maps each plate index, the extra column of every row, to that plate's
    // colour.
    for (std::size_t p = 0; p < run.plates.size(); ++p)
        cpt += std::to_string(p) + " " + plate_colour(static_cast<int>(p)) + "\n";
    g.write("plates.cpt", cpt);

    // Plate codes at the mean position of their sites; the given pole of
    // modes 1 and 2 belongs to no plate.
    std::string labels;
    // The polemode test in the loop condition stops at once in modes 1 and 2, so plate-labels.txt
    // is written empty there.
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
    // With no finite residual, only the frame and the legend are drawn.
    if (!rows.empty()) {
        rows.draw(g, "residuals",
                  {"-Se" + num(1.0 / scale, 6) + "c/" + num(ONE_SIGMA_2D, 6) + "/0",
                   std::string("-W") + ARROW_PEN + "+c", "-Cplates.cpt", "-Zu", "-L0.5p+c"},
                  HEAD_CM);
        if (!labels.empty()) g.run({"text", "plate-labels.txt", "-F+f+jCM"});
    }
    const double v = legend_velocity(scale);
    std::string leg = "N 1\n";
    leg += legend_arrow(v / scale, "black", arrow_label("residual", v, scale));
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
    // A plate code not in run.plates gets colour 0.
    auto plate_index = [&](const std::string& code) {
        for (std::size_t p = 0; p < run.plates.size(); ++p)
            if (run.plates[p] == code) return static_cast<int>(p);
        return 0;
    };
    // Absolute poles are in plate order, so index p is also the plate's colour. With --antipodes
    // each pole is followed by its antipode.
    if (opt.relative_to.empty()) {
        for (std::size_t p = 0; p < run.poles.size(); ++p) {
            drawn.push_back({&run.poles[p], static_cast<int>(p), false});
            if (opt.antipodes) drawn.push_back({&run.antipodes[p], static_cast<int>(p), true});
        }
    } else {
        // Only relative poles whose second code is the reference plate are drawn, each coloured by
        // its first plate.
        for (std::size_t k = 0; k < run.relpoles.size(); ++k) {
            if (run.relpoles[k].code2 != opt.relative_to) continue;
            const int c = plate_index(run.relpoles[k].code1);
            drawn.push_back({&run.relpoles[k], c, false});
            if (opt.antipodes) drawn.push_back({&run.relantipodes[k], c, true});
        }
    }

    std::string ellipses, stars, labels;
    std::size_t nellipse = 0;
    // Without --pole-region this is the world, -180 to 180, so the middle is 0 and the span is
    // 360.
    const Region region = opt.pole_region_set ? opt.pole_region : Region();
    const double middle = (region.west + region.east) / 2, span = region.east - region.west;
    for (const Drawn& d : drawn) {
        const Pole& p = *d.pole;
        const std::string colour = plate_colour(d.colour);
        // The ellipse as its outline on the sphere, so that one that
        // crosses the edge of a world map is drawn on both sides of it.
        if (p.ellipse_ok && p.smaj > 0 && p.smin >= 0) {
            // A segment header carrying the plate's pen; an antipode's outline is dashed.
            ellipses += "> -W1.2p," + colour + (d.antipode ? ",-" : "") + "\n";
            for (const auto& q :
                 ellipse_outline(p.lon, p.lat, p.azimuth, p.smaj, std::max(p.smin, 0.0), 144))
                ellipses += num(q.first) + " " + num(q.second) + "\n";
            ++nellipse;
        }
        // An antipode's star is an unfilled outline in the plate colour; a pole's star is filled
        // with it and outlined in black.
        if (d.antipode)
            stars += "> -W1.2p," + colour + " -G-\n";
        else
            stars += "> -W0.6p,black -G" + colour + "\n";
        stars += num(p.lon) + " " + num(p.lat) + "\n";
        const std::string label = pole_label(p, d.antipode);
        // Labels run away from the nearer east or west edge, so that none is
        // cut there.
        double east_of_middle = std::fmod(p.lon - middle + 540.0, 360.0) - 180.0;
        const char* justify = east_of_middle > 0.15 * span ? "RB" : "LB";
        labels += num(p.lon) + " " + num(p.lat) + " 10p,Helvetica-Bold," + colour + "=~2p,white " +
                  justify + " " + label + "\n";
    }
    g.write("pole-ellipses.txt", ellipses);
    g.write("poles.txt", stars);
    g.write("pole-labels.txt", labels);

    begin_map(g, m, opt);
    if (nellipse > 0) g.run({"plot", "pole-ellipses.txt"});
    if (!drawn.empty()) {
        // Stars 0.42 cm across, the same size as the legend's symbols.
        g.run({"plot", "poles.txt", "-Sa0.42c"});
        // Each row gives its own font and justification; -Dj moves the text away from the star in
        // the direction of that justification.
        g.run({"text", "pole-labels.txt", "-F+f+j", "-Dj0.22c/0.12c"});
    }
    std::string leg = "N 1\n";
    // The legend symbols are grey because the map holds poles of every plate colour.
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

// Map coordinates (cm from the lower left corner) of every site, from GMT's
// own projection; NaN for a site without a finite position.
void map_positions(Gmt& g, const Run& run, const std::string& rarg, const std::string& jarg,
                   std::vector<double>& x, std::vector<double>& y) {
    std::string table;
    // Row i of the table is site index[i]; sites without a finite position get no row and keep
    // NaN.
    std::vector<std::size_t> index;
    for (std::size_t k = 0; k < run.sites.size(); ++k)
        if (std::isfinite(run.sites[k].lon) && std::isfinite(run.sites[k].lat)) {
            table += num(run.sites[k].lon) + " " + num(run.sites[k].lat) + "\n";
            index.push_back(k);
        }
    x.assign(run.sites.size(), NAN);
    y.assign(run.sites.size(), NAN);
    if (index.empty()) return;
    g.write("sites.txt", table);
    // With the length unit set to cm, mapproject gives map coordinates in cm from the lower left
    // corner, matching THIN_CM and the widths.
    const std::string out = g.output({"mapproject", "sites.txt", rarg, jarg,
                                      "--PROJ_LENGTH_UNIT=cm", "--FORMAT_FLOAT_OUT=%.6f"});
    std::istringstream in(out);
    std::string line;
    std::size_t i = 0;
    // Output lines that do not hold two numbers are skipped. Parsed pairs are given to sites in
    // table order, and a count that differs from the table's is refused below.
    while (i < index.size() && std::getline(in, line)) {
        double px, py;
        if (std::sscanf(line.c_str(), "%lf %lf", &px, &py) != 2) continue;
        x[index[i]] = px;
        y[index[i]] = py;
        ++i;
    }
    if (i != index.size())
        throw Failure{"GMT's mapproject gave " + std::to_string(i) + " map positions for " +
                      std::to_string(index.size()) + " sites"};
}

}  // namespace

std::vector<std::string> draw_maps(const Run& run, const Options& opt) {
    // Checked before any folder is made or GMT is run, so a wrong plate code leaves nothing
    // behind.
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
    // An existing path is accepted here; stat then refuses one that is not a folder, such as a
    // file named maps.
    if (::mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure{"cannot create the folder " + quoted(out) + ": " + std::strerror(errno)};
    struct stat st;
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure{"cannot write maps to " + quoted(out) + ": not a folder"};
    Gmt g(out, tools);
    // Adds this advice to the message of a failing "coast" step.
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
    // A region from --region replaces the chosen one. lon0 still comes from the data, but the
    // world frame below ignores it then.
    if (opt.region_set) region = opt.region;
    std::string proj = opt.projection;
    // The default world projection is Robinson centred on lon0 rounded to whole degrees, such as
    // "N180"; a regional map defaults to Mercator.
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

    // The same -R and -J go to mapproject and to both site maps, so the thinning works on the
    // positions as drawn.
    const std::string rarg = region_arg(region), jarg = projection_arg(proj, opt.width_cm);

    // The sites on the map (cm), for thinning and the arrow scales.
    std::vector<double> x, y;
    map_positions(g, run, rarg, jarg, x, y);
    std::vector<std::size_t> order;
    std::vector<bool> is_fixed(run.sites.size(), false);
    for (const Run::Fixed& f : run.fixed) is_fixed[static_cast<std::size_t>(f.site)] = true;
    for (std::size_t k = 0; k < run.sites.size(); ++k) order.push_back(k);
    auto sigma = [&](std::size_t k) { return std::hypot(run.sites[k].se, run.sites[k].sn); };
    // Fixed sites come first, then the rest by rising combined sigma sqrt(se^2 + sn^2). Being
    // stable, the sort keeps file order among equal keys.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (is_fixed[a] != is_fixed[b]) return static_cast<bool>(is_fixed[a]);
        return sigma(a) < sigma(b);
    });
    // Modes 1 and 2 count every site as fixed; only a real fixed-site list
    // keeps sites whatever the crowd.
    const std::vector<bool> always = run.polemode == 0 ? is_fixed : std::vector<bool>();
    const std::vector<bool> drawn = thin_points(x, y, order, always, opt.thin_cm);

    // Arrow scales from the size of the symbols, arrow plus 1-sigma ellipse,
    // and the distance between the drawn sites (maps.h).
    const double longest = opt.width_cm * 0.2;
    auto extent = [](const SiteVel& s) {
        double se, sn, rho;
        sigmas(s, se, sn, rho);
        // Arrow plus ellipse reach: ve 3, vn 4, se 0.3 and sn 0.4 give 5 + 0.5 = 5.5 mm/yr.
        return std::hypot(s.ve, s.vn) + std::hypot(se, sn);
    };
    std::vector<double> speed, res, vx, vy, rx, ry;
    for (std::size_t k = 0; k < run.sites.size(); ++k)
        if (drawn[k]) {
            speed.push_back(extent(run.sites[k]));
            vx.push_back(x[k]);
            vy.push_back(y[k]);
        }
    // Takes every fixed site. In mode 0 all of them are drawn; in modes 1 and 2 this means every
    // site, drawn or not.
    for (std::size_t j = 0; j < run.fixed.size(); ++j) {
        res.push_back(extent(run.residual[j]));
        rx.push_back(x[static_cast<std::size_t>(run.fixed[j].site)]);
        ry.push_back(y[static_cast<std::size_t>(run.fixed[j].site)]);
    }
    // A positive --velocity-scale or --residual-scale replaces the scale chosen from the data.
    const double vscale =
        opt.velocity_scale > 0
            ? opt.velocity_scale
            : choose_scale(speed, typical_arrow_cm(median_spacing(vx, vy), opt.width_cm), longest);
    const double rscale =
        opt.residual_scale > 0
            ? opt.residual_scale
            : choose_scale(res, typical_arrow_cm(median_spacing(rx, ry), opt.width_cm), longest);

    // A distance scale on a regional map, true at its middle latitude.
    std::string bar;
    if (!region.world) {
        const double mid = (region.south + region.north) / 2;
        // 111.195 km per degree of longitude at the equator, shrunk by the cosine of the middle
        // latitude. 10 degrees at 60 degrees give about 556 km, and scale_bar_km then gives a
        // round 100 km.
        const double km =
            (region.east - region.west) * 111.195 * std::cos(mid * std::acos(-1.0) / 180);
        // A bar at the bottom left, offset 0.5 and 0.6 cm, true at the middle latitude, with its
        // length in km, the fancy style and a label.
        bar = "-LjBL+o0.5c/0.6c+c" + num(mid, 2) + "+w" + scale_text(scale_bar_km(km)) + "k+f+l";
    }
    MapPlan mv{"velocities", "Velocities: " + run.velfile, rarg, jarg, coast, bar};
    MapPlan mr{"residuals",
               run.polemode == 0 ? "Residuals of the fixed sites on their own plates"
                                 : "Residuals against the given pole",
               rarg,
               jarg,
               coast,
               bar};

    // The pole map has its own region and projection (default world, N0). The automatic coastline
    // follows the pole region, not the site region.
    Region pregion = opt.pole_region_set ? opt.pole_region : Region();
    std::string pproj = opt.pole_projection.empty() ? "N0" : opt.pole_projection;
    std::string pcoast = opt.coast == "auto" ? (pregion.world ? "c" : "l") : opt.coast;
    MapPlan mp{"poles",
               opt.relative_to.empty() ? "Rotation poles"
                                       : "Rotation poles relative to " + opt.relative_to,
               region_arg(pregion),
               projection_arg(pproj, opt.width_cm),
               pcoast,
               ""};

    // Each map function returns the result of its figure's end(); place() moves all three into the
    // output folder only after the last one has been made.
    std::vector<std::string> made;
    made.push_back(velocity_map(g, run, opt, mv, vscale, drawn));
    made.push_back(residual_map(g, run, opt, mr, rscale));
    made.push_back(pole_map(g, run, opt, mp));

    // All three exist: move them into the output folder.
    return g.place(made, out);
}

}  // namespace kelvor_maps
