// The output of noisefit from results filled in here: the text report and
// its units, the JSON object and its keys, and the residual file as duosig
// reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "report.h"
#include "testsupport.h"

namespace {

using namespace noisefit;
namespace fs = std::filesystem;

// A small JSON reader: checks the syntax and keeps the top-level values as
// text, arrays and objects as they stand.
class Json {
  public:
    explicit Json(const std::string& s) : s_(s) {}
    // Reads one object at the cursor and maps each key to the raw text of its value, so nested
    // arrays and objects come back as JSON text to be parsed again. The slice starts right after
    // the colon, so whitespace before a value would stay in it; the report's compact output has
    // none. An empty object returns through the comma operator after consuming '}'. A repeated key
    // keeps its last value. Syntax errors throw std::runtime_error with the cursor position.
    std::map<std::string, std::string> object() {
        std::map<std::string, std::string> out;
        expect('{');
        if (peek() == '}') return ++i_, out;
        for (;;) {
            const std::string k = string();
            expect(':');
            const std::size_t start = i_;
            value();
            out[k] = s_.substr(start, i_ - start);
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return out;
        }
    }
    // True when only whitespace remains; used to check that nothing follows the top-level object.
    bool at_end() { return peek() == '\0'; }

  private:
    // Advances the cursor past whitespace before looking. It returns '\0' at the end of the text,
    // so callers treat end of input as a character that matches nothing they expect.
    char peek() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    void expect(char c) {
        if (peek() != c)
            throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(i_));
        ++i_;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] == '\\') ++i_;
            out += s_[i_++];
        }
        expect('"');
        return out;
    }
    // Dispatches on the first non-space character. Arrays recurse into value per element, and
    // literals are matched by their four or five characters. compare clamps at the end of the
    // text, so a short tail simply fails to match.
    void value() {
        const char c = peek();
        if (c == '{') {
            object();
        } else if (c == '[') {
            ++i_;
            if (peek() == ']') {
                ++i_;
                return;
            }
            for (;;) {
                value();
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect(']');
                return;
            }
        } else if (c == '"') {
            string();
        } else if (s_.compare(i_, 4, "null") == 0 || s_.compare(i_, 4, "true") == 0) {
            i_ += 4;
        } else if (s_.compare(i_, 5, "false") == 0) {
            i_ += 5;
        } else {
            // strtod also accepts forms JSON does not, such as "inf", "nan" or a leading '+'.
            // Requiring '-' or a digit first makes a bare nan or inf in the report throw here
            // instead of passing.
            const char* start = s_.c_str() + i_;
            char* end = nullptr;
            std::strtod(start, &end);
            if (end == start || !(c == '-' || std::isdigit(static_cast<unsigned char>(c))))
                throw std::runtime_error("expected a value at " + std::to_string(i_));
            i_ += static_cast<std::size_t>(end - start);
        }
    }
    // s_ holds the whole text; i_ is the one cursor that every reader advances.
    std::string s_;
    std::size_t i_ = 0;
};

// Five kept epochs between MJD 55000.5 and 55006.5 at 1-day sampling: 7 daily slots minus 5 gives
// the "2 missing" of the report. cos 1 and sin 1 give amplitude sqrt(2) at 45 degrees. The offset
// at 55003.5 lies inside the span, and the one at 60000 lies after the last epoch, hence dropped.
Result sample_result() {
    Result r;
    r.n = 5;
    r.sampling_days = 1;
    r.reference_epoch_mjd = 55002.5;
    r.intercept_mm = {12.345, 0.5};
    r.trend_mm_per_yr = {-3.21, 0.4};
    r.trend_sigma_white_only = 0.05;
    PeriodicTerm p;
    p.period_days = 365.25;
    p.cos_mm = {1, 0.1};
    p.sin_mm = {1, 0.1};
    p.amplitude_mm = {std::sqrt(2.0), 0.1};
    p.phase_deg = {45, 4};
    r.periods = {p};
    r.offsets = {OffsetTerm{55003.5, {7.5, 0.8}}};
    r.dropped_offsets_mjd = {60000};
    r.noise.white_mm = {1.5, 0.05};
    r.noise.powerlaw = {6.25, 0.7};
    r.noise.kappa = {-0.9, 0.06};
    r.noise.has_powerlaw = true;
    r.noise.kappa_estimated = true;
    r.loglik = -123.456;
    r.n_parameters = 9;
    r.aic = 264.912;
    r.bic = 261.4;
    r.kept_mjd = {55000.5, 55001.5, 55002.5, 55004.5, 55006.5};
    r.residual_mm = {0.5, -0.25, 1.125, 0, -1.5};
    return r;
}

