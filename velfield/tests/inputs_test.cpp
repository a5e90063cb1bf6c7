// velfield's side inputs: the step list in its published forms, the extra
// offsets with transients, the site positions, and their line messages.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "inputs.h"
#include "series.h"
#include "testsupport.h"
#include "textio.h"

namespace {

using namespace velfield;

// The message of the error `f` raises, or "" when none.
template <class F>
std::string error_of(F f) {
    // Only textio::Error is caught, so any other exception escapes and fails the test instead of
    // turning into a message.
    try {
        f();
    } catch (const textio::Error& e) {
        return e.what();
    }
    // An empty result means the call returned normally; the message checks below then fail,
    // because no non-empty prefix matches "".
    return "";
}

// Two-digit years pivot at 80: "80JAN01" gives 1980 and "79jun30" gives 2079. Month names are read
// in any case. "00FEB29" passes because 2000 is a leap year, and "01FEB29" fails because 2001 is
// not.
TEST(CompactDates, CenturyPivotMonthNamesAndDays) {
    struct Case {
        const char* text;
        bool ok;
        const char* date;
    };
    // The refused cases include a year of one digit ("1MAR11"), a day with a letter, day 32 and
    // day 00, so each column's width and range is checked.
    const Case cases[] = {
        {"11MAR11", true, "2011-03-11"}, {"80JAN01", true, "1980-01-01"},
        {"99DEC31", true, "1999-12-31"}, {"00FEB29", true, "2000-02-29"},
        {"79jun30", true, "2079-06-30"}, {"01FEB29", false, ""},
        {"11XYZ01", false, ""},          {"11MAR32", false, ""},
        {"1MAR11", false, ""},           {"11MAR1X", false, ""},
        {"11MAR00", false, ""},
    };
    for (const Case& c : cases) {
        // Set to -1 so a success that never wrote the value would not look like a valid date.
        double mjd = -1;
        EXPECT_EQ(parse_compact_date(c.text, mjd), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(noisefit::date_from_mjd(mjd), c.date) << c.text;
            // The MJD must be whole: a compact date carries no time of day.
            EXPECT_EQ(mjd, std::floor(mjd)) << c.text;  // 00:00 of the day
        }
    }
}

TEST(StepList, EquipmentAndEarthquakeLinesAndDuplicateDates) {
    // Nine lines give four events, in the order each site and date first appears. The comment and
    // blank lines are skipped, and the second P156 07JUN27 line merges into the first. "LHAS
    // 98MAY01 1" shows that a step type alone is enough.
    const std::string text =
        "\xEF\xBB\xBF# a step list\n"
        "P156  07JUN27  1  TRM29659.00     SCIT TRM29659.00 SCIT\n"
        "usud  11MAR11  2  1097.514  292.21  9.1  official20110311054624120_30\n"
        "USUD  11MAR11  1  changed the antenna the same day\n"
        "P156  07JUN27  1  another line for the same change\n"
        "\n"
        "LHAS  98MAY01  1\n"
        "P156  10JAN10  2  100  12.5  6.5  nc71338066\n"
        "P156  10JAN10  1  receiver\n";
    const auto e = parse_steps(text, "steps.txt");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].site, "P156");
    EXPECT_EQ(noisefit::date_from_mjd(e[0].mjd), "2007-06-27");
    EXPECT_EQ(e[0].kind, OffsetKind::equipment);
    // Site names are uppercase; an equipment line on an earthquake's day
    // leaves an earthquake, and the reverse order gives one too.
    EXPECT_EQ(e[1].site, "USUD");
    EXPECT_EQ(e[1].mjd, noisefit::mjd_from_date(2011, 3, 11));
    EXPECT_EQ(e[1].kind, OffsetKind::earthquake);
    EXPECT_EQ(e[2].site, "LHAS");
    EXPECT_EQ(noisefit::date_from_mjd(e[2].mjd), "1998-05-01");
    // P156 10JAN10 lists the earthquake before the receiver, which is the reverse order of the
    // USUD pair. It still ends as an earthquake.
    EXPECT_EQ(e[3].kind, OffsetKind::earthquake);
    for (const OffsetEvent& x : e) EXPECT_FALSE(x.has_transient);
}

