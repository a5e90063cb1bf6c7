// kelvor-maps: maps of a kelvor run drawn with GMT.
//
// The run is read back from the folder where kelvor ran: the driver
// "kelvor.drv", the velocity file and (pole mode 0) the fixed-site list it
// names, and the result files "velcalc.out", "rescalc.out" and
// "enupole.out". From them three maps are drawn: the observed velocities
// with the velocities predicted by the rotations, the residuals of the fixed
// sites on their own plates, and the rotation poles with their error
// ellipses.
#ifndef KELVOR_MAPS_H
#define KELVOR_MAPS_H

#include <string>
#include <vector>

#include "textio.h"

namespace kelvor_maps {

// Texts from the command line or the files, made printable for messages.
using textio::quoted;

// A failure the program reports in one message and a non-zero status.
struct Failure {
    std::string message;
};

// ------------------------------------------------------------ the run

// A site velocity: position (degrees), east and north velocity, their
// sigmas (mm/yr) and correlation, the 4-character site name.
struct SiteVel {
    double lon = 0, lat = 0, ve = 0, vn = 0, se = 0, sn = 0, rho = 0;
    std::string name;
};

// One pole record of "enupole.out".
struct Pole {
    std::string code1, code2;  // plate code; code2 is blank but for relative poles
    double lat = 0, lon = 0, rate = 0;
    double smaj = 0, smin = 0, azimuth = 0;  // ellipse semi-axes and azimuth (degrees)
    bool ellipse_ok = true;                  // the three ellipse fields are numbers
    double rate_sigma = 0;                   // deg/Myr
    bool rate_sigma_ok = true;
    long line = 0;  // line in enupole.out
};

struct Run {
    std::string folder;  // as given on the command line
    int polemode = 0;
    std::string velfile, polefile, fixfile;
    std::vector<SiteVel> sites;       // velocity file, in file order
    std::vector<std::string> plates;  // plate codes in kelvor's plate order ("RF" in modes 1, 2)

    // Fixed sites (mode 0) in velocity-file order; in modes 1 and 2 every
    // site counts here, on the single plate "RF", so that the residual map
    // shows the residuals against the given pole.
    struct Fixed {
        int site;   // index into sites
        int plate;  // index into plates
    };
    std::vector<Fixed> fixed;

    // Per fixed entry: its velocity predicted on its own plate
    // (velcalc.out) and its residual with the residual sigmas (rescalc.out).
    std::vector<SiteVel> predicted;
    std::vector<SiteVel> residual;

