// The fixed-site lists shipped in examples/zheng2017 on the published
// velocities of Zheng et al. (2017), run as the README's recipe runs them:
// the figures the README quotes (stable Eurasia's residual rotation, the
// fit, India's pole relative to Eurasia) come back, and the duplicated
// station name TALA is named in a note when it is listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_kelvor.h"

namespace fs = std::filesystem;
using testsupport::ScratchDir;

namespace {

const fs::path DATA = fs::path(KELVOR_DATA_DIR) / "zheng2017" / "zheng2017_india_eurasia.vel";
const fs::path LISTS = fs::path(KELVOR_SOURCE_DIR) / "examples" / "zheng2017";

// The first line of `text` that holds `part`, or "".
std::string line_with(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(part) != std::string::npos) return line;
    return "";
}

// A scratch run folder set up as in the README: the velocity file linked
// under a short name, both lists copied, a driver naming `list`.
struct ZhengRun {
    ScratchDir dir;
    explicit ZhengRun(const std::string& list, const std::string& extra = "") {
        fs::create_symlink(DATA, dir.file("zheng2017.vel"));
        for (const char* f : {"stable_eurasia.fix", "india_eurasia.fix"})
            dir.write(f, testsupport::slurp((LISTS / f).string()) + extra);
        dir.write("kelvor.drv", "0 0\nzheng2017.vel\nnone\n" + list + "\n");
    }
};

class ZhengExample : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(DATA))
            GTEST_SKIP() << "the Zheng et al. (2017) velocities are not in " << DATA.string()
                         << ": the shipped lists are not checked";
    }
};

TEST_F(ZhengExample, StableEurasiaHasNoRotationLeft) {
    ZhengRun run("stable_eurasia.fix");
    const testsupport::RunResult r = kelvor_test::run_kelvor(run.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // every entry names one site
    EXPECT_EQ(r.out.rfind(" Read fixed sites = 23\n End of filein \n"
                          " Fixed sites found in velocity file = 23\n"
                          " Total sites found in velocity file = 2576\n found 1 plates\n",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(line_with(r.out, "dof       ="), "  dof       =         43");
    EXPECT_EQ(line_with(r.out, "CHI^2/dof ="), "  CHI^2/dof =      1.726");
    // 0.007 +- 0.003 deg/Myr: the frame is stable Eurasia's.
    EXPECT_EQ(line_with(run.dir.read("enupole.out"), "EU    POLE"),
              "   -24.031   -65.253   0.007    22.1    10.8     8.6   0.003  EU    POLE");
}

TEST_F(ZhengExample, IndiaRotatesRelativeToEurasia) {
    ZhengRun run("india_eurasia.fix");
    const testsupport::RunResult r = kelvor_test::run_kelvor(run.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" Read fixed sites = 30\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" found 2 plates\n"), std::string::npos) << r.out;
    // India relative to Eurasia: 27.9 N, 13.2 E, 0.362 +- 0.029 deg/Myr.
    EXPECT_EQ(line_with(run.dir.read("enupole.out"), "INEU  POLE"),
              "    27.893    13.223   0.362    11.3     1.0    77.2   0.029  INEU  POLE");
}

// Listed, TALA fixes both stations of that name, and kelvor says so.
TEST_F(ZhengExample, TalaListedSelectsBothStationsWithANote) {
    ZhengRun run("stable_eurasia.fix", "TALA EU\n");
    const testsupport::RunResult r = kelvor_test::run_kelvor(run.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" Read fixed sites = 24\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Fixed sites found in velocity file = 25\n"), std::string::npos);
    EXPECT_EQ(r.err,
              "kelvor: note: stable_eurasia.fix: 1 name selects several sites of the velocity "
              "file, each of them a fixed site: \"TALA\" (line 34) at velocity file lines 1571, "
              "1776\n");
}

}  // namespace