TEST(Offsets, DatesAndTransients) {
    // Seven lines fold into four events. The bare repeat of USUD 2011-03-11 keeps the log
    // transient given first. The later "P156 2010-01-10 log 5" attaches its transient to the event
    // listed earlier, so it adds no new event and keeps that event's position.
    const auto e = parse_offsets(
        "# user offsets\n"
        "USUD 2011-03-11 log 20   # Tohoku\n"
        "p156 2010-01-10\n"
        "P156 2012-06-01 exp 365.25\n"
        "USUD 2011-03-11\n"        // the same offset again: one event, transient kept
        "P156 2010-01-10 log 5\n"  // a transient added to an offset listed before
        "LHAS 2004.5\n",
        "off.txt");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].site, "USUD");
    EXPECT_EQ(e[0].kind, OffsetKind::user);
    ASSERT_TRUE(e[0].has_transient);
    EXPECT_EQ(e[0].transient.kind, noisefit::TransientKind::log);
    EXPECT_EQ(e[0].transient.tau_days, 20);
    // The transient starts on the offset's own day rather than on a date of its own.
    EXPECT_EQ(e[0].transient.epoch_mjd, e[0].mjd);
    // A YYYY-MM-DD date becomes the whole MJD of that day (2011-03-11 is 55631).
    EXPECT_EQ(e[0].mjd, 55631);
    EXPECT_EQ(e[1].site, "P156");
    ASSERT_TRUE(e[1].has_transient);
    EXPECT_EQ(e[1].transient.tau_days, 5);
    EXPECT_EQ(e[1].transient.epoch_mjd, e[1].mjd);
    EXPECT_EQ(e[2].transient.kind, noisefit::TransientKind::exp);
    EXPECT_EQ(e[2].transient.tau_days, 365.25);
    EXPECT_FALSE(e[3].has_transient);
    EXPECT_EQ(e[3].mjd, noisefit::mjd_from_decimal_year(2004.5));
}

TEST(Sites, PositionsWithLongitudesBroughtIntoRange) {
    // Longitudes are brought into (-180, 180] by whole turns: -268.896 + 360 = 91.104, 236.094 -
    // 360 = -123.906, -359.5 + 360 = 0.5. -180 maps to 180, so both ends of the meridian read the
    // same. A missing height reads as 0.
    const auto s = parse_sites(
        "lhas -268.8960142076 29.6573392384 3624.7\n"
        "P156 236.0938828649 40.0244429509\n"
        "EAST 180 0\n"
        "WEST -180 0   # the same meridian\n"
        "FAR -359.5 -10 12\n"
        "LHAS -268.8960142076 29.6573392384 3624.7\n",  // repeated as it was: one site
        "sites.txt");
    // Six lines give five sites because the exact repeat of LHAS folds into the first one. A
    // repeat with a different position is an error instead (see the next test).
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].site, "LHAS");
    EXPECT_NEAR(s[0].lon_deg, 91.1039857924, 1e-9);
    EXPECT_EQ(s[0].lat_deg, 29.6573392384);
    EXPECT_EQ(s[0].height_m, 3624.7);
    EXPECT_NEAR(s[1].lon_deg, -123.9061171351, 1e-9);
    EXPECT_EQ(s[1].height_m, 0);
    EXPECT_EQ(s[2].lon_deg, 180);
    EXPECT_EQ(s[3].lon_deg, 180);
    EXPECT_EQ(s[4].lon_deg, 0.5);
    EXPECT_EQ(s[4].height_m, 12);
}

