// Support of the kelvor-maps tests: scratch run folders, runs of the built
// kelvor and kelvor-maps, and GMT's own projection of points in degrees,
// to turn them into pixels of the map (testsupport's rasters).
#ifndef KELVOR_MAPS_TEST_SUPPORT_H
#define KELVOR_MAPS_TEST_SUPPORT_H

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport.h"

namespace maps_test {

using testsupport::ScratchDir;
using testsupport::slurp;
using Result = testsupport::RunResult;

// The repository, for the shipped example (set by the build).
inline std::string source_dir() {
    return MAPS_TEST_SOURCE_DIR;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Runs `command` (a shell command line) in `folder`, with `input` on its
// standard input.
inline Result run_in(const std::string& folder, const std::string& command,
                     const std::string& input = std::string()) {
    testsupport::RunOptions options;
    options.folder = folder;
    options.input = input;
    return testsupport::run_program("/bin/sh", {"-c", command}, options);
}

inline Result run_kelvor(const std::string& folder) {
    testsupport::RunOptions options;
    options.folder = folder;
    return testsupport::run_program(testsupport::program_path("kelvor"), {}, options);
}

// Runs kelvor-maps in `folder` with the arguments and environment settings
// such as "PATH=/x" over the test's own.
inline Result run_maps(const std::string& folder, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
    testsupport::RunOptions options;
    options.folder = folder;
    options.env = env;
    return testsupport::run_program(testsupport::program_path("kelvor-maps"), args, options);
}

using testsupport::lines_of;

// ------------------------------------------------------------ rasters
// The PPM reader, the frame finder and the projection of points are
// testsupport's, shared with the figure tests.

using testsupport::find_frame;
using testsupport::Frame;
using testsupport::Image;
using testsupport::near_colour;
using testsupport::png_size;
using testsupport::read_ppm;
using testsupport::Rgb;
using testsupport::to_pixel;

// Map coordinates (cm from the lower left corner of the map) of a point in
// degrees (testsupport::mapproject).
inline bool mapproject(const std::string& folder, const std::string& region,
                       const std::string& projection, double lon, double lat, double& x,
                       double& y) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", lon);
    return testsupport::mapproject(folder, region, projection, text, lat, x, y);
}

}  // namespace maps_test

#endif