// The file name holds a double quote: the text report prints it as is, and the JSON must escape
// it.
RunContext sample_run() {
    RunContext c;
    c.version = "9.9.9";
    c.file = "x\"y.pos";
    c.component = Component::north;
    c.read.format = Format::pos;
    c.first_mjd = 55000.5;
    c.last_mjd = 55006.5;
    return c;
}

// The line of the report whose label is `name`, or "".
std::string line_of(const std::vector<std::string>& lines, const std::string& name) {
    // Prefix match, first hit wins. This is why the offset estimate is looked up as "offset " with
    // a space, to miss "offset dropped".
    for (const std::string& l : lines)
        if (l.rfind(name, 0) == 0) return l;
    return "";
}

// 55000.5 is 2009-06-18, and the 6-day span shows as 0.02 yr. The power-law unit exponent is
// -kappa/4: kappa -0.9 gives mm/yr^0.225. Values are rounded for print, as 12.345 becomes 12.35.
TEST(TextReport, EveryEstimateWithItsUnit) {
    const auto lines = text_report(sample_result(), sample_run());
    EXPECT_EQ(lines[0], "noisefit 9.9.9  x\"y.pos (pos), north component");
    EXPECT_EQ(
        line_of(lines, "epochs"),
        "epochs            5 from 2009-06-18 to 2009-06-24 (0.02 yr), sampling 1 d, 2 missing");
    EXPECT_EQ(line_of(lines, "intercept"), "intercept         12.35 +/- 0.50 mm");
    EXPECT_EQ(line_of(lines, "trend"),
              "trend             -3.210 +/- 0.400 mm/yr  (white noise only: +/- 0.050 mm/yr)");
    EXPECT_EQ(line_of(lines, "period"),
              "period 365.25 d   amplitude 1.41 +/- 0.10 mm, phase 45.0 +/- 4.0 deg");
    EXPECT_EQ(line_of(lines, "offset "),
              "offset            7.50 +/- 0.80 mm at MJD 55003.5000 (2009-06-21)");
    EXPECT_EQ(line_of(lines, "offset dropped"),
              "offset dropped    at MJD 60000.0000 (2023-02-25): after the last epoch");
    EXPECT_EQ(line_of(lines, "white noise"), "white noise       1.50 +/- 0.05 mm");
    EXPECT_EQ(line_of(lines, "power-law noise"), "power-law noise   6.25 +/- 0.70 mm/yr^0.225");
    EXPECT_EQ(line_of(lines, "spectral index"), "spectral index    -0.900 +/- 0.060 (no unit)");
    // has_randomwalk is false in the sample, so no random-walk line appears.
    EXPECT_EQ(line_of(lines, "random walk"), "");
    EXPECT_EQ(line_of(lines, "AIC"), "AIC               264.912 (no unit; 9 parameters)");
    // Every line but the heading says its unit.
    const char* const units[] = {" mm", " d", "yr", " deg", "no unit", " m ", "MJD"};
    // Starts at 1 to skip the heading; every other line must carry one of the unit markers.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        bool found = false;
        for (const char* u : units) found = found || lines[i].find(u) != std::string::npos;
        EXPECT_TRUE(found) << lines[i];
    }
}

