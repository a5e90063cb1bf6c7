// noisefit end to end: the built program in a scratch directory. Help and
// version, the one-line errors, the shipped example series against the
// parameters it was made with, the residual file read back by duosig, messy
// files, and the three real series when they are present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;
using Outcome = testsupport::RunResult;
using testsupport::slurp;

long count_lines(const std::string& s) {
    long n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// The number after "key": in a one-line JSON object; NaN when absent or null.
double json_number(const std::string& json, const std::string& key) {
    const std::string k = "\"" + key + "\":";
    const std::size_t at = json.find(k);
    if (at == std::string::npos) return std::nan("");
    const char* start = json.c_str() + at + k.size();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    return end == start ? std::nan("") : v;
}

// The JSON text of the first element of array `key` (an object).
std::string json_first(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":[{");
    if (at == std::string::npos) return "";
    const std::size_t open = json.find('{', at);
    return json.substr(open, json.find('}', open) - open + 1);
}

class Noisefit : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = testsupport::program_path("noisefit");
        duosig_ = testsupport::program_path("duosig");
        ASSERT_TRUE(fs::exists(program_)) << program_;
    }

    void write(const std::string& name, const std::string& text) { dir_.write(name, text); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Runs noisefit with `args` in the scratch folder.
    Outcome run(const Args& args, testsupport::Output out = {}) {
        testsupport::RunOptions o;
        o.folder = dir_.path();
        o.out = out;
        return testsupport::run_program(program_, args, o);
    }

    // duosig on two files of the scratch folder: its standard output.
    std::string duosig(const std::string& a, const std::string& b) {
        testsupport::RunOptions o;
        o.folder = dir_.path();
        o.input = a + "\n" + b + "\n";
        const Outcome r = testsupport::run_program(duosig_, {}, o);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // A plain MJD series of n days: trend 4 mm/yr, an annual term, and
    // deterministic white-looking scatter of about 1 mm.
    static std::string plain_series(int n, int skip_every = 0) {
        std::string s;
        unsigned state = 12345;
        for (int i = 0; i < n; ++i) {
            if (skip_every && i % skip_every == skip_every - 1) continue;
            state = state * 1103515245u + 12345u;
            const double e = ((state >> 8) % 2000) / 1000.0 - 1.0;
            const double t = 57000.5 + i;
            const double y = 4.0 * i / 365.25 + 2 * std::cos(2 * M_PI * i / 365.25) + e;
            s += std::to_string(t) + " " + std::to_string(y) + "\n";
        }
        return s;
    }

    std::string program_, duosig_;
    testsupport::ScratchDir dir_;
};

TEST_F(Noisefit, HelpAndVersionOnStandardOutput) {
    const Outcome h = run({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("Usage: noisefit [options] FILE\n", 0), 0u) << h.out;
    EXPECT_EQ(h.err, "");
    const Outcome v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("noisefit ") + NOISEFIT_EXPECTED_VERSION + "\n");
}

TEST_F(Noisefit, ErrorsAreOneLineAndStatusOne) {
    write("bad.txt", "55000.5 1.0\n55001.5 2.0\n55002.5 abc\n");
    write("short.txt", "55000.5 1.0\n55001.5 2.0\n55002.5 3.0\n");
    write("offsets.txt", "2011-03-11\nlater\n");
    write("pos.txt",
          "*YYYYMMDD\n 20060608 120000 53894.5000 1 2 3 4 5 6 7 8 9 10 11 12 0.1 0.1 0.1 0.003 "
          "0.002 0.01\n");
    struct Case {
        Args args;
        std::string message;  // start of standard error
    };
    const Case cases[] = {
        {{"missing.txt"},
         "noisefit: cannot open series file \"missing.txt\": No such file or directory"},
        {{"bad.txt"},
         "noisefit: bad.txt:3: expected a finite number (value (mm)) in column 2, found \"abc\""},
        {{"short.txt"}, "noisefit: short.txt: "},
        {{"--offsets", "offsets.txt", "short.txt"},
         "noisefit: offsets.txt:2: expected an offset epoch"},
        {{"--component", "up", "short.txt"},
         "noisefit: --component: short.txt is a plain series of one component"},
        {{"--epochs", "mjd", "pos.txt"},
         "noisefit: --epochs: pos.txt is a pos file, whose epochs are fixed by its format"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << shown << "\n" << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
}

// A command line it cannot use: the message, then the usage, on standard
// error, status 2, before the series file is read.
TEST_F(Noisefit, UsageErrorsGiveTheUsageAndStatusTwo) {
    write("s.txt", plain_series(400));
    struct Case {
        Args args;
        std::string message;  // first line of standard error
    };
    const Case cases[] = {
        {{}, "noisefit: expected one series file, found none"},
        {{"--noise", "pink", "s.txt"},
         "noisefit: --noise: expected white, flicker, powerlaw, randomwalk or flicker-randomwalk, "
         "found \"pink\""},
        {{"--bogus", "s.txt"}, "noisefit: unknown option \"--bogus\""},
        {{"--help", "extra"}, "noisefit: --help: expected no other argument, found \"extra\""},
        {{"s.txt", "--residuals"},
         "noisefit: --residuals: expected a value after it, found the end of the line"},
        {{"s.txt", "t.txt"}, "noisefit: expected one series file, found 2: \"s.txt\", \"t.txt\""},
        {{"--threads", "0", "s.txt"},
         "noisefit: --threads: expected a number of threads from 1 to 16, found \"0\""},
        {{"--threads", "2.5", "s.txt"},
         "noisefit: --threads: expected a number of threads from 1 to 16, found \"2.5\""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message) << shown;
        EXPECT_NE(r.err.find("\nUsage: noisefit [options] FILE\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
}

// The threads of a fit change its speed, not its output.
TEST_F(Noisefit, ThreadsDoNotChangeTheOutput) {
    write("s.txt", plain_series(1500));
    const Outcome one = run({"--json", "--threads", "1", "s.txt"});
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* threads : {"2", "4", "16"}) {
        const Outcome more = run({"--json", "--threads", threads, "s.txt"});
        ASSERT_EQ(more.status, 0) << more.err;
        EXPECT_EQ(more.out, one.out) << threads << " threads";
    }
    EXPECT_EQ(run({"--json", "s.txt"}).out, one.out) << "the default";
}

TEST_F(Noisefit, WriteErrorsAreReported) {
    write("s.txt", plain_series(400));
    const Outcome r = run({"--residuals", "no/such/dir/r.txt", "s.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("noisefit: cannot create \"no/such/dir/r.txt\"", 0), 0u) << r.err;
    if (fs::exists("/dev/full")) {
        const Outcome f = run({"s.txt"}, testsupport::Output::to_file("/dev/full"));
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err.rfind("noisefit: cannot write to standard output", 0), 0u) << f.err;
    }
}

TEST_F(Noisefit, MessyPlainFileIsSortedAndAveragedWithNotes) {
    // The last day first, and the third day again at the end: 400 epochs in
    // 401 lines, two of them out of order.
    const std::string body = plain_series(400);
    const std::size_t last = body.rfind('\n', body.size() - 2);
    const std::size_t second = body.find('\n') + 1;
    const std::string third_line = body.substr(second, body.find('\n', second) - second + 1);
    write("messy.txt", body.substr(last + 1) + body.substr(0, last + 1) + third_line);
    const Outcome r = run({"--json", "messy.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json_number(r.out, "n"), 400);
    EXPECT_NE(r.err.find("noisefit: note: messy.txt: 2 lines out of time order (first at line 1)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("noisefit: note: messy.txt: 1 line repeats an earlier epoch"),
              std::string::npos)
        << r.err;
}

// What a user's files bring: a byte-order mark before a '#' header, a file
// name with control characters, values in metres in a plain file, and the
// combination neu form found without naming it.
TEST_F(Noisefit, ByteOrderMarksOddNamesMetresAndTheCombinationForm) {
    write("bom.txt", "\xEF\xBB\xBF# made in an editor\n" + plain_series(400));
    const Outcome bom = run({"--json", "bom.txt"});
    EXPECT_EQ(bom.status, 0) << bom.err;
    EXPECT_EQ(json_number(bom.out, "n"), 400);

    const std::string odd = "a\x1b[31m\nb.txt";
    write(odd, "57000.5 1\n57001.5 x\n");
    const Outcome e = run({odd});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err,
              "noisefit: a\\x1b[31m\\x0ab.txt:2: expected a finite number (value (mm)) in column "
              "2, found \"x\"\n");

    // The example's millimetres written as metres.
    std::string metres;
    std::istringstream in(plain_series(400));
    for (double t, v; in >> t >> v;) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f %.7f\n", t, v / 1000);
        metres += buf;
    }
    write("m.txt", metres);
    const Outcome m = run({"m.txt"});
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.err.find("noisefit: note: m.txt: the values change by less than"),
              std::string::npos)
        << m.err;
    EXPECT_NE(m.err.find("they look like metres, not the millimetres a plain series holds"),
              std::string::npos)
        << m.err;

    std::string combination =
        "# MEASURES COMBINATION ATS Model Terms:\n"
        "# Reference position: N55 34 48.366879 W133  4  6.551858 17.54637 Datum: WGS84\n"
        "# Dec Yr  Yr DayOfYr   N       E       U     N sig   E sig   U sig (mm)\n";
    std::istringstream again(plain_series(800));
    int k = 0;
    for (double t, v; again >> t >> v; ++k) {
        const int year = 2007 + k / 365, day = k % 365;  // days from 000; 2008 is cut short
        char buf[160];
        std::snprintf(buf, sizeof buf, "%.4f %d %03d %.2f %.2f %.2f 1.0 1.0 3.0\n",
                      year + (day + 0.5) / 365, year, day, -v, v, 3 * v);
        combination += buf;
    }
    write("ab49CleanResid.neu", combination);
    const Outcome c = run({"--json", "--component", "up", "ab49CleanResid.neu"});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(json_number(c.out, "n"), 800);
    EXPECT_NEAR(json_number(c.out, "trend"), 3 * 4.0, 0.5);
}

TEST_F(Noisefit, ExampleSeriesRecoversItsParameters) {
    const fs::path example = fs::path(NOISEFIT_EXAMPLE_DIR) / "synthetic.txt";
    ASSERT_TRUE(fs::exists(example)) << example;
    const Outcome r =
        run({"--json", "--offset", "2014-06-15", "--residuals", "r.txt", example.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& j = r.out;
    EXPECT_EQ(json_number(j, "n"), 2653);
    // The values the series was made with (make_series.py), within three
    // of the reported sigmas.
    const double trend = json_number(j, "trend"), trend_sigma = json_number(j, "trend_sigma");
    EXPECT_NEAR(trend, 3.0, 3 * trend_sigma);
    EXPECT_NEAR(json_number(j, "kappa"), -1.0, 3 * json_number(j, "kappa_sigma"));
    EXPECT_NEAR(json_number(j, "white"), 1.5, 3 * json_number(j, "white_sigma"));
    EXPECT_NEAR(json_number(j, "powerlaw"), 5.0, 3 * json_number(j, "powerlaw_sigma"));
    const std::string annual = json_first(j, "periods");
    EXPECT_NEAR(json_number(annual, "amplitude"), 2.5, 3 * json_number(annual, "amplitude_sigma"));
    const std::string offset = json_first(j, "offsets");
    EXPECT_EQ(json_number(offset, "epoch_mjd"), 56823);
    EXPECT_NEAR(json_number(offset, "size"), 6.0, 3 * json_number(offset, "sigma"));
    // Coloured noise: the white-only sigma claims far too much.
    EXPECT_GT(trend_sigma, 2 * json_number(j, "trend_sigma_white_only"));

    // One residual per epoch, and duosig pairs the file with itself.
    const std::string res = slurp(file("r.txt"));
    EXPECT_EQ(count_lines(res), 2653);
    const std::string duo = duosig("r.txt", "r.txt");
    EXPECT_NE(duo.find(" n1 = 2653 n2 = 2653\n 2653 common points\n"), std::string::npos) << duo;
    EXPECT_NE(duo.find("corr =   1.000"), std::string::npos) << duo;
}

TEST_F(Noisefit, TextReportOfTheExample) {
    const fs::path example = fs::path(NOISEFIT_EXAMPLE_DIR) / "synthetic.txt";
    const Outcome r = run({"--noise", "flicker", "--offset", "2014-06-15", example.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> labels;
    while (std::getline(lines, line)) labels.push_back(line.substr(0, line.find("  ")));
    for (const char* want : {"epochs", "model", "reference epoch", "intercept", "trend",
                             "period 365.25 d", "period 182.625 d", "offset", "white noise",
                             "power-law noise", "spectral index", "log-likelihood", "AIC", "BIC"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), std::string(want)), labels.end())
            << want << "\n"
            << r.out;
    EXPECT_NE(r.out.find("mm/yr^0.25"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-1.000 fixed"), std::string::npos) << r.out;
}

TEST_F(Noisefit, NoiseModelsCompareByLikelihood) {
    const fs::path example = fs::path(NOISEFIT_EXAMPLE_DIR) / "synthetic.txt";
    double aic_white = 0, aic_flicker = 0;
    for (const char* model : {"white", "flicker", "randomwalk", "powerlaw"}) {
        const Outcome r =
            run({"--json", "--noise", model, "--offset", "56823.5", example.string()});
        ASSERT_EQ(r.status, 0) << model << ": " << r.err;
        EXPECT_TRUE(std::isfinite(json_number(r.out, "loglik"))) << model;
        if (std::string(model) == "white") {
            aic_white = json_number(r.out, "aic");
            EXPECT_NE(r.out.find("\"kappa\":null"), std::string::npos) << r.out;
            // White noise alone: the noise-model sigma is the white-only one
            // up to the estimate of the white amplitude.
            EXPECT_NEAR(json_number(r.out, "trend_sigma"),
                        json_number(r.out, "trend_sigma_white_only"),
                        0.03 * json_number(r.out, "trend_sigma"));
        }
        if (std::string(model) == "flicker") aic_flicker = json_number(r.out, "aic");
    }
    // The series carries flicker noise: the model with it wins clearly.
    EXPECT_LT(aic_flicker, aic_white - 10);

    // The plain Whittle estimator on request.
    const Outcome w =
        run({"--json", "--estimator", "whittle", "--offset", "56823.5", example.string()});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.out.find("\"estimator\":\"whittle\""), std::string::npos) << w.out;
    const double kappa = json_number(w.out, "kappa");
    EXPECT_TRUE(kappa > -3 && kappa < 1) << w.out;
}

// The README shows the run on the example series: it must stay what the
// program prints.
TEST_F(Noisefit, ReadmeShowsTheCurrentOutput) {
    const fs::path source(NOISEFIT_SOURCE_DIR);
    const std::string readme = slurp((source / "README.md").string());
    const std::string command =
        "$ build/release/bin/noisefit --offset 2014-06-15 examples/noisefit/synthetic.txt\n";
    const std::size_t at = readme.find(command);
    ASSERT_NE(at, std::string::npos) << "the README no longer shows the example run";
    const std::size_t start = at + command.size();
    const std::string shown = readme.substr(start, readme.find("```", start) - start);
    testsupport::RunOptions o;
    o.folder = source.string();
    const Outcome r = testsupport::run_program(
        program_, {"--offset", "2014-06-15", "examples/noisefit/synthetic.txt"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string& printed = r.out;
    EXPECT_EQ(shown, printed);
}

// A plain MJD series of n days from MJD 57000.5: 1 mm of pseudo-random
// scatter, a trend of 4 mm/yr, and whatever `extra` adds at each epoch.
template <class Extra>
std::string made_series(int n, Extra extra) {
    std::string s;
    unsigned state = 777;
    for (int i = 0; i < n; ++i) {
        double e = 0;  // sum of uniforms: near Gaussian, unit variance
        for (int k = 0; k < 12; ++k) {
            state = state * 1103515245u + 12345u;
            e += ((state >> 8) % 100000) / 100000.0;
        }
        const double t = 57000.5 + i;
        char line[64];
        std::snprintf(line, sizeof line, "%.1f %.4f\n", t, 4.0 * i / 365.25 + (e - 6) + extra(t));
        s += line;
    }
    return s;
}

// Random walk alone is printed and written as random walk, in mm/yr^0.5,
// not as a power law.
TEST_F(Noisefit, RandomWalkIsReportedAsRandomWalk) {
    write("s.txt", plain_series(600));
    const Outcome t = run({"--noise", "randomwalk", "s.txt"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("\nrandom walk       "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find(" mm/yr^0.5"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("power-law noise"), std::string::npos) << t.out;
    const Outcome j = run({"--json", "--noise", "randomwalk", "s.txt"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_TRUE(std::isfinite(json_number(j.out, "randomwalk"))) << j.out;
    EXPECT_TRUE(std::isfinite(json_number(j.out, "randomwalk_sigma"))) << j.out;
    EXPECT_NE(j.out.find("\"powerlaw\":null"), std::string::npos) << j.out;
    EXPECT_EQ(json_number(j.out, "kappa"), -2);
}

// The residual file of an earlier run stays as it was when standard output
// fails; a good run replaces it.
TEST_F(Noisefit, ResidualFileReplacedOnlyAfterAGoodOutput) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fail standard output";
    write("s.txt", plain_series(400));
    write("r.txt", "earlier run\n");
    const Outcome f =
        run({"--residuals", "r.txt", "s.txt"}, testsupport::Output::to_file("/dev/full"));
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err.rfind("noisefit: cannot write to standard output", 0), 0u) << f.err;
    EXPECT_EQ(slurp(file("r.txt")), "earlier run\n");
    const Outcome g = run({"--residuals", "r.txt", "s.txt"});
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(count_lines(slurp(file("r.txt"))), 400);
}

// An 11-day series: the default annual and semi-annual terms are dropped
// with a note and the trend is sane; an annual term asked for by name is
// refused.
TEST_F(Noisefit, PeriodsLongerThanTheSpan) {
    write("s.txt", plain_series(11));
    const Outcome r = run({"--json", "--noise", "white", "s.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("noisefit: note: period 365.25 d is longer than the span of the series; "
                         "its sinusoid is dropped"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("noisefit: note: period 182.625 d"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"periods\":[]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"dropped_periods_days\":[365.25,182.625]"), std::string::npos) << r.out;
    EXPECT_LT(json_number(r.out, "trend_sigma"), 200) << r.out;
    const Outcome e = run({"--period", "365.25", "--noise", "white", "s.txt"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err,
              "noisefit: s.txt: period 365.25 days is longer than the span (10 days): it cannot "
              "be told from the trend\n");
    EXPECT_EQ(e.out, "");
}

// --postseismic adds the earthquake's offset and its transient; --outliers
// drops the spikes, counts them and leaves them out of the residual file.
TEST_F(Noisefit, PostseismicTransientAndOutliers) {
    const double quake = 57407.0;  // 2016-01-20
    const double spikes[] = {57050.5, 57333.5, 57800.5};
    write("s.txt", made_series(1200, [&](double t) {
              double y = 0;
              if (t > quake) y += 12.0 + 9.0 * std::log1p((t - quake) / 40.0);
              for (double sp : spikes) y += t == sp ? 30.0 : 0.0;
              return y;
          }));
    const Outcome r =
        run({"--json", "--noise", "white", "--no-periods", "--postseismic", "2016-01-20,log,40",
             "--outliers", "5", "--residuals", "r.txt", "s.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string offset = json_first(r.out, "offsets");
    EXPECT_EQ(json_number(offset, "epoch_mjd"), quake);
    EXPECT_NEAR(json_number(offset, "size"), 12.0, 4 * json_number(offset, "sigma"));
    const std::string tr = json_first(r.out, "transients");
    EXPECT_NE(tr.find("\"kind\":\"log\""), std::string::npos) << tr;
    EXPECT_EQ(json_number(tr, "tau_days"), 40);
    EXPECT_NEAR(json_number(tr, "amplitude"), 9.0, 4 * json_number(tr, "amplitude_sigma")) << tr;
    EXPECT_NEAR(json_number(r.out, "trend"), 4.0, 4 * json_number(r.out, "trend_sigma"));
    EXPECT_EQ(json_number(r.out, "outliers"), 3);
    EXPECT_NE(r.out.find("\"outlier_mjd\":[57050.5,57333.5,57800.5]"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("consecutive days"), std::string::npos) << "three lone spikes:\n" << r.err;
    EXPECT_EQ(json_number(r.out, "n"), 1197);
    EXPECT_EQ(count_lines(slurp(file("r.txt"))), 1197);

    // The text report names the transient and the outliers.
    const Outcome t = run({"--noise", "white", "--no-periods", "--postseismic", "2016-01-20,log,40",
                           "--outliers", "5", "s.txt"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("\ntransient log     "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find(" mm, tau 40 d, from MJD 57407.0000 (2016-01-20)"), std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("\noutliers          3 epochs dropped"), std::string::npos) << t.out;
}

// The misfit warnings end to end: a logarithmic transient left out of the
// model, and scatter that triples half-way, each give a warning on standard
// error that says what it suggests, and the same text in the JSON list; a
// clean series gives none and an empty list.
TEST_F(Noisefit, MisfitWarnings) {
    const double quake = 57900.0;
    for (double a : {15.0, 100.0})
        write("transient" + std::to_string(int(a)) + ".txt", made_series(2200, [&](double t) {
                  return t > quake ? a * std::log1p((t - quake) / 30.0) : 0.0;
              }));
    unsigned state = 99;
    write("scatter.txt", made_series(2200, [&](double t) {
              // Two more unit scatters after the middle: about three times
              // the scatter from there on.
              double e = 0;
              for (int k = 0; k < 12; ++k) {
                  state = state * 1103515245u + 12345u;
                  e += ((state >> 8) % 100000) / 100000.0;
              }
              return t > 58100 ? 2.8 * (e - 6) : 0.0;
          }));
    write("clean.txt", made_series(2200, [](double) { return 0.0; }));
    // Sixty days shifted by 20 mm: outliers on consecutive days.
    write("bump.txt",
          made_series(2200, [](double t) { return t > 57500 && t < 57560 ? 20.0 : 0.0; }));
    struct Case {
        Args args;
        const char* suggests;  // in the warning; empty: no warning
    };
    const Case cases[] = {
        {{"--noise", "flicker", "transient15.txt"}, "offset or transient"},
        {{"transient100.txt"}, "offset or transient"},
        {{"scatter.txt"}, "changing scatter"},
        {{"clean.txt"}, ""},
        {{"--noise", "flicker", "clean.txt"}, ""},
        {{"--ols", "clean.txt"}, ""},
        {{"--outliers", "5", "bump.txt"}, "60 of them on consecutive days from 2016-04-22"},
        {{"--outliers", "5", "clean.txt"}, ""},
    };
    for (const Case& c : cases) {
        Args args = {"--no-periods"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string shown = c.args.back() + (c.args.size() > 1 ? " " + c.args[0] : "");
        const Outcome t = run(args);
        ASSERT_EQ(t.status, 0) << shown << ": " << t.err;
        args.insert(args.begin(), "--json");
        const Outcome j = run(args);
        ASSERT_EQ(j.status, 0) << shown << ": " << j.err;
        EXPECT_EQ(t.err, j.err) << shown;
        const std::size_t list = j.out.find("\"warnings\":[");
        ASSERT_NE(list, std::string::npos) << j.out;
        if (!*c.suggests) {
            EXPECT_EQ(t.err, "") << shown;
            EXPECT_NE(j.out.find("\"warnings\":[]"), std::string::npos) << j.out;
            continue;
        }
        EXPECT_EQ(t.err.rfind("noisefit: warning: ", 0), 0u) << shown << ": " << t.err;
        EXPECT_NE(t.err.find(c.suggests), std::string::npos) << shown << ": " << t.err;
        // Each warning line's text is an entry of the JSON list.
        std::istringstream lines(t.err);
        std::string line;
        while (std::getline(lines, line)) {
            const std::string text = line.substr(std::string("noisefit: warning: ").size());
            EXPECT_NE(j.out.find("\"" + text + "\"", list), std::string::npos) << text << "\n"
                                                                               << j.out;
        }
    }
}

// --ols reports the OLS estimates; by default the GLS ones with the OLS
// trend beside them.
TEST_F(Noisefit, OrdinaryLeastSquaresOnRequest) {
    const fs::path example = fs::path(NOISEFIT_EXAMPLE_DIR) / "synthetic.txt";
    const Outcome g = run({"--json", "--offset", "2014-06-15", example.string()});
    ASSERT_EQ(g.status, 0) << g.err;
    const Outcome o = run({"--json", "--ols", "--offset", "2014-06-15", example.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(g.out.find("\"linear_estimator\":\"gls\""), std::string::npos) << g.out;
    EXPECT_NE(o.out.find("\"linear_estimator\":\"ols\""), std::string::npos) << o.out;
    EXPECT_EQ(json_number(o.out, "trend"), json_number(o.out, "trend_ols"));
    EXPECT_EQ(json_number(g.out, "trend_ols"), json_number(o.out, "trend"));
    EXPECT_LT(json_number(g.out, "trend_sigma"), json_number(g.out, "trend_ols_sigma"));
    const Outcome t = run({"--ols", "--offset", "2014-06-15", example.string()});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("linear terms by ordinary least squares"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("trend (OLS)"), std::string::npos) << t.out;
}

// Memory that runs out inside the fit is one message and status 1, not an
// abort, and no residual file is left behind.
TEST_F(Noisefit, OutOfMemoryIsAMessage) {
    // 20,000 daily epochs: the fit's buffers need tens of MiB.
    write("s.txt", plain_series(20000));
    testsupport::RunOptions o;
    o.folder = dir_.path();
    o.memory_limit = 1L << 30;
    const Outcome base = testsupport::run_program(program_, {"s.txt"}, o);
    if (base.status != 0) GTEST_SKIP() << "the program does not run in 1 GiB here: " << base.err;
    bool seen = false;
    for (long mb : {20L, 28L, 36L, 44L}) {
        o.memory_limit = mb << 20;
        const Outcome r = testsupport::run_program(program_, {"--residuals", "r.txt", "s.txt"}, o);
        if (r.status == 0 || r.status == 127) continue;  // ran, or could not even load
        EXPECT_EQ(r.status, 1) << mb << " MiB: " << r.err;
        EXPECT_EQ(r.err, "noisefit: out of memory\n") << mb << " MiB";
        EXPECT_EQ(r.out, "") << mb << " MiB";
        EXPECT_FALSE(fs::exists(file("r.txt"))) << mb << " MiB";
        seen = true;
    }
    EXPECT_TRUE(seen) << "no limit from 20 to 44 MiB ran out of memory inside the program";
}

TEST_F(Noisefit, TooShortForTheModel) {
    write("s.txt", plain_series(6));
    const Outcome r = run({"s.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("noisefit: s.txt: ", 0), 0u) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
}

// The three real series, every component: each runs, sorts where it must,
// and gives finite estimates with a coloured-noise trend sigma above the
// white-only one.
TEST_F(Noisefit, RealSeries) {
    const fs::path data(NOISEFIT_REAL_DATA_DIR);
    if (!fs::exists(data)) GTEST_SKIP() << "no real series in " << data;
    struct Case {
        const char* file;
        Args offsets;
        long n;
    };
    const Case cases[] = {
        {"LHAS.tenv3", {}, 3631},
        {"P156.pbo.final_igs08.pos", {}, 3196},  // data lines of the file
        {"USUD.icd.final_igs08.pos.neu", {"--offset", "2011-03-11"}, 5183},
    };
    std::string missing;  // series of the set that are not there
    for (const Case& c : cases) {
        const fs::path series = data / c.file;
        if (!fs::exists(series)) {
            missing += " " + series.string();
            continue;
        }
        for (const char* comp : {"east", "north", "up"}) {
            Args args = {"--json", "--component", comp};
            args.insert(args.end(), c.offsets.begin(), c.offsets.end());
            args.push_back(series.string());
            const Outcome r = run(args);
            ASSERT_EQ(r.status, 0) << c.file << " " << comp << ": " << r.err;
            EXPECT_EQ(json_number(r.out, "n"), c.n) << c.file;
            const double kappa = json_number(r.out, "kappa");
            EXPECT_TRUE(kappa > -3 && kappa < 1) << c.file << " " << comp << ": " << r.out;
            EXPECT_GT(json_number(r.out, "trend_sigma"),
                      json_number(r.out, "trend_sigma_white_only"))
                << c.file << " " << comp;
            // An amplitude may lie on its boundary (LHAS north: the power law
            // takes all the high-frequency power), never below it.
            const double white = json_number(r.out, "white");
            EXPECT_TRUE(white >= 0 && std::isfinite(white)) << c.file << " " << comp;
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "real series missing, not checked:" << missing;
}

}  // namespace
