// Input stage of kelvor: driver, fixed-site list, pole files, velocity
// file, fixed-site selection, plate list, comment lines and sizes past
// the old capacities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "readers.h"
#include "test_fit_support.h"
#include "testsupport.h"
#include "textio.h"

using kelvor::Tables;
using testsupport::ScratchDir;

namespace {

// One set of angle constants for the whole file; the pole tests take their pi for the deg/Myr
// conversion and pass the same set to read_geo_pole.
const kelvor::Angles ANG = kelvor::make_angles();

// Runs `fn` on a reader of a scratch file holding `text`; returns the
// message of the textio::Error it threw, or "" when none.
template <class Fn>
std::string with_file(const std::string& text, Fn fn) {
    // Each call makes its own ScratchDir, so no case sees the file of another.
    ScratchDir dir;
    dir.write("in.dat", text);
    // Only textio::Error is caught here; any other exception leaves the helper and fails the test
    // that called it.
    try {
        textio::Reader in(dir.file("in.dat"), "test file");
        fn(in);
    } catch (const textio::Error& e) {
        // The full message starts with the scratch path, which changes from run to run.
        const std::string m = e.what();
        // Drop the scratch directory from the message.
        const std::size_t at = m.find("in.dat");
        // For example "/some/dir/in.dat:2: expected a number" comes back as "in.dat:2: expected a
        // number"; a message without "in.dat" comes back whole.
        return at == std::string::npos ? m : m.substr(at);
    }
    // The empty string is the success value that callers compare against.
    return "";
}

// ------------------------------------------------------------ driver

struct DriverCase {
    const char* label;
    const char* text;
    // Expected mode values; they and the three names are checked only when `error` is empty.
    int polemode, covopt;
    const char* velfile;
    const char* polefile;
    const char* fixfile;
    // Searched for directly after the driver's full path, so it must be the text that follows the
    // file name in the message, colon and line number included.
    const char* error;  // start of the message after the file name, or ""
};

TEST(InputDriver, ReadsModesNamesAndRefusesBadLines) {
    const std::string longname = "a_velocity_file_name_of_forty_chars.dat";  // 39
    const std::string longline = longname + "\n";
    // Blanks and commas both separate the two modes, values may run onto later lines, text after
    // the second mode is ignored, and a bad mode is reported with the line it was read from.
    const DriverCase cases[] = {
        {"plain", "0 1\nvel.dat\nnone\nfix.dat\n", 0, 1, "vel.dat", "none", "fix.dat", ""},
        {"trailing blanks dropped", "2,0\nvel.dat   \npole.dat  \n\n", 2, 0, "vel.dat", "pole.dat",
         "", ""},
        {"values continue on the next line", "1\n0\nv\np\nf\n", 1, 0, "v", "p", "f", ""},
        {"blank lines before the modes", "\n  1 0 extra\nv\np\nf\n", 1, 0, "v", "p", "f", ""},
        {"mode 3 refused", "3 0\nv\np\nf\n", 0, 0, "", "", "",
         ":1: expected a pole mode of 0, 1 or 2, found \"3\""},
        {"mode -1 refused", "-1 0\nv\np\nf\n", 0, 0, "", "", "", ":1: expected a pole mode"},
        {"not an integer", "x 0\nv\np\nf\n", 0, 0, "", "", "", ":1: expected"},
        {"end before the names", "0 0\nvel.dat\n", 0, 0, "", "", "",
         ": expected the pole file name after line 2, found the end of the file"},
        {"empty driver", "", 0, 0, "", "", "",
         ": expected the pole mode and the covariance option, found an empty file"},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Driver per case, so values left over from an earlier case cannot make a later
        // one pass.
        kelvor::Driver drv;
        ScratchDir dir;
        dir.write("kelvor.drv", c.text);
        std::string msg;
        try {
            // nullptr: the line positions of the names are not wanted here.
            kelvor::read_driver(dir.file("kelvor.drv"), drv, nullptr);
        } catch (const textio::Error& e) {
            msg = e.what();
        }
        // On an expected error the parsed fields are not checked, since the driver may be partly
        // filled.
        if (*c.error) {
            ASSERT_NE(msg.find(dir.file("kelvor.drv") + c.error), std::string::npos) << msg;
            continue;
        }
        // A case meant to succeed must throw nothing before its values are compared.
        ASSERT_EQ(msg, "");
        EXPECT_EQ(drv.polemode, c.polemode);
        EXPECT_EQ(drv.covopt, c.covopt);
        EXPECT_EQ(drv.velfile, c.velfile);
        EXPECT_EQ(drv.polefile, c.polefile);
        EXPECT_EQ(drv.fixfile, c.fixfile);
    }
}

TEST(InputDriver, NameIsFirst35CharactersOfItsLine) {
    ScratchDir dir;
    // Forty characters, so the five past the 35-character limit must be dropped.
    const std::string name = "velocities_of_the_whole_network_2024.dat";  // 40
    dir.write("kelvor.drv", "0 0\n" + name + "\nnone\nfix.dat\n");
    kelvor::Driver drv;
    // Filled by read_driver with the line and the length of the text each name was taken from.
    kelvor::DriverLines where;
    kelvor::read_driver(dir.file("kelvor.drv"), drv, &where);
    EXPECT_EQ(drv.velfile, name.substr(0, 35));
    EXPECT_EQ(where.vel.line, 2);
    // The length is that of the whole 40-character text, not of the 35 kept.
    EXPECT_EQ(where.vel.length, name.size());
    EXPECT_EQ(where.fix.line, 4);
}

// ------------------------------------------------------------ fixed-site list

struct ListCase {
    const char* label;
    const char* text;
    // Expected names and plate codes in list order; their count is also the expected nfixlist.
    std::vector<std::string> names, codes;
};

TEST(InputFixList, FreeFormEntries) {
    // Names are made exactly 4 characters long: shorter ones are padded with blanks on the right
    // ("X" becomes "X   ") and longer ones cut. A # starts a comment only when it is the first
    // non-blank character of a line outside quotes, and an entry left without its plate at the end
    // of the file is dropped.
    const ListCase cases[] = {
        {"bare names", "AAAA NA\nBBBB EU\n", {"AAAA", "BBBB"}, {"NA", "EU"}},
        {"quoted names keep blanks and are padded",
         "'AB C' 'NA'\n\"X\" EU\n",
         {"AB C", "X   "},
         {"NA", "EU"}},
        {"an entry continues on the next line",
         "AAAA\nNA\nBBBB EU\n",
         {"AAAA", "BBBB"},
         {"NA", "EU"}},
        {"names made of digits are text", "7090 NA\n0042 EU\n", {"7090", "0042"}, {"NA", "EU"}},
        {"a name of 5 characters keeps its first 4", "ABCDE NA\n", {"ABCD"}, {"NA"}},
        {"commas separate values", "AAAA,NA\n", {"AAAA"}, {"NA"}},
        {"text after the entry is skipped",
         "AAAA NA first site\nBBBB EU\n",
         {"AAAA", "BBBB"},
         {"NA", "EU"}},
        {"blank lines are skipped", "\n\nAAAA NA\n\n", {"AAAA"}, {"NA"}},
        {"an entry cut short at the end is dropped", "AAAA NA\nBBBB\n", {"AAAA"}, {"NA"}},
        {"no final newline", "AAAA NA", {"AAAA"}, {"NA"}},
        {"empty list", "", {}, {}},
        {"comment lines are skipped",
         "# stable Eurasia\nAAAA EU\n  \t# Pacific\nBBBB PA\n#\n",
         {"AAAA", "BBBB"},
         {"EU", "PA"}},
        {"a comment line inside an entry is skipped",
         "AAAA\n# plate follows\nEU\n",
         {"AAAA"},
         {"EU"}},
        {"a list of comments only is empty", "# nothing yet\n   # still nothing\n", {}, {}},
        {"a quoted name may begin with #", "'#ABC' EU\n", {"#ABC"}, {"EU"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Tables per case, so the counts start at zero.
        Tables t;
        EXPECT_EQ(with_file(c.text, [&](textio::Reader& in) { kelvor::read_fixlist(in, t); }), "");
        // The count and both vectors must agree, so no entry can be counted and not stored, or the
        // reverse.
        EXPECT_EQ(t.nfixlist, static_cast<int>(c.names.size()));
        EXPECT_EQ(t.fixlistname, c.names);
        EXPECT_EQ(t.fixlistplate, c.codes);
    }
}

// ------------------------------------------------------------ velocity file

TEST(InputVelocities, FreeFormRecords) {
    struct Case {
        const char* label;
        const char* text;
        int nsite;
        // Only the first site is checked; nsite covers any later ones.
        double ve, vn, se, sn, rho;  // of the first site
        const char* name;
    };
    // D or d is read as an exponent letter like E, so "-25d-1" is -2.5 and "5.0D-1" is 0.5.
    const Case cases[] = {
        {"one line", "10 20 1.5 -2.5 0.5 0.25 0.1 ABCD\n", 1, 1.5, -2.5, 0.5, 0.25, 0.1, "ABCD"},
        {"E and D exponents", "10 20 1.5E0 -25d-1 5.0D-1 2.5e-1 1E-1 ABCD\n", 1, 1.5, -2.5, 0.5,
         0.25, 0.1, "ABCD"},
        {"record over four lines", "10 20\n1.5 -2.5\n0.5 0.25 0.1\nABCD\n", 1, 1.5, -2.5, 0.5, 0.25,
         0.1, "ABCD"},
        {"digit name", "10 20 1.5 -2.5 0.5 0.25 0.1 7090\n", 1, 1.5, -2.5, 0.5, 0.25, 0.1, "7090"},
        {"last record without its name is dropped",
         "10 20 1.5 -2.5 0.5 0.25 0.1 ABCD\n11 21 1 1 1 1 0\n", 1, 1.5, -2.5, 0.5, 0.25, 0.1,
         "ABCD"},
        // The header line of GMT and of most published tables.
        {"a comment line before the records",
         "#  Long.    Lat.      Ve       Vn     Se     Sn    Cne  Sta.      Source\n"
         " 10 20 1.5 -2.5 0.5 0.25 \t0.1  ABCD  This_study     \n",
         1, 1.5, -2.5, 0.5, 0.25, 0.1, "ABCD"},
        {"comment lines between records and indented",
         "# header\n10 20 1.5 -2.5 0.5 0.25 0.1 ABCD\n \t # second block\n11 21 1 1 1 1 0 EFGH\n",
         2, 1.5, -2.5, 0.5, 0.25, 0.1, "ABCD"},
        {"a comment line inside a record is skipped",
         "10 20\n# velocities follow\n1.5 -2.5 0.5 0.25 0.1 ABCD\n", 1, 1.5, -2.5, 0.5, 0.25, 0.1,
         "ABCD"},
        {"a # after the last value is text to skip",
         "10 20 1.5 -2.5 0.5 0.25 0.1 ABCD # from a campaign\n", 1, 1.5, -2.5, 0.5, 0.25, 0.1,
         "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tables t;
        EXPECT_EQ(
            with_file(c.text, [&](textio::Reader& in) { kelvor::read_velocities(in, false, t); }),
            "");
        // ASSERT, because the checks that follow index the first record.
        ASSERT_EQ(t.nsite, c.nsite);
        EXPECT_EQ(t.cgeotot[0], 10.0);
        EXPECT_EQ(t.cgeotot[1], 20.0);
        EXPECT_DOUBLE_EQ(t.veltot[0], c.ve);
        EXPECT_DOUBLE_EQ(t.veltot[1], c.vn);
        // The covariance is rebuilt from the sigmas and the correlation: for se 0.5, sn 0.25 and
        // rho 0.1 this gives ee 0.25, nn 0.0625 and en 0.0125.
        EXPECT_DOUBLE_EQ(t.covveltot[0].ee, c.se * c.se);
        EXPECT_DOUBLE_EQ(t.covveltot[0].nn, c.sn * c.sn);
        EXPECT_DOUBLE_EQ(t.covveltot[0].en, c.rho * c.se * c.sn);
        EXPECT_EQ(t.stnametot[0], c.name);
        // With selection off (false) no site becomes a fixed site.
        EXPECT_EQ(t.nfix, 0);
    }
}

TEST(InputVelocities, BadValueNamesFileAndLine) {
    const std::string err = with_file("10 20 1 2 0.1 0.1 0 AAAA\n10 20 1.2.3 2 0.1 0.1 0 BBBB\n",
                                      [](textio::Reader& in) {
                                          Tables t;
                                          kelvor::read_velocities(in, false, t);
                                      });
    EXPECT_EQ(err.rfind("in.dat:2: expected a number", 0), 0u) << err;
    EXPECT_NE(err.find("\"1.2.3\""), std::string::npos) << err;

    // Comment lines count in line numbers; a # that is not the first
    // non-blank character of its line is a value like any other.
    const std::string cerr =
        with_file("# header\n\n10 20 1 2 0.1 0.1 0 AAAA\n10 # 20 1 2 0.1 0.1 0 BBBB\n",
                  [](textio::Reader& in) {
                      Tables t;
                      kelvor::read_velocities(in, false, t);
                  });
    EXPECT_EQ(cerr, "in.dat:4: expected a number (latitude), found \"#\"");
    Tables t;
    ASSERT_EQ(with_file("# header\n10 20 1 2 0.1 0.1 0 AAAA\n# more\n\n11 21\n1 2 0.1 0.1 0 BBBB\n",
                        [&](textio::Reader& in) { kelvor::read_velocities(in, false, t); }),
              "");
    EXPECT_EQ(t.linetot, (std::vector<long>{2, 6}));
}

// ------------------------------------------------------------ selection

const char* const VEL5 =
    "-100 40 1 2 0.5 0.5 0 ABCD\n"
    "  10 50 3 4 0.5 0.5 0 EFGH\n"
    "  20 45 5 6 0.5 0.5 0 ABCDX\n"
    "  30 55 7 8 0.5 0.5 0 7090\n"
    "  40 35 9 9 0.5 0.5 0 QQQQ\n";

TEST(InputSelection, FixedSitesFollowTheList) {
    struct Case {
        const char* label;
        const char* list;
        std::vector<std::string> stname, fixplate;
        std::vector<int> itot;
    };
    // The fixed sites come in velocity-file order, and the entries of one site come in list order.
    // A velocity name is also cut to 4 characters, so "ABCDX" is stored as ABCD and matches the
    // list name ABCDE, which is cut the same way.
    const Case cases[] = {
        {"a name listed twice gives two fixed sites",
         "EFGH EU\nEFGH NA\n",
         {"EFGH", "EFGH"},
         {"EU", "NA"},
         {1, 1}},
        {"entries of one site in list order",
         "EFGH PA\nQQQQ NA\nEFGH EU\n",
         {"EFGH", "EFGH", "QQQQ"},
         {"PA", "EU", "NA"},
         {1, 1, 4}},
        {"ABCDE in the list selects ABCD and ABCDX (first 4 characters)",
         "ABCDE NA\n",
         {"ABCD", "ABCD"},
         {"NA", "NA"},
         {0, 2}},
        {"a name missing from the velocity file selects nothing",
         "ZZZZ NA\n7090 EU\n",
         {"7090"},
         {"EU"},
         {3}},
        {"fixed sites come in velocity-file order",
         "QQQQ AA\nABCD BB\n",
         {"ABCD", "ABCD", "QQQQ"},
         {"BB", "BB", "AA"},
         {0, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tables t;
        // The list goes into t before the velocities are read with selection on, and the fixed
        // sites are matched against it.
        ASSERT_EQ(with_file(c.list, [&](textio::Reader& in) { kelvor::read_fixlist(in, t); }), "");
        ASSERT_EQ(
            with_file(VEL5, [&](textio::Reader& in) { kelvor::read_velocities(in, true, t); }), "");
        // Every site stays in the all-site tables whether selected or not.
        EXPECT_EQ(t.nsite, 5);
        EXPECT_EQ(t.nfix, static_cast<int>(c.stname.size()));
        EXPECT_EQ(t.stname, c.stname);
        EXPECT_EQ(t.fixplate, c.fixplate);
        EXPECT_EQ(t.itot, c.itot);
        // Each fixed site j must copy its row itot[j] of the all-site tables; one field of each
        // kind is sampled.
        for (int j = 0; j < t.nfix; ++j) {
            const int k = c.itot[j];
            EXPECT_EQ(t.cgeo[2 * j], t.cgeotot[2 * k]);
            EXPECT_EQ(t.vel[2 * j + 1], t.veltot[2 * k + 1]);
            EXPECT_EQ(t.covvel[j].ee, t.covveltot[k].ee);
        }
    }
}

TEST(InputSelection, PlateListInOrderOfFirstAppearance) {
    Tables t;
    // Only fixplate and nfix are set, which is all build_plates is given here.
    for (const char* code : {"NA", "EU", "NA", "PA"}) {
        t.fixplate.push_back(code);
        ++t.nfix;
    }
    kelvor::build_plates(t);
    EXPECT_EQ(t.nplate, 3);
    EXPECT_EQ(t.plate, (std::vector<std::string>{"NA", "EU", "PA"}));
    // The first NA gives index 0, EU gives 1, the second NA reuses 0, and PA gives 2.
    EXPECT_EQ(t.iplate, (std::vector<int>{0, 1, 0, 2}));
}

// ------------------------------------------------------------ pole files

TEST(InputPoles, GeographicPoleGivesRotationVector) {
    struct Case {
        const char* label;
        const char* text;
        // Expected Cartesian components of the rotation vector.
        double wx, wy, wz;  // rad/yr
    };
    // One degree per million years is pi/180 rad spread over 1e6 years.
    const double k = ANG.pi / 180.0 * 1e-6;  // deg/Myr to rad/yr
    // A record holds latitude, longitude and rate in deg/Myr. For example, "0.0 90.0 1.0" lies on
    // the equator at longitude 90, so it gives the y axis at 1 deg/Myr, that is k; "0\n180 2"
    // points along -x at 2 deg/Myr, giving -2k.
    const Case cases[] = {
        {"0.5 deg/Myr about the north pole", "90 0 0.5\n", 0, 0, 0.5 * k},
        {"on the equator at longitude 90", "0.0 90.0 1.0\n", 0, k, 0},
        {"values on two lines", "0\n180 2\n", -2 * k, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tables t;
        ASSERT_EQ(with_file(c.text, [&](textio::Reader& in) { kelvor::read_geo_pole(in, ANG, t); }),
                  "");
        EXPECT_EQ(t.nplate, 1);
        EXPECT_EQ(t.plate, std::vector<std::string>{"RF"});
        ASSERT_EQ(t.omega.size(), 3u);
        // The tolerance scales with k, because the components are about 1e-8 rad/yr.
        EXPECT_NEAR(t.omega[0], c.wx, 1e-15 * k);
        EXPECT_NEAR(t.omega[1], c.wy, 1e-15 * k);
        EXPECT_NEAR(t.omega[2], c.wz, 1e-15 * k);
        // A geographic pole carries no covariance, so all nine entries are zero.
        EXPECT_EQ(t.covomega, std::vector<double>(9, 0.0));
    }
    // A record with no rate must fail with a message naming the file.
    EXPECT_EQ(with_file("90 0\n",
                        [](textio::Reader& in) {
                            Tables t;
                            kelvor::read_geo_pole(in, ANG, t);
                        })
                  .rfind("in.dat:", 0),
              0u);
}

TEST(InputPoles, CartesianPoleAndMirroredCovariance) {
    Tables t;
    // The first record gives the rotation in 1e-9 rad/yr; text after its third value is skipped.
    // The next six values are the upper triangle of the covariance (xx, xy, xz, yy, yz, zz) in
    // 1e-18 (rad/yr)^2.
    ASSERT_EQ(with_file("1 -2 3.5 extra\n4 1 0.5\n3 0.2 2\n",
                        [&](textio::Reader& in) { kelvor::read_cart_pole(in, t); }),
              "");
    EXPECT_EQ(t.plate, std::vector<std::string>{"RF"});
    EXPECT_DOUBLE_EQ(t.omega[0], 1e-9);
    EXPECT_DOUBLE_EQ(t.omega[1], -2e-9);
    EXPECT_DOUBLE_EQ(t.omega[2], 3.5e-9);
    // Column-major: (row, column) -> expected value in 1e-18 (rad/yr)^2.
    const double expect[3][3] = {{4, 1, 0.5}, {1, 3, 0.2}, {0.5, 0.2, 2}};
    // Index r + 3c, because covomega is stored by columns, so the mirror image of each
    // off-diagonal value is checked too.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(t.covomega[r + 3 * c], expect[r][c] * 1e-18);

    // The covariance record must be complete.
    const std::string err = with_file("1 2 3\n4 5 6 7 8\n", [](textio::Reader& in) {
        Tables u;
        kelvor::read_cart_pole(in, u);
    });
    EXPECT_EQ(err.rfind("in.dat:", 0), 0u) << err;
    EXPECT_NE(err.find("covariance"), std::string::npos) << err;
}

// ------------------------------------------------------------ sizes

std::string velocity_lines(int n) {
    // Records are one per line, with longitudes 0.1 degrees apart and names S000 to S999 repeating
    // every 1000 records.
    std::string s;
    char buf[96];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%.3f %.3f 1 2 0.5 0.5 0 S%03d\n", -170.0 + 0.1 * i,
                      10.0 + 0.01 * i, i % 1000);
        s += buf;
    }
    return s;
}

// The tables once stopped at 2750 sites, 2750 fixed sites, 5500 list
// entries and 16 plates; inputs one past each are read in full.
TEST(InputSizes, PastTheOldCapacities) {
    Tables t;
    ASSERT_EQ(with_file(velocity_lines(2751),
                        [&](textio::Reader& in) { kelvor::read_velocities(in, false, t); }),
              "");
    EXPECT_EQ(t.nsite, 2751);
    // The last record is number 2750, and 2750 % 1000 = 750 gives "S750".
    EXPECT_EQ(t.stnametot.back(), "S750");
    EXPECT_EQ(t.linetot.back(), 2751);

    // 5501 entries: two per name for the names S000 .. S999, and more.
    std::string list;
    // Entry i lists S(i % 1000), with NA for even i and EU for odd i; the last entry, i = 5500,
    // lists S500.
    for (int i = 0; i < 5501; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "S%03d %s\n", i % 1000, i % 2 ? "EU" : "NA");
        list += buf;
    }
    Tables u;
    ASSERT_EQ(with_file(list, [&](textio::Reader& in) { kelvor::read_fixlist(in, u); }), "");
    EXPECT_EQ(u.nfixlist, 5501);
    EXPECT_EQ(u.fixlistname.back(), "S500");
    // The names S000..S500 are listed 6 times, the others 5 times; every
    // site becomes one fixed site per entry of its name: 15,258 in all.
    ASSERT_EQ(with_file(velocity_lines(2751),
                        [&](textio::Reader& in) { kelvor::read_velocities(in, true, u); }),
              "");
    int expect = 0;
    // Names with k % 1000 <= 500 occur in entries n, n+1000, ..., n+5000, six in all; the others
    // occur five times. The 1503 such sites give 9018, and the other 1248 give 6240.
    for (int k = 0; k < 2751; ++k) expect += (k % 1000) <= 500 ? 6 : 5;
    EXPECT_EQ(expect, 15258);
    EXPECT_EQ(u.nfix, expect);
    // Fixed sites in velocity-file order, a site's entries in list order.
    EXPECT_EQ(u.itot[0], 0);
    EXPECT_EQ(u.itot[5], 0);
    EXPECT_EQ(u.itot[6], 1);
    EXPECT_EQ(u.fixplate[0], "NA");
    // Every entry of S000 (i = 0, 1000, ..., 5000) is even, so all of its fixed sites are NA.
    EXPECT_EQ(u.fixplate[1], "NA");  // entries 0, 1000, 2000, ... of S000
    kelvor::build_plates(u);
    // NA comes first with site 0; EU first appears with S001, whose entries are all odd.
    EXPECT_EQ(u.plate, (std::vector<std::string>{"NA", "EU"}));
}

TEST(InputSizes, ManyPlatesInOrderOfFirstAppearance) {
    // 60 plates, each code first seen at fixed site 2p, then repeated.
    Tables t;
    std::vector<std::string> codes;
    for (int p = 0; p < 60; ++p) {
        // Two-character codes Aa..Za, Ab..Zb, Ac..Hc, so all 60 differ.
        codes.push_back(std::string(1, static_cast<char>('A' + p % 26)) +
                        static_cast<char>('a' + p / 26));
    }
    std::vector<int> expect;
    for (int p = 0; p < 60; ++p)
        for (int rep = 0; rep < 2; ++rep) {
            // Site 2p brings code p for the first time; site 2p+1 repeats code p/2, which is never
            // greater than p and so is already in the list.
            t.fixplate.push_back(codes[rep == 0 ? p : p / 2]);
            expect.push_back(rep == 0 ? p : p / 2);
            ++t.nfix;
        }
    kelvor::build_plates(t);
    EXPECT_EQ(t.nplate, 60);
    EXPECT_EQ(t.plate, codes);
    EXPECT_EQ(t.iplate, expect);
}

}  // namespace
