// The command line: defaults, every option, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

using namespace noisefit;

// Puts "noisefit" in front as argv[0], so the test arguments start at index 1 as they would from
// main; args.data() points into the by-value vector, which lives until parse_options returns.
Options parse(std::vector<const char*> args) {
    args.insert(args.begin(), "noisefit");
    return parse_options(static_cast<int>(args.size()), args.data());
}

// Returns the UsageError message, or "" when parsing succeeds, so one EXPECT_EQ checks both that
// parsing fails and how. Other exception types are not caught and fail the test. For example,
// {"-x", "f"} gives "unknown option \"-x\"".
std::string error_of(std::vector<const char*> args) {
    try {
        parse(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "";
}

// With only a file argument, the defaults are: east component, power-law noise, debiased Whittle,
// and the annual period with its half (365.25 and 182.625 days).
TEST(Options, Defaults) {
    const Options o = parse({"s.pos"});
    EXPECT_EQ(o.file, "s.pos");
    EXPECT_EQ(o.read.format, Format::automatic);
    EXPECT_EQ(o.read.component, Component::east);
    // Stays false when east comes from the default, which tells an explicit --component east apart
    // from none.
    EXPECT_FALSE(o.component_given);
    EXPECT_EQ(o.noise, NoiseModel::powerlaw);
    EXPECT_EQ(o.estimator, Estimator::debiased_whittle);
    EXPECT_EQ(o.periods_days, (std::vector<double>{365.25, 182.625}));
    EXPECT_TRUE(o.offsets_mjd.empty());
    EXPECT_FALSE(o.json);
    EXPECT_TRUE(o.residuals.empty());
}

// Uses both the "--opt value" and the "--opt=value" spellings; repeated --period and --offset
// values accumulate in the order given.
TEST(Options, EveryOptionInBothForms) {
    const Options o = parse({"--component",
                             "up",
                             "--noise=flicker",
                             "--period",
                             "365.25",
                             "--period=14.19",
                             "--offset",
                             "2011-03-11",
                             "--offset=55000",
                             "--offsets",
                             "o.txt",
                             "--json",
                             "--residuals=r.txt",
                             "--estimator",
                             "whittle",
                             "--format",
                             "neu",
                             "--epochs",
                             "mjd",
                             "s.neu"});
    EXPECT_EQ(o.read.component, Component::up);
    EXPECT_TRUE(o.component_given);
    EXPECT_EQ(o.noise, NoiseModel::flicker);
    EXPECT_EQ(o.periods_days, (std::vector<double>{365.25, 14.19}));
    // "2011-03-11" is converted to MJD 55631, while the bare "55000" is taken as an MJD as it
    // stands.
    EXPECT_EQ(o.offsets_mjd, (std::vector<double>{55631, 55000}));
    EXPECT_EQ(o.offsets_files, (std::vector<std::string>{"o.txt"}));
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.residuals, "r.txt");
    EXPECT_EQ(o.estimator, Estimator::whittle);
    EXPECT_EQ(o.read.format, Format::neu);
    EXPECT_EQ(o.read.epochs, EpochUnit::mjd);
    EXPECT_EQ(o.file, "s.neu");

    struct Noise {
        const char* word;
        NoiseModel model;
    };
    // Each word must parse to its model, and noise_name must give the same word back, so parsing
    // and naming stay a round trip.
    for (const Noise& n :
         {Noise{"white", NoiseModel::white}, Noise{"powerlaw", NoiseModel::powerlaw},
          Noise{"randomwalk", NoiseModel::randomwalk},
          Noise{"flicker-randomwalk", NoiseModel::flicker_randomwalk}}) {
        EXPECT_EQ(parse({"--noise", n.word, "f"}).noise, n.model) << n.word;
        EXPECT_STREQ(noise_name(n.model), n.word);
    }
    // --no-periods empties the default list of periods.
    EXPECT_TRUE(parse({"--no-periods", "f"}).periods_days.empty());
    // After "--", an argument that begins with '-' is taken as the file, not as an option.
    EXPECT_EQ(parse({"--", "-odd name"}).file, "-odd name");
}

TEST(Options, UsageListsEveryOption) {
    const std::string usage = usage_text();
    // rfind at position 0 is a prefix test: the usage must begin with this line, not merely
    // contain it.
    EXPECT_EQ(usage.rfind("Usage: noisefit [options] FILE\n", 0), 0u) << usage;
    for (const char* line : {" --format tenv3|pos|neu|plain  input format", " --noise MODEL ",
                             " --json ", " --offsets FILE ", "\n  -h, --help ", " --version "})
        EXPECT_NE(usage.find(line), std::string::npos) << line << " in\n" << usage;
}

TEST(Options, Errors) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // Periods are compared by value, so "100" and "100.0" clash, and the message quotes the second
    // spelling. A period must lie above 0 and be at most 1e6, so "inf" and the trailing-text "1y"
    // are refused. "--trend=1" names only the part before '='.
    const Case cases[] = {
        {{}, "expected one series file, found none"},
        {{"a", "b"}, "expected one series file, found 2: \"a\", \"b\""},
        {{"--component", "vertical", "f"},
         "--component: expected east, north or up, found \"vertical\""},
        {{"--noise", "pink", "f"},
         "--noise: expected white, flicker, powerlaw, randomwalk or flicker-randomwalk, found "
         "\"pink\""},
        {{"--estimator", "mle", "f"}, "--estimator: expected debiased or whittle, found \"mle\""},
        {{"--format", "csv", "f"}, "--format: expected tenv3, pos, neu or plain, found \"csv\""},
        {{"--epochs", "gps", "f"}, "--epochs: expected year or mjd, found \"gps\""},
        {{"--period", "0", "f"},
         "--period: expected a period in days (above 0, at most 1e6), found \"0\""},
        {{"--period", "-3", "f"},
         "--period: expected a period in days (above 0, at most 1e6), found \"-3\""},
        {{"--period", "inf", "f"},
         "--period: expected a period in days (above 0, at most 1e6), found \"inf\""},
        {{"--period", "1y", "f"},
         "--period: expected a period in days (above 0, at most 1e6), found \"1y\""},
        {{"--period", "100", "--period=100.0", "f"},
         "--period: \"100.0\" days is given twice; each period makes two columns of the model"},
        {{"--no-periods", "--period", "100", "f"}, "--no-periods and --period exclude each other"},
        {{"--offset", "yesterday", "f"},
         "--offset: expected an epoch (YYYY-MM-DD, decimal year or MJD, 1859 to 2132), found "
         "\"yesterday\""},
        {{"--offsets=", "f"}, "--offsets: expected a file name, found an empty text"},
        {{"f", "--residuals"}, "--residuals: expected a value after it, found the end of the line"},
        {{"--json=yes", "f"}, "--json: expected no value, found \"yes\""},
        {{"-x", "f"}, "unknown option \"-x\""},
        {{"--trend", "f"}, "unknown option \"--trend\""},
        {{"--trend=1", "f"}, "unknown option \"--trend\""},
        // --help and --version stand alone.
        {{"--bogus", "--help"}, "--help: expected no other argument, found \"--bogus\""},
        {{"--help", "extra"}, "--help: expected no other argument, found \"extra\""},
    };
    // A case that parses without error yields "", so it fails here against its message.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.args), c.message);
}

