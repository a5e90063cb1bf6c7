// End-to-end runs of the built kelvor in a scratch directory: console
// output of the input stage and the fit report, exit status and the
// message of every refused input, and result files left untouched by a
// refused run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_kelvor.h"
#include "test_fit_support.h"

using kelvor_test::RunResult;
using testsupport::lines_of;
using testsupport::ScratchDir;

namespace {

// Runs kelvor in the scratch folder with default run options.
RunResult run_kelvor(const ScratchDir& dir) {
    return kelvor_test::run_kelvor(dir.path());
}

// Two plates of four sites each on the equator at longitudes 0, 90, 180
// and -90, and one site that is not fixed. On the equator every east
// velocity measures 1000*bigr*wz, and the north velocities measure -wy,
// wx, wy, -wx (times 1000*bigr), so the estimate is a set of plain means.
// Plate NA (sigma 0.5): east 11 13 16 20 -> 15, residuals -4 -2 1 5;
// north 3 4 -1 -2 -> residuals 1 1 1 1; chi2 = 50/0.25 = 200.
// Plate EU (sigma 1): east 5 5 7 7 -> 6, residuals -1 -1 1 1; north 2 1 0 1
// -> residuals 1 1 1 1; chi2 = 8. Together chi2 208 on 16 - 6 = 10 dof.
// covomega of NA = diag(1/8, 1/8, 1/16)/(1000 bigr)^2 (EU: four times
// that), so every site has model variances 1/16, 1/8 (EU 1/4, 1/2) and
// importances 0.25 east, 0.50 north: eight equal sites of 12.5 %.
// dchi2 = rE^2/(sE^2 + 1/16) + rN^2/(sN^2 + 1/8) for NA: 53.87 15.47 5.87
// 82.67; for EU 1/1.25 + 1/1.5 = 1.47. WRMS east of NA sqrt(46/4) = 3.391.
const char* const VEL_EQUATOR =
    "   0.0  0.0  11.0   3.0  0.5 0.5 0.0 NA01\n"
    "   0.0  0.0   5.0   2.0  1.0 1.0 0.0 EU01\n"
    "  90.0  0.0  13.0   4.0  0.5 0.5 0.0 NA02\n"
    "  90.0  0.0   5.0   1.0  1.0 1.0 0.0 EU02\n"
    " 180.0  0.0  16.0  -1.0  0.5 0.5 0.0 NA03\n"
    " 180.0  0.0   7.0   0.0  1.0 1.0 0.0 EU03\n"
    " -90.0  0.0  20.0  -2.0  0.5 0.5 0.0 NA04\n"
    " -90.0  0.0   7.0   1.0  1.0 1.0 0.0 EU04\n"
    "  45.0 30.0   1.0   1.0  1.0 1.0 0.0 FREE\n";
// FREE is left out of the list, which gives the console counts of 8 fixed sites out of 9.
const char* const FIX_EQUATOR =
    "NA01 NA\nNA02 NA\nNA03 NA\nNA04 NA\nEU01 EU\nEU02 EU\nEU03 EU\nEU04 EU\n";

// The expected standard output of the estimating run, compared line by line from the top. Each
// site's Tot is 0.25 + 0.50 = 0.75, its share is 0.75/6 = 12.5 %, and the eight Tots sum to 6, the
// number of rotation components (three per plate). The "sum = 6" entry is only a marker. Each
// plate has 8 - 3 = 5 dof, so NA gives 200/5 = 40, and NA's total WRMS is sqrt((46 + 4)/8) = 2.5.
// The DCHI2 rows are quantiles of a chi-square with 2 dof; for example, 90 % gives -2 ln(0.1) =
// 4.61.
const std::vector<std::string> CONSOLE_EQUATOR = {
    " Read fixed sites = 8",
    " End of filein ",
    " Fixed sites found in velocity file = 8",
    " Total sites found in velocity file = 9",
    " found 2 plates",
    " ----------------------------------",
    "  CHI2      =    208.000",
    "  dof       =         10",
    "  CHI^2/dof =     20.800",
    " ----------------------------------",
    " Data Importance Table",
    "      Site      East     North      Tot        %        %cum",
    "      NA01      0.25      0.50      0.75      12.5      12.5    NA  Data Importance Table",
    "      EU01      0.25      0.50      0.75      12.5      25.0    EU  Data Importance Table",
    "      NA02      0.25      0.50      0.75      12.5      37.5    NA  Data Importance Table",
    "      EU02      0.25      0.50      0.75      12.5      50.0    EU  Data Importance Table",
    "      NA03      0.25      0.50      0.75      12.5      62.5    NA  Data Importance Table",
    "      EU03      0.25      0.50      0.75      12.5      75.0    EU  Data Importance Table",
    "      NA04      0.25      0.50      0.75      12.5      87.5    NA  Data Importance Table",
    "      EU04      0.25      0.50      0.75      12.5     100.0    EU  Data Importance Table",
    "sum = 6",  // checked by value below
    " ----------------------------------",
    "    %      DCHI2 (2dof)",
    "   68.3     2.30 ",
    "   90.0     4.61 ",
    "   95.4     6.17 ",
    "   99.0     9.21 ",
    "   99.99   18.40 ",
    " -----------------------------------------------------",
    " PLATE NA",
    " Residuals:",
    "      E(mm/yr)    N(mm/yr)      sigE        sigN      Fix_Sta       dchi2",
    "       -4.00        1.00        0.50        0.50        NA01       53.87    NA",
    "       -2.00        1.00        0.50        0.50        NA02       15.47    NA",
    "        1.00        1.00        0.50        0.50        NA03        5.87    NA",
    "        5.00        1.00        0.50        0.50        NA04       82.67    NA",
    " WRMS (mm/yr): East    North     Tot",
    "            3.391     1.000     2.500",
    "  RMS (mm/yr): East    North",
    "            3.391     1.000",
    "  CHI2      =    200.000",
    "  dof       =          5",
    "  CHI^2/dof =     40.000",
    " ===================================================",
    " PLATE EU",
    " Residuals:",
    "      E(mm/yr)    N(mm/yr)      sigE        sigN      Fix_Sta       dchi2",
    "       -1.00        1.00        1.00        1.00        EU01        1.47    EU",
    "       -1.00        1.00        1.00        1.00        EU02        1.47    EU",
    "        1.00        1.00        1.00        1.00        EU03        1.47    EU",
    "        1.00        1.00        1.00        1.00        EU04        1.47    EU",
    " WRMS (mm/yr): East    North     Tot",
    "            1.000     1.000     1.000",
    "  RMS (mm/yr): East    North",
    "            1.000     1.000",
    "  CHI2      =      8.000",
    "  dof       =          5",
    "  CHI^2/dof =      1.600",
    " ===================================================",
    "Multi-Plate Statistics",
    "  CHI2      =    208.000",
    "  dof       =         10",
    "  CHI^2/dof =     20.800",
    " ----------------------------------",
};

// Checks the whole console report for the equator data, the line that follows it, and that all
// five result files exist.
TEST(CliKelvor, EstimatingRunPrintsCountsAndFitReport) {
    ScratchDir dir;
    // Mode 0 with "none" on the pole-file line; the run must succeed without any pole file.
    dir.write("kelvor.drv", "0 0\nvel.dat\nnone\nfix.dat\n");
    dir.write("vel.dat", VEL_EQUATOR);
    dir.write("fix.dat", FIX_EQUATOR);
    const RunResult r = run_kelvor(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> out = lines_of(r.out);
    // The size must be strictly greater so that the line just after the report, read below,
    // exists.
    ASSERT_GT(out.size(), CONSOLE_EQUATOR.size());
    for (std::size_t i = 0; i < CONSOLE_EQUATOR.size(); ++i) {
        SCOPED_TRACE("console line " + std::to_string(i + 1));
        // The sum line is matched by prefix and value: it must start with " sum = ", and the
        // number after those 7 characters must lie within 1e-12 of 6.
        if (CONSOLE_EQUATOR[i] == "sum = 6") {
            // The sum is printed in full precision: 6 up to rounding.
            ASSERT_EQ(out[i].rfind(" sum = ", 0), 0u) << out[i];
            EXPECT_NEAR(std::stod(out[i].substr(7)), 6.0, 1e-12);
            continue;
        }
        EXPECT_EQ(out[i], CONSOLE_EQUATOR[i]);
    }
    // The output stage follows the report.
    EXPECT_EQ(out[CONSOLE_EQUATOR.size()], " Scrive residui/poli per NA");
    for (const char* f :
         {"velcalc.out", "rescalc.out", "addcalc.out", "enupole.out", "xyzpole.out"})
        EXPECT_TRUE(dir.exists(f)) << f;
    // One record per site for each plate's rotation: 9 sites times 2 plates.
    EXPECT_EQ(lines_of(dir.read("velcalc.out")).size(), 18u);  // 9 sites x 2 plates
}

// In modes 1 and 2 the rotation comes from pole.dat and no fixed-site list is read. There is no
// "Read fixed sites" line and no fit report, and the single rotation is labelled RF.
TEST(CliKelvor, AprioriModesPrintOnlyTheirCounts) {
    struct Case {
        const char* label;
        const char* drv;
        const char* pole;
    };
    // Mode 2 reads latitude, longitude and rate, here a pole at latitude 90. Mode 1 reads a
    // Cartesian rotation on one line and its covariance (xx xy xz yy yz zz) on the next, here the
    // identity. The fourth driver line names no existing file, and the run must still succeed.
    const Case cases[] = {
        {"geographic pole, mode 2", "2 0\nvel.dat\npole.dat\nnot used\n", "90.0 0.0 0.5\n"},
        {"Cartesian pole, mode 1", "1 1\nvel.dat\npole.dat\n\n", "0 0 8.7266\n1 0 0 1 0 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        dir.write("kelvor.drv", c.drv);
        dir.write("pole.dat", c.pole);
        dir.write("vel.dat", VEL_EQUATOR);
        const RunResult r = run_kelvor(dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_GE(out.size(), 4u);
        // Without a fixed-site list the console starts at " End of filein ", the first of three
        // count lines.
        EXPECT_EQ(out[0], " End of filein ");
        EXPECT_EQ(out[1], " Fixed sites found in velocity file = 0");
        EXPECT_EQ(out[2], " Total sites found in velocity file = 9");
        EXPECT_EQ(out[3], " Scrive residui/poli per RF");
        // Every predicted site record carries the plate code RF.
        const std::vector<std::string> vel = lines_of(dir.read("velcalc.out"));
        // One record per site, since there is only one rotation.
        ASSERT_EQ(vel.size(), 9u);
        // The last two characters of each record are the plate code.
        for (const std::string& l : vel) EXPECT_EQ(l.substr(l.size() - 2), "RF");
    }
}

// Each case starts from an empty folder holding only its listed files plus an old velcalc.out. A
// refused run must exit with status 1 and the exact message, leave that file alone, create no
// rescalc.out and print no fit report.
TEST(CliKelvor, RefusedInputsGiveOneMessageAndLeaveResultsAlone) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> files;
        const char* err;  // whole stderr
    };
    // Mode 0 with the word "none" on the pole-file line, as in the estimating run.
    const std::string drv0 = "0 0\nvel.dat\nnone\nfix.dat\n";
    // The driver reads only the first 35 characters of a file-name line. This 39-character name is
    // therefore cut to "velocities_of_the_whole_network.dat", a file that does not exist even
    // though the full name does.
    const std::string longname = "velocities_of_the_whole_network.dat.txt";  // 39
    const Case cases[] = {
        {"no driver",
         {{"vel.dat", VEL_EQUATOR}},
         "kelvor: cannot open driver file \"kelvor.drv\": No such file or directory\n"},
        {"missing velocity file",
         {{"kelvor.drv", drv0}, {"fix.dat", FIX_EQUATOR}},
         "kelvor: kelvor.drv:2: cannot open velocity file \"vel.dat\": No such file or "
         "directory\n"},
        {"missing fixed-site list",
         {{"kelvor.drv", drv0}, {"vel.dat", VEL_EQUATOR}},
         "kelvor: kelvor.drv:4: cannot open fixed-site list \"fix.dat\": No such file or "
         "directory\n"},
        {"file name longer than 35 characters",
         {{"kelvor.drv", "0 0\n" + longname + "\nnone\nfix.dat\n"},
          {longname, VEL_EQUATOR},
          {"fix.dat", FIX_EQUATOR}},
         "kelvor: kelvor.drv:2: cannot open velocity file \"velocities_of_the_whole_network.dat\": "
         "No such file or directory (a file name is the first 35 characters of its line; "
         "this line has 39)\n"},
        {"missing pole file",
         {{"kelvor.drv", "2 0\nvel.dat\npole.dat\n\n"}, {"vel.dat", VEL_EQUATOR}},
         "kelvor: kelvor.drv:3: cannot open geographic pole file \"pole.dat\": No such file "
         "or directory\n"},
        {"pole mode 4",
         {{"kelvor.drv", "4 0\nvel.dat\nnone\nfix.dat\n"}},
         "kelvor: kelvor.drv:1: expected a pole mode of 0, 1 or 2, found \"4\"\n"},
        {"driver cut short",
         {{"kelvor.drv", "0 0\nvel.dat\n"}},
         "kelvor: kelvor.drv: expected the pole file name after line 2, found the end of "
         "the file\n"},
        {"pole file cut short",
         {{"kelvor.drv", "2 0\nvel.dat\npole.dat\n\n"},
          {"vel.dat", VEL_EQUATOR},
          {"pole.dat", "90.0 0.0\n"}},
         "kelvor: pole.dat: expected the pole latitude, longitude and rotation rate after "
         "line 1, found the end of the file\n"},
        {"a value that is not a number",
         {{"kelvor.drv", drv0},
          {"fix.dat", FIX_EQUATOR},
          {"vel.dat", "0 0 1 2 0.5 0.5 0 NA01\n90 0 1 2 O.5 0.5 0 NA02\n"}},
         "kelvor: vel.dat:2: expected a number (east sigma), found \"O.5\"\n"},
        {"no fixed site",
         {{"kelvor.drv", drv0}, {"vel.dat", VEL_EQUATOR}, {"fix.dat", "XXXX NA\n"}},
         "kelvor: expected at least one fixed site, found none: no entry of fixed-site list "
         "\"fix.dat\" (1 entry) names a site of velocity file \"vel.dat\"\n"},
        {"a list of names without plate codes",
         {{"kelvor.drv", drv0}, {"vel.dat", VEL_EQUATOR}, {"fix.dat", "NA01\nNA02\nNA03\n"}},
         "kelvor: fix.dat:2: expected the plate code (2 characters) of site \"NA01\" of line 1, "
         "found \"NA02\", which looks like the next site name: an entry is NAME PL on one line\n"},
        {"a plate with one site",
         {{"kelvor.drv", drv0},
          {"vel.dat", VEL_EQUATOR},
          {"fix.dat", "NA01 NA\nNA02 NA\nEU03 EU\n"}},
         "kelvor: plate \"EU\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 1 fixed site\n"},
        {"a plate on one position and its antipode",
         {{"kelvor.drv", drv0},
          {"vel.dat", VEL_EQUATOR},
          {"fix.dat", "NA01 NA\nNA03 NA\nEU01 NA\n"}},
         "kelvor: plate \"NA\": expected at least two fixed sites at least 1 km apart (a site's "
         "antipode counting as its position), found 3 fixed sites spread over less than 1 mm\n"},
        {"a zero sigma",
         {{"kelvor.drv", drv0},
          {"fix.dat", FIX_EQUATOR},
          {"vel.dat", "0 0 1 2 0.5 0.5 0 NA01\n90 0 1 2 0.5 0 0 NA02\n180 0 1 2 1 1 0 NA03\n"}},
         "kelvor: vel.dat:2: expected a north sigma from 1e-6 to 1e6 (mm/yr) for fixed site "
         "\"NA02\", found \"0\"\n"},
        // 2026-12-17: a covariance just short of singular made the weighted
        // system singular, and the message blamed the sites' positions.
        {"a covariance singular to working precision",
         {{"kelvor.drv", drv0},
          {"fix.dat", "NA01 NA\nNA02 NA\nNA03 NA\n"},
          {"vel.dat",
           "0 0 1 2 0.5 0.5 0.99999999999999 NA01\n90 0 1 2 0.5 0.5 0 NA02\n"
           "180 30 1 2 1 1 0 NA03\n"}},
         "kelvor: plate \"NA\": expected a fit that its fixed sites' covariances can weight, "
         "found the weighted system numerically singular; the covariance closest to singular "
         "is that of fixed site \"NA01\" (sigmas 0.5 and 0.5, correlation 0.99999999999999)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        for (const auto& [name, text] : c.files) dir.write(name, text);
        // A result from before this run; the refused run must leave it unchanged.
        dir.write("velcalc.out", "result of an earlier run\n");
        const RunResult r = run_kelvor(dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.read("velcalc.out"), "result of an earlier run\n");
        // No case writes rescalc.out, so its absence shows that the refused run did not create it.
        EXPECT_FALSE(dir.exists("rescalc.out"));
        // No "CHI2" on standard output means the fit report was not printed.
        EXPECT_EQ(r.out.find("CHI2"), std::string::npos);
    }
}

// What became of the fixed-site list's entries is said on standard error,
// one note per kind naming the entries; the count lines on standard output
// stay as they are and the run goes on.
TEST(CliKelvor, FixedListNotesNameWhatWasIgnoredSelectedTwiceOrCut) {
    // Each case runs in mode 0 and checks the four count lines, the plate count and all of
    // standard error. Standard error holds one note per kind of odd entry, in this order: unknown
    // names, names of several sites, cut codes.
    struct Case {
        const char* label;
        std::string vel, fix;
        std::vector<std::string> counts;  // the first four lines of standard output
        std::string err;                  // whole stderr
    };
    const std::string twin = std::string(VEL_EQUATOR) + "  10.0 10.0 5.0 1.0 1.0 1.0 0.0 EU01\n";
    std::string many;
    // Twelve names, X100 to X111, that no record has. The note names the first ten and counts the
    // other 2.
    for (int i = 0; i < 12; ++i) many += "X" + std::to_string(100 + i) + " NA\n";
    // Builds the four count lines from the list's entry count, the fixed sites found and the
    // records read.
    auto counts = [](int list, int fixed, int total) {
        return std::vector<std::string>{
            " Read fixed sites = " + std::to_string(list), " End of filein ",
            " Fixed sites found in velocity file = " + std::to_string(fixed),
            " Total sites found in velocity file = " + std::to_string(total)};
    };
    // In the last case the "# list" line is not counted as an entry (9 entries from 10 lines), yet
    // it shifts every line number by one. "EUR  " is quoted so that its trailing spaces belong to
    // the code.
    const Case cases[] = {
        {"every entry one site", VEL_EQUATOR, FIX_EQUATOR, counts(8, 8, 9), ""},
        {"entries naming no site", VEL_EQUATOR, std::string(FIX_EQUATOR) + "XXXX NA\nYYYY EU\n",
         counts(10, 8, 9),
         "kelvor: note: fix.dat: 2 entries name no site of the velocity file and are ignored: "
         "\"XXXX\" (line 9), \"YYYY\" (line 10)\n"},
        {"more than ten named: the rest counted", VEL_EQUATOR, std::string(FIX_EQUATOR) + many,
         counts(20, 8, 9),
         "kelvor: note: fix.dat: 12 entries name no site of the velocity file and are ignored: "
         "\"X100\" (line 9), \"X101\" (line 10), \"X102\" (line 11), \"X103\" (line 12), "
         "\"X104\" (line 13), \"X105\" (line 14), \"X106\" (line 15), \"X107\" (line 16), "
         "\"X108\" (line 17), \"X109\" (line 18), and 2 more\n"},
        {"a name of two sites", twin, FIX_EQUATOR, counts(8, 9, 10),
         "kelvor: note: fix.dat: 1 name selects several sites of the velocity file, each of them "
         "a fixed site: \"EU01\" (line 5) at velocity file lines 2, 10\n"},
        {"a plate code of three characters", VEL_EQUATOR,
         "NA01 NAM\nNA02 NA\nNA03 NA\nNA04 NA\nEU01 EU\nEU02 EU\nEU03 EU\nEU04 'EUR  '\n",
         counts(8, 8, 9),
         "kelvor: note: fix.dat: 2 plate codes are longer than 2 characters and cut: \"NAM\" of "
         "\"NA01\" (line 1) read as \"NA\", \"EUR  \" of \"EU04\" (line 8) read as \"EU\"\n"},
        {"all three, in this order", twin,
         "# list\nNA01 NAM\nNA02 NA\nNA03 NA\nNA04 NA\nEU01 EU\nEU02 EU\nEU03 EU\nEU04 EU\n"
         "ZZZZ EU\n",
         counts(9, 9, 10),
         "kelvor: note: fix.dat: 1 entry names no site of the velocity file and is ignored: "
         "\"ZZZZ\" (line 10)\n"
         "kelvor: note: fix.dat: 1 name selects several sites of the velocity file, each of them "
         "a fixed site: \"EU01\" (line 6) at velocity file lines 2, 10\n"
         "kelvor: note: fix.dat: 1 plate code is longer than 2 characters and cut: \"NAM\" of "
         "\"NA01\" (line 2) read as \"NA\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        dir.write("kelvor.drv", "0 0\nvel.dat\nnone\nfix.dat\n");
        dir.write("vel.dat", c.vel);
        dir.write("fix.dat", c.fix);
        const RunResult r = run_kelvor(dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_GE(out.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 4), c.counts);
        // Cut codes still land on NA and EU, and the extra EU01 site joins EU, so every case finds
        // two plates.
        EXPECT_EQ(out[4], " found 2 plates");
    }
}

}  // namespace
