// Helpers shared by the output-stage tests: reading result files back, and
// comparing fixed-format fields.
#ifndef KELVOR_TEST_OUTPUT_UTIL_H
#define KELVOR_TEST_OUTPUT_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "result_files.h"

namespace kelvor_test {

namespace fs = std::filesystem;

// Independent reference of the rotation model: east and north velocity
// (mm/yr) at (lon, lat) degrees of a sphere of radius 6371008 m rotating
// with w (rad/yr), v = w x r projected on the local east and north axes.
inline void velocity(const double w[3], double lon, double lat, double& ve, double& vn) {
    const double R = 6371008.0;
    const double l = lon * M_PI / 180.0, f = lat * M_PI / 180.0;
    const double r[3] = {R * std::cos(f) * std::cos(l), R * std::cos(f) * std::sin(l),
                         R * std::sin(f)};
    const double v[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2],
                         w[0] * r[1] - w[1] * r[0]};
    ve = 1000.0 * (-std::sin(l) * v[0] + std::cos(l) * v[1]);
    vn = 1000.0 * (-std::sin(f) * std::cos(l) * v[0] - std::sin(f) * std::sin(l) * v[1] +
                   std::cos(f) * v[2]);
}

inline std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p);
    out << text;
}

// The number in columns [first, first + width) (1-based first column).
inline double field(const std::string& line, int first, int width) {
    if (static_cast<int>(line.size()) < first - 1 + width) return std::nan("");
    const std::string s = line.substr(first - 1, width);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? std::nan("") : v;
}

// A printed Fw.d value agrees with `expected` when they differ by at most
// half a unit in the last printed decimal.
inline ::testing::AssertionResult printed_near(const std::string& line, int first, int width,
                                               int decimals, double expected) {
    const double got = field(line, first, width);
    const double tol = 0.5 * std::pow(10.0, -decimals) + 1e-9;
    if (std::fabs(got - expected) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "columns " << first << "-" << first + width - 1 << " of \"" << line << "\" hold "
           << got << ", expected " << expected << " to " << decimals << " decimals";
}

// The same for field `f` of a result record (result_files.h).
inline double field(const std::string& line, const kelvor::Field& f) {
    return field(line, f.first + 1, f.width);
}
inline ::testing::AssertionResult printed_near(const std::string& line, const kelvor::Field& f,
                                               double expected) {
    return printed_near(line, f.first + 1, f.width, f.decimals, expected);
}

}  // namespace kelvor_test

#endif