TEST(TextReport, FixedIndexAndCombinedModel) {
    Result r = sample_result();
    r.noise.kappa = {-1, 0};
    r.noise.kappa_estimated = false;
    r.noise.has_randomwalk = true;
    r.noise.randomwalk = {0.8, 0.2};
    RunContext c = sample_run();
    c.noise = NoiseModel::flicker_randomwalk;
    const auto lines = text_report(r, c);
    // Under flicker_randomwalk with kappa fixed at -1, the line is labelled flicker noise, and
    // -(-1)/4 gives mm/yr^0.25.
    EXPECT_EQ(line_of(lines, "flicker noise"), "flicker noise     6.25 +/- 0.70 mm/yr^0.25");
    EXPECT_EQ(line_of(lines, "spectral index"), "spectral index    -1.000 fixed (no unit)");
    EXPECT_EQ(line_of(lines, "random walk"), "random walk       0.80 +/- 0.20 mm/yr^0.5");

    // A random walk estimated at zero is marked so.
    r.noise.randomwalk = {1.5e-6, 0.4};
    // 1.5e-6 prints as 0.00 and is flagged as at zero. The JSON below keeps the unrounded value.
    EXPECT_EQ(
        line_of(text_report(r, c), "random walk"),
        "random walk       0.00 +/- 0.40 mm/yr^0.5 (at zero: not resolved beside the other noise)");
    Json j(json_report(r, c));
    const auto o = j.object();
    EXPECT_EQ(o.at("randomwalk"), "1.5e-06");
    EXPECT_EQ(o.at("randomwalk_sigma"), "0.4");
    // An index the data do not resolve has no sigma.
    r = sample_result();
    // A NaN sigma for kappa reads "(not resolved)" in the text and null in the JSON.
    r.noise.kappa = {-2.5, std::nan("")};
    EXPECT_EQ(line_of(text_report(r, sample_run()), "spectral index"),
              "spectral index    -2.500 +/- (not resolved) (no unit)");
    EXPECT_EQ(Json(json_report(r, sample_run())).object().at("kappa_sigma"), "null");
    EXPECT_EQ(powerlaw_unit(-2), "mm/yr^0.5");
    EXPECT_EQ(powerlaw_unit(-0.5), "mm/yr^0.125");
}

TEST(JsonReport, KeysAndValues) {
    // The JSON is one line, and at_end checks that the object is all of it. The file name's quote
    // comes back escaped inside the value text.
    const std::string text = json_report(sample_result(), sample_run());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    Json j(text);
    const auto o = j.object();
    EXPECT_TRUE(j.at_end());
    for (const char* k : {"n", "trend", "trend_sigma", "kappa", "white", "powerlaw", "loglik",
                          "aic", "bic", "periods", "offsets"})
        EXPECT_EQ(o.count(k), 1u) << k;
    EXPECT_EQ(o.at("file"), "\"x\\\"y.pos\"");
    EXPECT_EQ(o.at("component"), "\"north\"");
    EXPECT_EQ(o.at("n"), "5");
    EXPECT_EQ(o.at("trend"), "-3.21");
    EXPECT_EQ(o.at("trend_sigma"), "0.4");
    EXPECT_EQ(o.at("trend_sigma_white_only"), "0.05");
    EXPECT_EQ(o.at("kappa"), "-0.9");
    EXPECT_EQ(o.at("kappa_sigma"), "0.06");
    EXPECT_EQ(o.at("white"), "1.5");
    EXPECT_EQ(o.at("powerlaw"), "6.25");
    EXPECT_EQ(o.at("randomwalk"), "null");
    EXPECT_EQ(o.at("loglik"), "-123.456");
    EXPECT_EQ(o.at("aic"), "264.912");
    EXPECT_EQ(o.at("offsets"), "[{\"epoch_mjd\":55003.5,\"size\":7.5,\"sigma\":0.8}]");
    EXPECT_EQ(o.at("dropped_offsets_mjd"), "[60000]");
    // Stripping the brackets works only because the periods array has exactly one element.
    Json p(o.at("periods").substr(1, o.at("periods").size() - 2));
    const auto period = p.object();
    EXPECT_EQ(period.at("period_days"), "365.25");
    EXPECT_EQ(period.at("amplitude_sigma"), "0.1");
    EXPECT_EQ(period.at("phase_deg"), "45");
    EXPECT_EQ(period.at("phase_sigma"), "4");
}

