// The map layout kelvor-maps chooses from the data, without GMT: region
// (world or extent plus margin, across the date line), the central
// meridian of world maps, option parsing of regions and projections, the
// arrow scales, the thinning of crowded maps, the legend's and scale bar's
// texts, and the outline of a pole's error ellipse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "maps.h"

using kelvor_maps::Region;

namespace {

struct RegionCase {
    const char* what;
    std::vector<double> lon, lat;
    bool world;
    double west, east, south, north;  // regional maps
    double lon0;                      // world maps
};

TEST(MapsLayout, RegionFromTheSites) {
    const RegionCase cases[] = {
        {"no site", {}, {}, true, 0, 0, 0, 0, 0},
        // Extent plus at least 1.5 degrees, rounded outwards to degrees.
        {"one site", {10}, {45}, false, 8, 12, 43, 47, 0},
        // 15 % of the extent on every side.
        {"a region", {-120, -100, -80}, {30, 40, 50}, false, -126, -74, 27, 53, 0},
        // Two sites 15 degrees apart across the date line: one region that
        // runs past 180, not a world map.
        {"across the date line", {170, -175}, {-20, -10}, false, 167, 188, -22, -8, 0},
        // Spread over the world: the edge of the map runs through the widest
        // empty band of longitudes (20E to 150E here), so the map is centred
        // near its opposite meridian, 95W, rounded to 10 degrees.
        {"world, edge in Asia",
         {-100, -80, 0, 20, 150},
         {40, 40, 50, -30, -35},
         true,
         0,
         0,
         0,
         0,
         -90},
        // The widest band holds 180: centred on Greenwich.
        {"world, edge on 180", {-120, -60, 0, 60, 120}, {0, 0, 0, 0, 0}, true, 0, 0, 0, 0, 0},
        // The widest band holds Greenwich: centred on 180.
        {"world, edge on 0", {60, 120, 180, -120, -60}, {0, 0, 0, 0, 0}, true, 0, 0, 0, 0, 180},
        // From pole to pole in a narrow band of longitudes.
        {"north to south", {10, 12}, {-50, 60}, true, 0, 0, 0, 0, 0},
        // Near the pole a Mercator map stops at 84N.
        {"arctic", {10, 20}, {86, 87}, false, 8, 22, 81, 84, 0},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.what);
        double lon0 = -999;
        const Region r = kelvor_maps::choose_region(c.lon, c.lat, lon0);
        EXPECT_EQ(r.world, c.world);
        if (c.world) {
            EXPECT_DOUBLE_EQ(lon0, c.lon0);
        } else {
            EXPECT_DOUBLE_EQ(r.west, c.west);
            EXPECT_DOUBLE_EQ(r.east, c.east);
            EXPECT_DOUBLE_EQ(r.south, c.south);
            EXPECT_DOUBLE_EQ(r.north, c.north);
        }
    }
}

TEST(MapsLayout, RegionOption) {
    const Region r = kelvor_maps::parse_region("-130/-60.5/20/55", "--region");
    EXPECT_FALSE(r.world);
    EXPECT_DOUBLE_EQ(r.west, -130);
    EXPECT_DOUBLE_EQ(r.east, -60.5);
    EXPECT_DOUBLE_EQ(r.south, 20);
    EXPECT_DOUBLE_EQ(r.north, 55);
    EXPECT_EQ(kelvor_maps::region_arg(r), "-R-130/-60.5/20/55");
    for (const char* w : {"world", "d", "g"})
        EXPECT_TRUE(kelvor_maps::parse_region(w, "--region").world) << w;

    const char* bad[] = {"",          "1/2/3",      "1/2/3/4/5",  "a/2/3/4",    "1//3/4",
                         "20/10/0/5", "0/10/50/40", "0/10/-95/0", "0/400/0/10", "0/10/0/91"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        try {
            kelvor_maps::parse_region(b, "--region");
            ADD_FAILURE() << "accepted";
        } catch (const kelvor_maps::Failure& f) {
            EXPECT_NE(f.message.find("--region"), std::string::npos) << f.message;
            EXPECT_NE(f.message.find(std::string("\"") + b + "\""), std::string::npos) << f.message;
        }
    }
}