// --postseismic, --outliers and --ols: what they give, and what they refuse.
TEST(Options, TransientsOutliersAndLeastSquares) {
    // Default values: no transients, outlier_iqr 0 (every epoch kept), no OLS. periods_given turns
    // true only when --period is actually used.
    const Options d = parse({"f"});
    EXPECT_TRUE(d.transients.empty());
    EXPECT_EQ(d.outlier_iqr, 0);
    EXPECT_FALSE(d.ols);
    EXPECT_FALSE(d.periods_given);
    EXPECT_TRUE(parse({"--period", "100", "f"}).periods_given);

    // Each --postseismic value is DATE,KIND,TAU. The date converts as in --offset, and "1.5e2"
    // parses to 150 days.
    const Options o = parse({"--postseismic", "2011-03-11,log,30", "--postseismic=55000,exp,1.5e2",
                             "--outliers", "5", "--ols", "f"});
    ASSERT_EQ(o.transients.size(), 2u);
    EXPECT_EQ(o.transients[0].epoch_mjd, 55631);
    EXPECT_EQ(o.transients[0].kind, TransientKind::log);
    EXPECT_EQ(o.transients[0].tau_days, 30);
    EXPECT_EQ(o.transients[1].epoch_mjd, 55000);
    EXPECT_EQ(o.transients[1].kind, TransientKind::exp);
    EXPECT_EQ(o.transients[1].tau_days, 150);
    EXPECT_EQ(o.outlier_iqr, 5);
    EXPECT_TRUE(o.ols);
    // An explicit zero is accepted and equals the default.
    EXPECT_EQ(parse({"--outliers=0", "f"}).outlier_iqr, 0);

    const std::string expected =
        "--postseismic: expected DATE,log|exp,TAU (an epoch, the kind, the relaxation time in "
        "days above 0), found ";
    // Every malformed value gets the same message with the value quoted. The cases cover too few
    // or too many fields, an unreadable date, an unknown kind, a zero, negative or NaN tau, a unit
    // suffix and an empty kind.
    for (const char* bad :
         {"2011-03-11", "2011-03-11,log", "2011-03-11,log,30,1", "tomorrow,log,30",
          "2011-03-11,power,30", "2011-03-11,log,0", "2011-03-11,log,-5", "2011-03-11,log,nan",
          "2011-03-11,log,30d", "2011-03-11,,30"})
        EXPECT_EQ(error_of({"--postseismic", bad, "f"}), expected + "\"" + bad + "\"") << bad;
    for (const char* bad : {"-1", "five", "inf", ""})
        EXPECT_EQ(error_of({"--outliers", bad, "f"}),
                  std::string("--outliers: expected a number of interquartile ranges (0 keeps "
                              "every epoch), found \"") +
                      bad + "\"")
            << bad;
    // --ols is a bare flag, so any value is a usage error.
    EXPECT_EQ(error_of({"--ols=1", "f"}), "--ols: expected no value, found \"1\"");
}

}  // namespace