TEST(JsonReport, WhiteModelAndNonFiniteValuesAreNull) {
    Result r = sample_result();
    // A default NoiseParameters has no power law, so kappa, its sigma and powerlaw are null. A NaN
    // loglik is null as well, and the plain format gives a null component.
    r.noise = NoiseParameters{};
    r.noise.white_mm = {2, 0.1};
    r.loglik = std::nan("");
    r.periods.clear();
    r.offsets.clear();
    r.dropped_offsets_mjd.clear();
    RunContext c = sample_run();
    c.read.format = Format::plain;
    Json j(json_report(r, c));
    const auto o = j.object();
    EXPECT_EQ(o.at("kappa"), "null");
    EXPECT_EQ(o.at("kappa_sigma"), "null");
    EXPECT_EQ(o.at("powerlaw"), "null");
    EXPECT_EQ(o.at("loglik"), "null");
    EXPECT_EQ(o.at("component"), "null");
    EXPECT_EQ(o.at("periods"), "[]");
    EXPECT_EQ(o.at("offsets"), "[]");
}

// What the data do not resolve is said, in the text and the JSON; a
// parameter the model does not have is null.
TEST(TextReport, UnresolvedNoiseParameters) {
    struct Case {
        const char* what;
        // Captureless lambdas in the table convert to this function pointer. Each case edits a
        // fresh sample_result.
        void (*change)(NoiseParameters&);
        const char* label;
        const char* line;
        const char* key;
        const char* json;
    };
    const Case cases[] = {
        {"resolved", [](NoiseParameters&) {}, "power-law noise",
         "power-law noise   6.25 +/- 0.70 mm/yr^0.225", "powerlaw_resolved", "true"},
        {"power law not resolved", [](NoiseParameters& n) { n.powerlaw_resolved = false; },
         "power-law noise",
         "power-law noise   6.25 +/- 0.70 mm/yr^0.225 (not resolved beside the other noise)",
         "powerlaw_resolved", "false"},
        {"white not resolved", [](NoiseParameters& n) { n.white_resolved = false; }, "white noise",
         "white noise       1.50 +/- 0.05 mm (not resolved beside the other noise)",
         "white_resolved", "false"},
        {"index not resolved", [](NoiseParameters& n) { n.kappa_resolved = false; },
         "spectral index", "spectral index    -0.900 +/- 0.060 (no unit) (not resolved)",
         "kappa_resolved", "false"},
        {"fixed index", [](NoiseParameters& n) { n.kappa_estimated = false; }, "spectral index",
         "spectral index    -0.900 fixed (no unit)", "kappa_resolved", "null"},
        {"no random walk", [](NoiseParameters&) {}, "random walk", "", "randomwalk_resolved",
         "null"},
    };
    for (const Case& c : cases) {
        Result r = sample_result();
        c.change(r.noise);
        EXPECT_EQ(line_of(text_report(r, sample_run()), c.label), c.line) << c.what;
        EXPECT_EQ(Json(json_report(r, sample_run())).object().at(c.key), c.json) << c.what;
    }
}