TEST(MapsLayout, ProjectionTakesTheWidth) {
    struct Case {
        const char* code;
        double width;
        const char* arg;
    };
    const Case cases[] = {
        {"M", 16, "-JM16c"},
        {"m", 16, "-JM16c"},  // a width, never a scale
        {"N0", 16, "-JN0/16c"},
        {"N-150", 12.5, "-JN-150/12.5c"},
        {"L-100/40/30/50", 20, "-JL-100/40/30/50/20c"},
        {"Poly", 16, "-JPoly/16c"},
        {"Kf", 16, "-JKf16c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kelvor_maps::projection_arg(c.code, c.width), c.arg) << c.code;
}

TEST(MapsLayout, ArrowScale) {
    // The median arrow 1 cm long ...
    EXPECT_DOUBLE_EQ(kelvor_maps::choose_scale({10, 20, 30}, 1.0, 3.2), 20.0);
    // ... unless the long ones would pass the limit (98th percentile).
    std::vector<double> m(100, 1.0);
    m[98] = 64;
    m[99] = 64;
    EXPECT_DOUBLE_EQ(kelvor_maps::choose_scale(m, 1.0, 3.2), 20.0);
    // Nothing moves: 1 mm/yr at the typical length.
    EXPECT_DOUBLE_EQ(kelvor_maps::choose_scale({}, 2.0, 3.2), 0.5);
    EXPECT_DOUBLE_EQ(kelvor_maps::choose_scale({0, 0}, 1.0, 3.2), 1.0);

    // The legend arrow: a round velocity near 1.5 cm.
    struct Case {
        double scale, v;
    };
    const Case cases[] = {{10, 20}, {30, 50}, {0.33, 0.5}, {3, 5}, {1, 2}, {60, 100}, {0.07, 0.1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(kelvor_maps::legend_velocity(c.scale), c.v) << c.scale;
}

// Thinning: points taken in the given order, each drawn unless a point drawn
// before it lies closer than the least distance; the ones always drawn are
// drawn whatever their neighbours; points without a position never.
TEST(MapsLayout, ThinningKeepsTheFirstOfCrowdedPoints) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> x, y;
        std::vector<std::size_t> order;
        std::vector<bool> always;
        double min_cm;
        std::vector<bool> drawn;
    };
    const Case cases[] = {
        {"a row 0.1 cm apart: every third point",
         {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
         {0, 0, 0, 0, 0, 0, 0},
         {0, 1, 2, 3, 4, 5, 6},
         {},
         0.25,
         {true, false, false, true, false, false, true}},
        {"the order decides which of two close points",
         {0, 0.1},
         {0, 0},
         {1, 0},
         {},
         0.25,
         {false, true}},
        {"exactly the least distance apart: both",
         {0, 0.25},
         {0, 0},
         {0, 1},
         {},
         0.25,
         {true, true}},
        {"diagonal neighbours across grid cells",
         {0.24, 0.26, 0.9},
         {0.24, 0.26, 0.9},
         {0, 1, 2},
         {},
         0.25,
         {true, false, true}},
        {"always drawn, however close; the others give way",
         {0, 0.05, 0.1},
         {0, 0, 0},
         {2, 1, 0},
         {true, true, false},
         0.25,
         {true, true, false}},
        {"no least distance: all", {0, 0}, {0, 0}, {0, 1}, {}, 0, {true, true}},
        {"no position: never", {nan, 0}, {0, 0}, {0, 1}, {true, false}, 0.25, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kelvor_maps::thin_points(c.x, c.y, c.order, c.always, c.min_cm), c.drawn);
    }
}

TEST(MapsLayout, SpacingAndTheArrowLengthFromIt) {
    // A 4 x 3 grid 0.5 cm apart: every point's nearest neighbour is 0.5 cm
    // away; the median ignores one outlier far away.
    std::vector<double> x, y;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            x.push_back(0.5 * i);
            y.push_back(0.5 * j);
        }
    x.push_back(10);
    y.push_back(10);
    EXPECT_DOUBLE_EQ(kelvor_maps::median_spacing(x, y), 0.5);
    EXPECT_DOUBLE_EQ(kelvor_maps::median_spacing({1}, {1}), 0.0);
    EXPECT_DOUBLE_EQ(kelvor_maps::median_spacing({0, 3}, {0, 4}), 5.0);
    // 1.5 times the spacing, within 0.3 cm and width / 16.
    EXPECT_DOUBLE_EQ(kelvor_maps::typical_arrow_cm(0.5, 16), 0.75);
    EXPECT_DOUBLE_EQ(kelvor_maps::typical_arrow_cm(0.1, 16), 0.3);
    EXPECT_DOUBLE_EQ(kelvor_maps::typical_arrow_cm(3, 16), 1.0);
    EXPECT_DOUBLE_EQ(kelvor_maps::typical_arrow_cm(3, 32), 2.0);
    EXPECT_DOUBLE_EQ(kelvor_maps::typical_arrow_cm(0, 16), 1.0);  // one site
}

TEST(MapsLayout, LegendAndScaleBarTexts) {
    EXPECT_EQ(kelvor_maps::arrow_label("observed", 100, 50),
              "observed: the arrow shows 100 mm/yr (1 cm = 50 mm/yr)");
    EXPECT_EQ(kelvor_maps::arrow_label("residual", 2, 1.23456),
              "residual: the arrow shows 2 mm/yr (1 cm = 1.23 mm/yr)");
    // A round length near a fifth of the map's width.
    const double cases[][2] = {{3000, 500}, {9100, 2000}, {500, 100}, {40, 10}, {12000, 2000}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(kelvor_maps::scale_bar_km(c[0]), c[1]) << c[0];

    kelvor_maps::Pole p;
    p.code1 = "EU";
    p.code2 = "  ";
    p.rate = 0.2544;
    p.rate_sigma = 0.0012;
    EXPECT_EQ(kelvor_maps::pole_label(p, false), "EU 0.254 \261 0.001\260/Myr");
    EXPECT_EQ(kelvor_maps::pole_label(p, true), "EU (antipode)");
    p.code2 = "NA";
    p.rate_sigma_ok = false;  // a field of asterisks
    EXPECT_EQ(kelvor_maps::pole_label(p, false), "EUNA 0.254\260/Myr");
}

// Angular distance (degrees) between two points on the sphere.
double arc(double lon1, double lat1, double lon2, double lat2) {
    const double d = std::acos(-1.0) / 180;
    const double c = std::sin(lat1 * d) * std::sin(lat2 * d) +
                     std::cos(lat1 * d) * std::cos(lat2 * d) * std::cos((lon2 - lon1) * d);
    return std::acos(std::max(-1.0, std::min(1.0, c))) / d;
}

// The outline of an error ellipse: its axes' ends at the semi-axes from
// the centre along the azimuth and across it, every point between them,
// closed, and with longitudes that run on across 180 without a jump.
TEST(MapsLayout, EllipseOutline) {
    struct Case {
        double lon, lat, azimuth, smaj, smin;
    } const cases[] = {{100, 0, 0, 12, 6}, {178, 30, 60, 8, 3}, {-179, -45, -20, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lon);
        const auto pts = kelvor_maps::ellipse_outline(c.lon, c.lat, c.azimuth, c.smaj, c.smin, 72);
        ASSERT_EQ(pts.size(), 73u);
        EXPECT_NEAR(pts.front().first, pts.back().first, 1e-9);
        EXPECT_NEAR(pts.front().second, pts.back().second, 1e-9);
        // The end of the major axis, and of the minor axis a quarter on.
        EXPECT_NEAR(arc(c.lon, c.lat, pts[0].first, pts[0].second), c.smaj, 1e-9);
        EXPECT_NEAR(arc(c.lon, c.lat, pts[18].first, pts[18].second), c.smin, 1e-9);
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const double r = arc(c.lon, c.lat, pts[k].first, pts[k].second);
            EXPECT_GE(r, c.smin - 1e-9);
            EXPECT_LE(r, c.smaj + 1e-9);
            if (k > 0) {
                EXPECT_LT(std::fabs(pts[k].first - pts[k - 1].first), 10.0);
            }
        }
    }
    // At the equator with azimuth 0 the major axis runs north.
    const auto eq = kelvor_maps::ellipse_outline(100, 0, 0, 12, 6, 4);
    EXPECT_NEAR(eq[0].first, 100, 1e-9);
    EXPECT_NEAR(eq[0].second, 12, 1e-9);
    EXPECT_NEAR(eq[1].first, 106, 1e-9);
    EXPECT_NEAR(eq[1].second, 0, 1e-9);
    // Across the date line: longitudes past 180 rather than a jump to -180.
    const auto dl = kelvor_maps::ellipse_outline(178, 0, 0, 6, 6, 4);
    EXPECT_NEAR(dl[1].first, 184, 1e-9);
}

}  // namespace
