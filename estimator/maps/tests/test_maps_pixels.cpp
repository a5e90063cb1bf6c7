// What the maps show, measured on the drawn raster: a one-site run (the
// arrows of the observed, predicted and residual velocity) and a one-pole
// run (the pole, its error ellipse and its antipode). Maps are written as
// binary PPM; the map frame and GMT's mapproject turn degrees into pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "maps_test_support.h"
#include "result_files.h"

using namespace maps_test;

namespace {

const double PI = std::acos(-1.0);

// Pixels of one colour inside the frame.
std::vector<std::pair<int, int>> pixels_of(const Image& im, const Frame& f, Rgb colour) {
    std::vector<std::pair<int, int>> v;
    for (int y = static_cast<int>(f.top) + 3; y < static_cast<int>(f.bottom) - 2; ++y)
        for (int x = static_cast<int>(f.left) + 3; x < static_cast<int>(f.right) - 2; ++x)
            if (near_colour(im.at(x, y), colour)) v.push_back({x, y});
    return v;
}

struct Arrow {
    double length_px = 0;   // farthest pixel from the tail
    double azimuth = 0;     // of the pixels' centroid seen from the tail, degrees from north
    double tail_gap = 1e9;  // nearest pixel to the tail
    std::size_t n = 0;
};

Arrow measure(const std::vector<std::pair<int, int>>& pts, double tx, double ty) {
    Arrow a;
    double sx = 0, sy = 0;
    for (const auto& p : pts) {
        const double dx = p.first - tx, dy = p.second - ty;
        const double r = std::hypot(dx, dy);
        a.length_px = std::max(a.length_px, r);
        a.tail_gap = std::min(a.tail_gap, r);
        sx += dx;
        sy += dy;
    }
    a.n = pts.size();
    a.azimuth = std::atan2(sx, -sy) * 180.0 / PI;  // image y grows downwards
    return a;
}

// A number of a result record, at the columns of its layout.
double field(const std::string& line, const kelvor::Field& f) {
    return std::stod(kelvor::field_text(line, f));
}

// One site at 10E 45N moving 30 mm/yr east and 20 north, predicted with a
// pole at 0N 100E turning 0.3 deg/Myr (about 33 mm/yr southwards there).
TEST(MapPixels, OneSiteArrowsHaveTheirLengthAndAzimuth) {
    ScratchDir run;
    run.write("kelvor.drv", "2 0\nsite.vel\npole.txt\nnone\n");
    run.write("site.vel", "10.0 45.0 30.0 20.0 0.01 0.01 0.0 ONE1\n");
    run.write("pole.txt", "0.0 100.0 0.3\n");
    ASSERT_EQ(run_kelvor(run.path()).status, 0);

    const std::string region = "-R0/20/35/55", projection = "-JM20c";
    const double width = 20, vscale = 5, rscale = 10;  // mm/yr per cm
    const Result r = run_maps(run.path(), {"--region", "0/20/35/55", "--projection", "M", "--width",
                                           "20", "--velocity-scale", "5", "--residual-scale", "10",
                                           "--format", "ppm", "--dpi", "150"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The predicted and residual velocities as kelvor wrote them.
    const std::string vc = lines_of(slurp(run.file("velcalc.out"))).at(0);
    const std::string rc = lines_of(slurp(run.file("rescalc.out"))).at(0);
    const double pe = field(vc, kelvor::VELCALC.ve), pn = field(vc, kelvor::VELCALC.vn);
    const double re = field(rc, kelvor::RESCALC.ve), rn = field(rc, kelvor::RESCALC.vn);
    ASSERT_NEAR(pn, -33.36, 0.05);  // the fixture: southwards, far from the observed arrow

    double x, y;
    ASSERT_TRUE(mapproject(run.path(), region, projection, 10.0, 45.0, x, y));

    struct Case {
        const char* map;
        Rgb colour;
        double ve, vn, scale;
    };
    const Case cases[] = {
        {"velocities.ppm", {200, 0, 0}, 30.0, 20.0, vscale},  // observed
        {"velocities.ppm", {0, 80, 220}, pe, pn, vscale},     // predicted with the pole
        {"residuals.ppm", {31, 119, 180}, re, rn, rscale},    // residual, colour of plate 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " arrow " + std::to_string(c.ve) + " " +
                     std::to_string(c.vn));
        const Image im = read_ppm(run.file("maps/" + std::string(c.map)));
        const Frame f = find_frame(im);
        const double per_cm = (f.right - f.left) / width;
        EXPECT_NEAR(per_cm, 150 / 2.54, 1.0);  // the requested resolution
        double tx, ty;
        to_pixel(f, width, x, y, tx, ty);
        const Arrow a = measure(pixels_of(im, f, c.colour), tx, ty);
        ASSERT_GT(a.n, 100u);
        const double want = std::hypot(c.ve, c.vn) / c.scale * per_cm;
        EXPECT_LT(a.tail_gap, 3.0);  // the arrow starts at the site
        EXPECT_NEAR(a.length_px, want, 0.01 * want);
        const double daz = std::remainder(a.azimuth - std::atan2(c.ve, c.vn) * 180.0 / PI, 360.0);
        EXPECT_NEAR(daz, 0.0, 0.6);
    }
}

// Extent of one colour along a row or a column through (cx, cy), within
// `reach` pixels: the outermost pixels on either side.
bool extent(const Image& im, Rgb colour, int cx, int cy, int reach, bool along_row, double& lo,
            double& hi) {
    bool found = false;
    int first = 0, last = 0;
    for (int d = -reach; d <= reach; ++d) {
        const int x = along_row ? cx + d : cx;
        const int y = along_row ? cy : cy + d;
        if (x < 0 || y < 0 || x >= im.width || y >= im.height) continue;
        if (!near_colour(im.at(x, y), colour)) continue;
        if (!found) first = d;
        found = true;
        last = d;
    }
    if (!found) return false;
    lo = (along_row ? cx : cy) + first;
    hi = (along_row ? cx : cy) + last;
    return true;
}

// A Cartesian pole file for a pole on the equator at 100E whose error
// ellipse has semi-axes of 12 degrees (north-south) and 6 degrees:
// axis = sqrt(variance) / |omega| * r2d * sqrt(2).
std::string equator_pole() {
    const double w = 10.0, l = 100.0 * PI / 180.0, r2d = 180.0 / PI;
    const double vn = std::pow(12.0 * w / (r2d * std::sqrt(2.0)), 2);
    const double ve = std::pow(6.0 * w / (r2d * std::sqrt(2.0)), 2);
    const double vr = 1.0;  // rate variance
    const double s = std::sin(l), c = std::cos(l);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.9f %.9f 0.0\n%.9f %.9f 0.0 %.9f 0.0 %.9f\n", w * c, w * s,
                  ve * s * s + vr * c * c, (vr - ve) * s * c, ve * c * c + vr * s * s, vn);
    return buf;
}

TEST(MapPixels, OnePoleIsWhereGmtProjectsItWithFullEllipseAxesAndItsAntipode) {
    ScratchDir run;
    run.write("kelvor.drv", "1 0\nsite.vel\npole.txt\nnone\n");
    run.write("site.vel", "10.0 45.0 30.0 20.0 0.5 0.5 0.0 ONE1\n");
    run.write("pole.txt", equator_pole());
    ASSERT_EQ(run_kelvor(run.path()).status, 0);
    const std::vector<std::string> enu = lines_of(slurp(run.file("enupole.out")));
    ASSERT_EQ(enu.size(), 2u);
    const kelvor::PoleRecord& P = kelvor::ENUPOLE;
    const double lat = field(enu[0], P.lat), lon = field(enu[0], P.lon);
    const double smaj = field(enu[0], P.smaj), smin = field(enu[0], P.smin);
    const double az = field(enu[0], P.azimuth);
    const double alon = field(enu[1], P.lon), alat = field(enu[1], P.lat);
    // The fixture: as designed, and the antipode's longitude in (0, 360].
    ASSERT_NEAR(lon, 100.0, 1e-3);
    ASSERT_NEAR(smaj, 12.0, 0.05);
    ASSERT_NEAR(smin, 6.0, 0.05);
    ASSERT_NEAR(std::fabs(az), 0.0, 0.05);
    ASSERT_NEAR(alon, 280.0, 1e-3);

    const std::string region = "-R-180/180/-80/80", projection = "-JQ0/30c";
    const double width = 30;
    auto draw = [&](bool antipodes) {
        std::vector<std::string> args = {"--pole-region",
                                         "-180/180/-80/80",
                                         "--pole-projection",
                                         "Q0",
                                         "--width",
                                         "30",
                                         "--format",
                                         "ppm",
                                         "--dpi",
                                         "200"};
        if (antipodes) args.push_back("--antipodes");
        const Result r = run_maps(run.path(), args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_ppm(run.file("maps/poles.ppm"));
    };
    const Image plain = draw(false);
    const Image im = draw(true);
    const Frame f = find_frame(im);
    const double per_cm = (f.right - f.left) / width;
    const double per_deg = per_cm * width / 360.0;  // equidistant cylindrical
    const double pen = 1.2 / 72.0 * 200.0;          // ellipse pen width in pixels
    const Rgb plate1{31, 119, 180};

    double x, y, px, py;
    ASSERT_TRUE(mapproject(run.path(), region, projection, lon, lat, x, y));
    to_pixel(f, width, x, y, px, py);
    const int cx = static_cast<int>(std::lround(px)), cy = static_cast<int>(std::lround(py));
    const int reach = static_cast<int>(2.0 * per_cm);
    double l, h, t, b;
    // Across the pole, east to west and north to south, the outermost pixels
    // of its colour are its ellipse.
    ASSERT_TRUE(extent(im, plate1, cx, cy, reach, true, l, h));
    ASSERT_TRUE(extent(im, plate1, cx, cy, reach, false, t, b));
    EXPECT_NEAR((l + h) / 2, px, 2.0);
    EXPECT_NEAR((t + b) / 2, py, 2.0);
    EXPECT_NEAR(h - l + 1 - pen, 2 * smin * per_deg, 0.03 * 2 * smin * per_deg);
    EXPECT_NEAR(b - t + 1 - pen, 2 * smaj * per_deg, 0.03 * 2 * smaj * per_deg);

    // The antipode, written at longitude 280, is drawn at -80: the open star
    // (its outline, of the plate's colour) centred there.
    ASSERT_TRUE(mapproject(run.path(), region, projection, alon - 360.0, alat, x, y));
    to_pixel(f, width, x, y, px, py);
    const int ax = static_cast<int>(std::lround(px)), ay = static_cast<int>(std::lround(py));
    const int star = static_cast<int>(0.35 * per_cm);
    {
        // Only on request: the first map has the pole and no antipode.
        const Frame fp = find_frame(plain);
        double qx, qy;
        to_pixel(fp, width, x, y, qx, qy);
        EXPECT_FALSE(extent(plain, plate1, static_cast<int>(std::lround(qx)),
                            static_cast<int>(std::lround(qy)), star, true, l, h));
        ASSERT_TRUE(mapproject(run.path(), region, projection, lon, lat, qx, qy));
        to_pixel(fp, width, qx, qy, qx, qy);
        EXPECT_TRUE(extent(plain, plate1, static_cast<int>(std::lround(qx)),
                           static_cast<int>(std::lround(qy)), reach, true, l, h));
    }
    ASSERT_TRUE(extent(im, plate1, ax, ay, star, true, l, h));
    ASSERT_TRUE(extent(im, plate1, ax, ay, star, false, t, b));
    EXPECT_NEAR((l + h) / 2, px, 2.0);
    EXPECT_GT(h - l, 0.25 * per_cm);  // a star of 0.42 cm, not a stray pixel
    // A star's extremes are not symmetric north-south; its centre lies
    // between them.
    EXPECT_LT(t, py);
    EXPECT_GT(b, py);
}

}  // namespace