// Warnings: "warning: " lines for standard error, the texts in the JSON
// list, which is present and empty when there is none; the GLS and OLS
// trends side by side.
TEST(JsonReport, WarningsTransientsOutliersAndBothTrends) {
    Result r = sample_result();
    // Without warnings the list is empty, and the JSON still has "warnings": []. With gls false
    // the linear estimator is "ols" and no separate OLS trend line is printed.
    EXPECT_TRUE(warning_lines(r).empty());
    auto o = Json(json_report(r, sample_run())).object();
    EXPECT_EQ(o.at("warnings"), "[]");
    EXPECT_EQ(o.at("transients"), "[]");
    EXPECT_EQ(o.at("outliers"), "0");
    EXPECT_EQ(o.at("linear_estimator"), "\"ols\"");
    EXPECT_EQ(line_of(text_report(r, sample_run()), "trend (OLS)"), "");

    r.warnings = {"low-frequency power (p = 1e-05): an unmodelled offset or transient?",
                  "changing \"scatter\""};
    EXPECT_EQ(warning_lines(r),
              (std::vector<std::string>{
                  "warning: low-frequency power (p = 1e-05): an unmodelled offset or transient?",
                  "warning: changing \"scatter\""}));
    // Once gls is set, the OLS trend is reported beside the main trend, which keeps the GLS value
    // -3.21.
    r.gls = true;
    r.trend_ols_mm_per_yr = {-3.5, 0.45};
    r.transients = {TransientTerm{{55003.5, TransientKind::exp, 90}, {4.25, 0.5}}};
    r.dropped_transients = {TransientModel{60000, TransientKind::log, 30}};
    // Both outliers are also among the kept epochs. The 5 kept epochs plus 2 outliers fill all 7
    // daily slots, so the epochs line now reads "0 missing".
    r.outlier_mjd = {55001.5, 55004.5};
    RunContext c = sample_run();
    c.outlier_iqr = 5;
    o = Json(json_report(r, c)).object();
    EXPECT_EQ(o.at("warnings"),
              "[\"low-frequency power (p = 1e-05): an unmodelled offset or transient?\","
              "\"changing \\\"scatter\\\"\"]");
    EXPECT_EQ(o.at("linear_estimator"), "\"gls\"");
    EXPECT_EQ(o.at("trend"), "-3.21");
    EXPECT_EQ(o.at("trend_ols"), "-3.5");
    EXPECT_EQ(o.at("trend_ols_sigma"), "0.45");
    EXPECT_EQ(o.at("transients"),
              "[{\"epoch_mjd\":55003.5,\"kind\":\"exp\",\"tau_days\":90,\"amplitude\":4.25,"
              "\"amplitude_sigma\":0.5}]");
    EXPECT_EQ(o.at("dropped_transients"),
              "[{\"epoch_mjd\":60000,\"kind\":\"log\",\"tau_days\":30}]");
    EXPECT_EQ(o.at("outlier_iqr"), "5");
    EXPECT_EQ(o.at("outliers"), "2");
    EXPECT_EQ(o.at("outlier_mjd"), "[55001.5,55004.5]");
    const auto lines = text_report(r, c);
    EXPECT_EQ(line_of(lines, "trend (OLS)"),
              "trend (OLS)       -3.500 +/- 0.450 mm/yr  (ordinary least squares, sigma under the "
              "noise model)");
    EXPECT_EQ(line_of(lines, "transient exp"),
              "transient exp     4.25 +/- 0.50 mm, tau 90 d, from MJD 55003.5000 (2009-06-21)");
    EXPECT_EQ(line_of(lines, "transient dropped"),
              "transient dropped log, tau 30 d, from MJD 60000.0000 (2023-02-25): at or after the "
              "last epoch");
    EXPECT_EQ(line_of(lines, "outliers"),
              "outliers          2 epochs dropped: residual beyond 5 interquartile ranges of the "
              "median (mm)");
    EXPECT_EQ(
        line_of(lines, "epochs"),
        "epochs            5 from 2009-06-18 to 2009-06-24 (0.02 yr), sampling 1 d, 0 missing");
    EXPECT_NE(line_of(lines, "model").find("1 transient; "), std::string::npos);
    EXPECT_NE(line_of(lines, "model").find("linear terms by generalised least squares"),
              std::string::npos);
}

