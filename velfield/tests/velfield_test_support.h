// Support of the velfield tests that run the program: a fixture that runs
// the built velfield in a scratch folder, and its result files read back
// as lines, velocity records and rows of named columns.
#ifndef VELFIELD_TEST_SUPPORT_H
#define VELFIELD_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"

namespace velfield_test {

// Runs the built velfield in a scratch folder of its own.
class Run : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = testsupport::program_path("velfield");
        struct stat st;
        ASSERT_EQ(::stat(program_.c_str(), &st), 0) << program_;
    }
    testsupport::RunResult velfield(const std::vector<std::string>& args) {
        testsupport::RunOptions o;
        o.folder = dir_.path();
        return testsupport::run_program(program_, args, o);
    }

    testsupport::ScratchDir dir_;
    std::string program_;
};

using testsupport::lines_of;

// The fields of a line between the separators (a last empty field dropped).
// Pearson correlation of two series of equal length.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= a.size(), mb /= b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

inline std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

// The data lines of a file, '#' lines left out: the velocity records of a
// velocities.vel text.
inline std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(text))
        if (!l.empty() && l[0] != '#') out.push_back(l);
    return out;
}

// stations.csv as rows of named columns.
inline std::vector<std::map<std::string, std::string>> table(const std::string& csv) {
    const auto rows = lines_of(csv);
    std::vector<std::map<std::string, std::string>> out;
    if (rows.empty()) return out;
    const auto head = split(rows[0], ',');
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = split(rows[i], ',');
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < head.size() && k < f.size(); ++k) row[head[k]] = f[k];
        out.push_back(row);
    }
    return out;
}

}  // namespace velfield_test

#endif