    // POLE records: first and second (antipode) record of each plate, in
    // plate order, then the relative poles in file order.
    std::vector<Pole> poles, antipodes;
    std::vector<Pole> relpoles, relantipodes;
};

// Reads the run in `folder`; the file names in its driver are relative to
// it. Throws Failure.
Run read_run(const std::string& folder);

// ------------------------------------------------------------ map layout

// A map region in degrees; world maps cover every longitude.
struct Region {
    bool world = true;
    double west = -180, east = 180, south = -90, north = 90;
};

// The region that shows the points: the whole world when they spread over
// much of it, otherwise their extent plus a margin (longitudes may run past
// 180 when the points straddle the date line). `lon0` receives the central
// meridian of a world map.
Region choose_region(const std::vector<double>& lon, const std::vector<double>& lat, double& lon0);

// Parses "W/E/S/N" or "world"/"d"/"g". Throws Failure naming `option`.
Region parse_region(const std::string& text, const std::string& option);

// "-R..." argument of a region.
std::string region_arg(const Region& r);

// "-J..." argument: a projection code with its parameters but without the
// width ("M", "N0", "L-100/40/30/50"), and the width in cm.
std::string projection_arg(const std::string& code, double width_cm);

// Arrow scale: the velocity (mm/yr) drawn 1 cm long, chosen from the
// magnitudes so that the typical arrow is `typical_cm` long and the long
// ones stay below `longest_cm`.
double choose_scale(std::vector<double> magnitudes, double typical_cm, double longest_cm);

// The velocity of the legend's scale arrow: a round number (1, 2 or 5 times
// a power of ten) near 1.5 cm of the scale.
double legend_velocity(double mmyr_per_cm);

// The legend's text of a scale arrow of `velocity` mm/yr at `mmyr_per_cm`,
// e.g. "observed: the arrow shows 100 mm/yr (1 cm = 50 mm/yr)".
std::string arrow_label(const std::string& what, double velocity, double mmyr_per_cm);

// The label of a pole on the pole map, as GMT text in ISOLatin1+: its plate
// code (or pair of codes) and rate with sigma, "EU 0.254 \261 0.001\260/Myr"
// (\261 plus-minus, \260 degree sign); an antipode's, "EU (antipode)" (its
// rate is the pole's, negated).
std::string pole_label(const Pole& p, bool antipode);

// ------------------------------------------------------------ crowded maps
//
// On a crowded map not every site is drawn, and the arrows are scaled to the
// distance between the drawn ones:
// - thinning: the sites are taken the fixed sites first, then the others
//   from the smallest to the largest sigma (the most precise first), ties in
//   file order; a site is drawn when no site drawn before it lies closer
//   than THIN_CM on the map; fixed sites are always drawn;
// - arrow scale: the median arrow (velocity plus 1-sigma, as in
//   choose_scale) is 1.5 times the median distance from a drawn site to its
//   nearest drawn neighbour, within 0.3 cm and width/16 (1 cm on a 16 cm
//   map), and the 98th percentile stays within a fifth of the map's width.

// Least distance (cm on the map) between drawn sites by default.
constexpr double THIN_CM = 0.25;

// Which points are drawn, by the rule above: (x, y) in cm on the map,
// `order` the indices of the points in the order they are taken, `always`
// the points drawn whatever (may be empty), `min_cm` the least distance
// (0: all are drawn).
std::vector<bool> thin_points(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<std::size_t>& order,
                              const std::vector<bool>& always, double min_cm);

// Median distance (cm) from each point to its nearest neighbour; 0 for fewer
// than two points.
double median_spacing(const std::vector<double>& x, const std::vector<double>& y);

// Length (cm) of the median arrow for points `spacing_cm` apart on a map
// `width_cm` wide (see above); a spacing of 0 gives width/16.
double typical_arrow_cm(double spacing_cm, double width_cm);

// Length of the distance scale bar: a round number of km (1, 2 or 5 times a
// power of ten) near a fifth of `map_width_km`.
double scale_bar_km(double map_width_km);

// Outline of an error ellipse on the sphere: `n` points (lon, lat in
// degrees) around the centre at angular semi-axes `smaj`, `smin` (degrees),
// the major axis at `azimuth` degrees clockwise from north. Longitudes run
// continuously (they may pass 180), so that GMT draws an outline that
// crosses the edge of a world map on both sides.
std::vector<std::pair<double, double>> ellipse_outline(double lon, double lat, double azimuth,
                                                       double smaj, double smin, int n);

// ------------------------------------------------------------ drawing

struct Options {
    std::string folder = ".";
    std::string output;  // empty: <folder>/maps
    bool region_set = false;
    Region region;
    std::string projection;  // empty: chosen from the region
    bool pole_region_set = false;
    Region pole_region;
    std::string pole_projection;  // empty: Robinson
    double width_cm = 16;
    double velocity_scale = 0;  // mm/yr per cm; 0: from the data
    double residual_scale = 0;
    double thin_cm = THIN_CM;  // least distance between drawn sites; 0: all drawn
    bool antipodes = false;
    std::string relative_to;     // plate code, or empty
    std::string format = "png";  // png, pdf or ppm
    int dpi = 150;
    std::string coast = "auto";  // c, l, i, h, f, none or auto
};

// Draws the three maps of the run into the output folder; returns their
// paths. Nothing is written to the output folder unless every map was made.
// Throws Failure, or textio::Error for a GMT or Ghostscript step that failed
// (gmtplot).
std::vector<std::string> draw_maps(const Run& run, const Options& opt);

}  // namespace kelvor_maps

#endif