// Outliers in a run of consecutive days are called a signal, not outliers;
// scattered ones, and runs shorter than ten or broken by a gap, are not.
TEST(OutlierRuns, TenConsecutiveDaysMakeAWarning) {
    struct Case {
        const char* what;
        std::vector<double> mjd;
        const char* warning;  // empty: none
    };
    // Builds n epochs from `from`, step days apart.
    auto run = [](double from, int n, double step = 1.0) {
        std::vector<double> v;
        for (int i = 0; i < n; ++i) v.push_back(from + i * step);
        return v;
    };
    // 4 epochs, then 12 more from 55100.5: 16 in total. The longest run, 12 days from 2009-09-26,
    // is the one named.
    std::vector<double> two_runs = run(55000.5, 4);
    for (double e : run(55100.5, 12)) two_runs.push_back(e);
    // Nine in a row is below the threshold of ten. Twenty epochs two days apart are never
    // consecutive, so they give no warning.
    const Case cases[] = {
        {"none", {}, ""},
        {"nine in a row", run(55000.5, 9), ""},
        {"ten in a row", run(55000.5, 10),
         "10 epochs dropped as outliers, 10 of them on consecutive days from 2009-06-18 to "
         "2009-06-27: rather a signal the model lacks"},
        {"every other day", run(55000.5, 20, 2.0), ""},
        {"the longest of two runs", two_runs,
         "16 epochs dropped as outliers, 12 of them on consecutive days from 2009-09-26 to "
         "2009-10-07"},
    };
    for (const Case& c : cases) {
        Result r;
        r.outlier_mjd = c.mjd;
        const std::string w = outlier_run_warning(r, "remedy");
        // An empty expected text means no warning at all. Otherwise the warning must begin with it
        // and end in " than outliers; " plus the remedy text passed in. std::min keeps substr in
        // range when w is shorter than the tail.
        if (!*c.warning) {
            EXPECT_EQ(w, "") << c.what;
        } else {
            EXPECT_EQ(w.rfind(c.warning, 0), 0u) << c.what << ": " << w;
            // Each program names its own options for the remedy.
            const std::string tail = " than outliers; remedy";
            EXPECT_EQ(w.substr(w.size() - std::min(w.size(), tail.size())), tail)
                << c.what << ": " << w;
        }
    }
}

TEST(ReadNotes, SortedAndAveragedLines) {
    ReadReport rep;
    // An empty ReadReport gives no notes. Filled counts give one note each, out-of-order first,
    // then duplicates, each citing its first line.
    EXPECT_TRUE(read_notes(rep, "a.neu").empty());
    rep.out_of_order = 1;
    rep.first_out_of_order_line = 39;
    rep.duplicates = 2;
    rep.first_duplicate_line = 7;
    const auto notes = read_notes(rep, "a.neu");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(
        notes[0],
        "note: a.neu: 1 line out of time order (first at line 39); the series is sorted by epoch");
    EXPECT_EQ(notes[1],
              "note: a.neu: 2 lines repeat an earlier epoch (first at line 7); the lines of one "
              "epoch are averaged");
}

// The residual file read back by the built duosig: against itself, every
// epoch pairs and the correlation is 1.
TEST(ResidualFile, DuosigReadsIt) {
    // Needs TOOLBOX_BIN_DIR set, and skips when duosig is not built there.
    const char* bin = std::getenv("TOOLBOX_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const fs::path duosig = fs::path(bin) / "duosig";
    if (!fs::exists(duosig)) GTEST_SKIP() << "duosig not built";
    const Result r = sample_result();
    const auto lines = residual_lines(r);
    ASSERT_EQ(lines.size(), 5u);
    // Each residual line is the MJD to five decimals and the residual to four: 1.125 becomes
    // 1.1250.
    EXPECT_EQ(lines[2], "55002.50000 1.1250");

    testsupport::ScratchDir dir;
    std::string text;
    for (const auto& l : lines) text += l + '\n';
    dir.write("a.res", text);
    testsupport::RunOptions o;
    o.folder = dir.path();
    // duosig reads the two file names from standard input; giving the same file twice makes all 5
    // epochs pair, with correlation 1.
    o.input = "a.res\na.res\n";
    const testsupport::RunResult run = testsupport::run_program(duosig.string(), {}, o);
    std::ostringstream out;
    out << run.out << run.err;
    EXPECT_EQ(run.status, 0) << out.str();
    EXPECT_NE(out.str().find(" n1 = 5 n2 = 5\n 5 common points\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("corr =   1.000"), std::string::npos) << out.str();
}

}  // namespace
