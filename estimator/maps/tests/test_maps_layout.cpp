// The map layout kelvor-maps chooses from the data, without GMT: region
// (world or extent plus margin, across the date line), the central
// meridian of world maps, option parsing of regions and projections, and
// the arrow scales.
#include <gtest/gtest.h>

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

}  // namespace