TEST(SideInputs, BadLinesNameFileLineAndWhatWasFound) {
    struct Case {
        // Every parser must fit this pointer type, so the site parser below is wrapped in a
        // captureless lambda that returns no events.
        std::vector<OffsetEvent> (*parse)(const std::string&, const std::string&);
        std::string text;
        std::string message;
    };
    const auto sites = [](const std::string& t, const std::string& n) {
        parse_sites(t, n);
        return std::vector<OffsetEvent>{};
    };
    // "log 0" and "log -3" get different wordings: the first fails the range check after the
    // number is read, the second fails at reading. A repeated event or site quotes the whole
    // conflicting line.
    const Case cases[] = {
        {parse_steps, "P156 07JUN27 1 x\nP156 2007-06-27 1 x\n",
         "f:2: expected a date like 11MAR11 in column 2, found \"2007-06-27\""},
        {parse_steps, "P156 07JUN27 3 x\n",
         "f:1: expected a step type in column 3 (1: equipment, 2: earthquake), found \"3\""},
        {parse_steps, "P156 07JUN27\n",
         "f:1: expected a step type (1 or 2) in column 3, found the end of the line"},
        {parse_steps, "P156 07JUN27 2 100 12.5 big nc1\n",
         "f:1: expected a magnitude in column 6, found \"big\""},
        {parse_steps, "P156 07JUN27 2 100 12.5 6.5\n",
         "f:1: expected an event name in column 7, found the end of the line"},
        {parse_offsets, "USUD 11MAR11\n",
         "f:1: expected a date YYYY-MM-DD (or a decimal year or an MJD) in column 2, found "
         "\"11MAR11\""},
        {parse_offsets, "USUD 2011-03-11 power 20\n",
         "f:1: expected a transient \"log\" or \"exp\" in column 3, found \"power\""},
        {parse_offsets, "USUD 2011-03-11 log\n",
         "f:1: expected a time constant in days (above 0) in column 4, found the end of the line"},
        {parse_offsets, "USUD 2011-03-11 log -3\n",
         "f:1: expected a time constant in days (above 0) in column 4, found \"-3\""},
        {parse_offsets, "USUD 2011-03-11 log 0\n",
         "f:1: expected a time constant above 0 days, found \"0\""},
        {parse_offsets, "USUD 2011-03-11 log 20 30\n",
         "f:1: expected the end of the line (SITE YYYY-MM-DD [log|exp TAU_DAYS]), found \"30\""},
        {parse_offsets, "USUD 2011-03-11 log 20\nUSUD 2011-03-11 exp 20\n",
         "f:2: expected one transient for USUD at 2011-03-11 (an earlier line gives another), "
         "found \"USUD 2011-03-11 exp 20\""},
        {sites, "LHAS 91.1\n",
         "f:1: expected a latitude (degrees, -90 to 90) in column 3, found the end of the line"},
        {sites, "LHAS 91.1 95\n",
         "f:1: expected a latitude (degrees, -90 to 90) in column 3, found \"95\""},
        {sites, "LHAS 91.1 29.6 high\n", "f:1: expected a height (m) in column 4, found \"high\""},
        {sites, "LHAS nan 29.6\n",
         "f:1: expected a longitude (degrees, -360 to 360) in column 2, found \"nan\""},
        {sites, "LHAS 91.1 29.6\nLHAS 91.2 29.6\n",
         "f:2: expected one position for LHAS (an earlier line gives another), found "
         "\"LHAS 91.2 29.6\""},
        // A site name's bytes outside printable ASCII are shown escaped.
        {sites, "L\xcbS 91.1 29.6\nL\xcbS 91.2 29.6\n",
         "f:2: expected one position for L\\xcbS (an earlier line gives another)"},
        {parse_offsets,
         "U\x1b"
         "D 2011-03-11 log 20\nU\x1b"
         "D 2011-03-11 exp 20\n",
         "f:2: expected one transient for U\\x1bD at 2011-03-11 (an earlier line gives another)"},
    };
    for (const Case& c : cases) {
        const std::string msg = error_of([&] { c.parse(c.text, "f"); });
        // rfind(message, 0) == 0 checks that the message starts with the expected text, so any
        // detail after it is allowed.
        EXPECT_EQ(msg.rfind(c.message, 0), 0u) << c.text << "\nmessage: " << msg;
    }
    // A file name holding a line feed is shown escaped.
    EXPECT_EQ(error_of([] { parse_steps("P156 x 1\n", "st\neps"); }).rfind("st\\x0aeps:1: ", 0),
              0u);
}

TEST(SideInputs, FilesReadFromDisk) {
    testsupport::ScratchDir dir;
    const std::string steps = dir.file("steps.txt"), sites = dir.file("sites.txt"),
                      offsets = dir.file("offsets.txt");
    dir.write("steps.txt", "USUD 11MAR11 2 1097.514 292.21 9.1 ev\n");
    dir.write("offsets.txt", "USUD 2011-03-11 log 20\n");
    dir.write("sites.txt", "USUD 138.36 36.13\n");
    EXPECT_EQ(read_steps(steps).size(), 1u);
    EXPECT_TRUE(read_offsets(offsets).at(0).has_transient);
    EXPECT_EQ(read_sites(sites).at(0).lat_deg, 36.13);
    // A file that cannot open gives a message naming the kind of file and the path in quotes,
    // followed by the system's error text.
    EXPECT_EQ(error_of([&] { read_sites(dir.path() + "/none.txt"); }),
              "cannot open site file \"" + dir.path() + "/none.txt\": No such file or directory");
}

// The shipped network: every series reads with the name, position and
// epochs its truth gives, and the step list and offsets give the events put
// in (the repeated antenna line and the stations outside the network
// included).
TEST(ShippedExample, SeriesAndSideFilesAgreeWithTheTruth) {
    // VELFIELD_EXAMPLE_DIR is a macro the test needs at build time. It points at the shipped
    // example network.
    const std::string dir = VELFIELD_EXAMPLE_DIR;
    std::ifstream truth(dir + "/truth.csv");
    ASSERT_TRUE(truth) << dir;
    std::string line;
    std::getline(truth, line);
    int stations = 0;
    while (std::getline(truth, line)) {
        std::vector<std::string> f;
        std::stringstream cols(line);
        // The truth columns used are: 0 the site, 2 to 4 longitude, latitude and height, 5 and 6
        // the first and last dates, 7 the epoch count. Column 1 is not read.
        for (std::string c; std::getline(cols, c, ',');) f.push_back(c);
        ASSERT_GE(f.size(), 8u) << line;
        std::string file = f[0];
        // The series file name is the site name in lower case with a .neu suffix.
        for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        noisefit::ReadReport rep;
        const noisefit::Station s =
            noisefit::read_station(dir + "/series/" + file + ".neu", noisefit::ReadOptions{}, rep);
        SCOPED_TRACE(f[0]);
        EXPECT_EQ(s.name, f[0]);
        EXPECT_TRUE(s.has_position);
        EXPECT_NEAR(s.lon_deg, std::stod(f[2]), 1e-6);
        EXPECT_NEAR(s.lat_deg, std::stod(f[3]), 1e-6);
        // Heights get 5 cm of tolerance while angles get 1e-6 degrees, so the series headers may
        // round heights more coarsely.
        EXPECT_NEAR(s.height_m, std::stod(f[4]), 0.05);
        EXPECT_EQ(noisefit::date_from_mjd(s.east.mjd.front()), f[5]);
        EXPECT_EQ(noisefit::date_from_mjd(s.east.mjd.back()), f[6]);
        EXPECT_EQ(static_cast<long>(s.east.mjd.size()), std::stol(f[7]));
        // The example files must read as millimetres with days counted from zero, and produce no
        // unit notes.
        EXPECT_TRUE(rep.values_in_mm && rep.day_from_zero);
        EXPECT_TRUE(noisefit::unit_notes(rep, file).empty());
        ++stations;
    }
    EXPECT_EQ(stations, 36);

    // Keyed by "SITE DATE", so several step lines for one change count once. Equipment maps to
    // "antenna" to match the kind column in events.csv.
    std::map<std::string, std::string> listed;  // "SITE DATE" -> kind
    for (const OffsetEvent& e : read_steps(dir + "/steps.txt"))
        listed[e.site + " " + noisefit::date_from_mjd(e.mjd)] =
            e.kind == OffsetKind::equipment ? "antenna" : "earthquake";
    std::map<std::string, std::string> put_in;
    std::ifstream events(dir + "/events.csv");
    std::getline(events, line);
    while (std::getline(events, line)) {
        std::stringstream cols(line);
        std::string site, date, kind;
        std::getline(cols, site, ',');
        std::getline(cols, date, ',');
        std::getline(cols, kind, ',');
        put_in[site + " " + date] = kind;
    }
    // These two sites are in the step list but have no series, so events.csv does not list them.
    put_in["AAAA 2009-06-18"] = "antenna";  // stations outside the network
    put_in["ZZZZ 2017-09-04"] = "earthquake";
    EXPECT_EQ(listed, put_in);

    const auto transients = read_offsets(dir + "/offsets.txt");
    // The offsets file holds four log transients with 20-day constants, all on 2016-07-15. Each
    // one must be on a day events.csv marks as an earthquake for that site.
    ASSERT_EQ(transients.size(), 4u);
    for (const OffsetEvent& e : transients) {
        EXPECT_EQ(noisefit::date_from_mjd(e.mjd), "2016-07-15");
        EXPECT_TRUE(e.has_transient);
        EXPECT_EQ(e.transient.kind, noisefit::TransientKind::log);
        EXPECT_EQ(e.transient.tau_days, 20);
        EXPECT_EQ(put_in.at(e.site + " 2016-07-15"), "earthquake");
    }
}

}  // namespace
