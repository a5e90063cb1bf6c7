// Output of noisefit: see report.h.
#include "report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "options.h"
#include "textio.h"

namespace noisefit {

namespace {

// The format attribute lets the compiler check each call's arguments against its format string.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    // vsnprintf stops at 511 characters plus the terminator, so the longest message, the
    // outlier-run warning with its remedy, must fit or it is cut short.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// "12.345 +/- 0.067" with d decimals; a sigma the fit could not give (not
// finite) is said so.
std::string pm(const Value& v, int d) {
    // A NaN or infinite sigma prints the value with a note instead of "nan" or "inf".
    if (!std::isfinite(v.sigma)) return fmt("%.*f +/- (not resolved)", d, v.value);
    return fmt("%.*f +/- %.*f", d, v.value, d, v.sigma);
}

const char* transient_name(TransientKind k) {
    return k == TransientKind::log ? "log" : "exp";
}

// Adds "s" for every count except one, so 0 gives "0 periods" and 2 gives "2 offsets".
std::string plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

const char* noise_words(NoiseModel m) {
    switch (m) {
        case NoiseModel::white:
            return "white";
        case NoiseModel::flicker:
            return "white + flicker (index -1)";
        case NoiseModel::powerlaw:
            return "white + power law (index estimated)";
        case NoiseModel::randomwalk:
            return "white + random walk (index -2)";
        case NoiseModel::flicker_randomwalk:
            return "white + flicker + random walk";
    }
    return "?";
}

// Pads each label to 18 columns so values line up. A label of 18 characters or more gets one space
// instead, keeping a separator but shifting its value right.
std::string label(const std::string& s) {
    std::string out = s;
    if (out.size() < 18)
        out.resize(18, ' ');
    else
        out += ' ';
    return out;
}

// JSON pieces.
const char* jbool(bool b) {
    return b ? "true" : "false";
}

// Appends "k":v to an object or array under construction. A comma is written only once `out` holds
// more than its opening bracket. `v` must already be JSON text (a quoted string, number, literal
// or nested object).
void key(std::string& out, const char* k, const std::string& v) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += k;
    out += "\":";
    out += v;
}

// Uses the same comma rule as `key`; an empty vector gives "[]".
std::string number_list(const std::vector<double>& v) {
    std::string out = "[";
    for (double x : v) {
        if (out.size() > 1) out += ',';
        out += textio::json_number(x);
    }
    return out + "]";
}

}  // namespace

// With value 0.0004 and sigma 0.5 the bound is 0.0005, so the amplitude counts as zero. Any
// negative value does too. A NaN sigma makes the comparison false.
bool at_zero(const Value& a) {
    return a.value < 1e-3 * a.sigma;
}

// The exponent is -kappa/4 printed to three decimals, then trailing zeros and a bare point are
// trimmed. For kappa -1 this gives "0.250", then "0.25"; for kappa -2 it gives "0.500", then
// "0.5".
std::string powerlaw_unit(double kappa) {
    std::string e = fmt("%.3f", -kappa / 4);
    while (!e.empty() && e.back() == '0') e.pop_back();
    if (!e.empty() && e.back() == '.') e.pop_back();
    return "mm/yr^" + e;
}

std::vector<std::string> text_report(const Result& r, const RunContext& run) {
    std::vector<std::string> out;
    // A plain file has no component, so its heading closes after the format name.
    const bool plain = run.read.format == Format::plain;
    std::string head =
        "noisefit " + run.version + "  " + run.file + " (" + format_name(run.read.format);
    head += plain ? ")" : std::string("), ") + component_name(run.component) + " component";
    out.push_back(head);

    // Span in Julian years of 365.25 days.
    const double span_yr = (run.last_mjd - run.first_mjd) / 365.25;
    // Expected epochs at the regular sampling, counting both ends. A 10-day span sampled every day
    // gives 11 slots; with n = 8 and one outlier, 2 are missing. Without a positive sampling
    // interval, slots equals n.
    const double slots = r.sampling_days > 0
                             ? std::round((run.last_mjd - run.first_mjd) / r.sampling_days) + 1
                             : r.n;
    // Outliers are listed on their own line, not as missing epochs.
    const long missing = static_cast<long>(slots) - r.n - static_cast<long>(r.outlier_mjd.size());
    // A negative count, possible when epochs lie off the regular grid, is shown as 0.
    out.push_back(label("epochs") + fmt("%d from %s to %s (%.2f yr), sampling %g d, %ld missing",
                                        r.n, date_from_mjd(run.first_mjd).c_str(),
                                        date_from_mjd(run.last_mjd).c_str(), span_yr,
                                        r.sampling_days, missing < 0 ? 0L : missing));
    // The origin line appears only when the reader subtracted an origin from the positions.
    if (run.read.has_origin)
        out.push_back(
            label("positions") +
            fmt("mm relative to %.0f m (integer part of the first row)", run.read.origin_m));
    std::string model = "intercept, trend, " + plural(r.periods.size(), "period") + ", " +
                        plural(r.offsets.size(), "offset");
    if (!r.transients.empty()) model += ", " + plural(r.transients.size(), "transient");
    // Any estimator other than Whittle is named debiased Whittle.
    model += std::string("; noise ") + noise_words(run.noise) + "; " +
             (run.estimator == Estimator::whittle ? "Whittle" : "debiased Whittle") +
             " estimator; linear terms by " +
             (r.gls ? "generalised least squares" : "ordinary least squares");
    out.push_back(label("model") + model);
    if (run.outlier_iqr > 0)
        out.push_back(label("outliers") +
                      fmt("%zu epoch%s dropped: residual beyond %g interquartile ranges of the "
                          "median (mm)",
                          r.outlier_mjd.size(), r.outlier_mjd.size() == 1 ? "" : "s",
                          run.outlier_iqr));
    out.push_back(label("reference epoch") +
                  fmt("MJD %.4f (%s, %.4f yr): the intercept and phases refer to it",
                      r.reference_epoch_mjd, date_from_mjd(r.reference_epoch_mjd).c_str(),
                      decimal_year_from_mjd(r.reference_epoch_mjd)));
    out.push_back(label("intercept") + pm(r.intercept_mm, 2) + " mm");
    out.push_back(label("trend") + pm(r.trend_mm_per_yr, 3) + " mm/yr" +
                  fmt("  (white noise only: +/- %.3f mm/yr)", r.trend_sigma_white_only));
    // Under GLS the OLS trend is shown too, for comparison.
    if (r.gls)
        out.push_back(label("trend (OLS)") + pm(r.trend_ols_mm_per_yr, 3) +
                      " mm/yr  (ordinary least squares, sigma under the noise model)");
    for (const PeriodicTerm& p : r.periods)
        out.push_back(label(fmt("period %g d", p.period_days)) + "amplitude " +
                      pm(p.amplitude_mm, 2) + " mm, phase " + pm(p.phase_deg, 1) + " deg");
    for (double p : r.dropped_periods_days)
        out.push_back(label("period dropped") + fmt("%g d: longer than the span of the series", p));
    for (const OffsetTerm& o : r.offsets)
        out.push_back(label("offset") + pm(o.size_mm, 2) +
                      fmt(" mm at MJD %.4f (%s)", o.epoch_mjd, date_from_mjd(o.epoch_mjd).c_str()));
    // The reason follows from the epoch alone, tested in this order: not after the first epoch,
    // then after the last, and otherwise coinciding with another offset.
    for (double e : r.dropped_offsets_mjd) {
        const char* why = e <= run.first_mjd ? "at or before the first epoch"
                          : e > run.last_mjd ? "after the last epoch"
                                             : "starts at the same epoch as another offset";
        out.push_back(label("offset dropped") +
                      fmt("at MJD %.4f (%s): %s", e, date_from_mjd(e).c_str(), why));
    }
    for (const TransientTerm& t : r.transients)
        out.push_back(label(fmt("transient %s", transient_name(t.model.kind))) +
                      pm(t.amplitude_mm, 2) +
                      fmt(" mm, tau %g d, from MJD %.4f", t.model.tau_days, t.model.epoch_mjd) +
                      " (" + date_from_mjd(t.model.epoch_mjd) + ")");
    for (const TransientModel& t : r.dropped_transients)
        out.push_back(label("transient dropped") +
                      fmt("%s, tau %g d", transient_name(t.kind), t.tau_days) +
                      fmt(", from MJD %.4f (", t.epoch_mjd) + date_from_mjd(t.epoch_mjd) +
                      "): at or after the last epoch");
    const NoiseParameters& n = r.noise;
    // An amplitude at zero is not resolved beside the other noise; its
    // sigma is then the scale the data allow for it.
    auto amplitude = [](const Value& a, const std::string& unit, bool resolved) {
        std::string text = pm(a, 2) + " " + unit;
        if (at_zero(a))
            text += " (at zero: not resolved beside the other noise)";
        else if (!resolved)
            text += " (not resolved beside the other noise)";
        return text;
    };
    out.push_back(label("white noise") + amplitude(n.white_mm, "mm", n.white_resolved));
    if (n.has_powerlaw) {
        // When random walk is also present the power-law part is labelled flicker noise.
        const bool combined = n.has_randomwalk;
        out.push_back(label(combined ? "flicker noise" : "power-law noise") +
                      amplitude(n.powerlaw, powerlaw_unit(n.kappa.value), n.powerlaw_resolved));
        // "(not resolved)" is added only when the index has a finite sigma. A non-finite sigma is
        // already flagged by `pm`.
        if (n.kappa_estimated)
            out.push_back(
                label("spectral index") + pm(n.kappa, 3) + " (no unit)" +
                (n.kappa_resolved || !std::isfinite(n.kappa.sigma) ? "" : " (not resolved)"));
        else
            out.push_back(label("spectral index") + fmt("%.3f fixed (no unit)", n.kappa.value));
    }
    if (n.has_randomwalk)
        out.push_back(label("random walk") +
                      amplitude(n.randomwalk, "mm/yr^0.5", n.randomwalk_resolved));
    out.push_back(label("log-likelihood") + fmt("%.3f (natural log, no unit)", r.loglik));
    out.push_back(label("AIC") + fmt("%.3f (no unit; %d parameters)", r.aic, r.n_parameters));
    out.push_back(label("BIC") + fmt("%.3f (no unit)", r.bic));
    return out;
}

// Every field goes through `key`, whose comma test relies on `o` starting as "{". Absent values
// are passed as NaN so that `json_number` writes them as null.
std::string json_report(const Result& r, const RunContext& run) {
    std::string o = "{";
    const NoiseParameters& n = r.noise;
    const double nan = std::nan("");
    key(o, "file", textio::json_string(run.file));
    key(o, "format", textio::json_string(format_name(run.read.format)));
    // A plain file has no component, so it is written as null rather than a quoted name.
    key(o, "component",
        run.read.format == Format::plain ? "null"
                                         : textio::json_string(component_name(run.component)));
    key(o, "noise", textio::json_string(noise_name(run.noise)));
    key(o, "estimator", textio::json_string(estimator_name(run.estimator)));
    key(o, "n", std::to_string(r.n));
    key(o, "first_epoch_mjd", textio::json_number(run.first_mjd));
    key(o, "last_epoch_mjd", textio::json_number(run.last_mjd));
    key(o, "sampling_days", textio::json_number(r.sampling_days));
    key(o, "reference_epoch_mjd", textio::json_number(r.reference_epoch_mjd));
    key(o, "intercept", textio::json_number(r.intercept_mm.value));
    key(o, "intercept_sigma", textio::json_number(r.intercept_mm.sigma));
    key(o, "trend", textio::json_number(r.trend_mm_per_yr.value));
    key(o, "trend_sigma", textio::json_number(r.trend_mm_per_yr.sigma));
    key(o, "trend_sigma_white_only", textio::json_number(r.trend_sigma_white_only));
    key(o, "linear_estimator", r.gls ? "\"gls\"" : "\"ols\"");
    key(o, "trend_ols", textio::json_number(r.trend_ols_mm_per_yr.value));
    key(o, "trend_ols_sigma", textio::json_number(r.trend_ols_mm_per_yr.sigma));
    // The index of the one power law, or of the flicker part of the
    // combined model; a random walk alone has index -2.
    const bool has_index = n.has_powerlaw || run.noise == NoiseModel::randomwalk;
    key(o, "kappa", textio::json_number(has_index ? n.kappa.value : nan));
    key(o, "kappa_sigma",
        textio::json_number(n.has_powerlaw && n.kappa_estimated ? n.kappa.sigma : nan));
    key(o, "kappa_estimated", n.kappa_estimated ? "true" : "false");
    // A fixed index has no resolution test, so the field is null.
    key(o, "kappa_resolved", n.kappa_estimated ? jbool(n.kappa_resolved) : "null");
    key(o, "white", textio::json_number(n.white_mm.value));
    key(o, "white_sigma", textio::json_number(n.white_mm.sigma));
    key(o, "white_resolved", jbool(n.white_resolved));
    key(o, "powerlaw", textio::json_number(n.has_powerlaw ? n.powerlaw.value : nan));
    key(o, "powerlaw_sigma", textio::json_number(n.has_powerlaw ? n.powerlaw.sigma : nan));
    key(o, "powerlaw_resolved", n.has_powerlaw ? jbool(n.powerlaw_resolved) : "null");
    key(o, "randomwalk", textio::json_number(n.has_randomwalk ? n.randomwalk.value : nan));
    key(o, "randomwalk_sigma", textio::json_number(n.has_randomwalk ? n.randomwalk.sigma : nan));
    key(o, "randomwalk_resolved", n.has_randomwalk ? jbool(n.randomwalk_resolved) : "null");
    key(o, "loglik", textio::json_number(r.loglik));
    key(o, "n_parameters", std::to_string(r.n_parameters));
    key(o, "aic", textio::json_number(r.aic));
    key(o, "bic", textio::json_number(r.bic));
    // Each array is built by hand. An element is a `key`-filled object closed with "}", and it is
    // preceded by a comma once the array holds more than "[".
    std::string periods = "[";
    for (const PeriodicTerm& p : r.periods) {
        std::string e = "{";
        key(e, "period_days", textio::json_number(p.period_days));
        key(e, "amplitude", textio::json_number(p.amplitude_mm.value));
        key(e, "amplitude_sigma", textio::json_number(p.amplitude_mm.sigma));
        key(e, "phase_deg", textio::json_number(p.phase_deg.value));
        key(e, "phase_sigma", textio::json_number(p.phase_deg.sigma));
        key(e, "cos", textio::json_number(p.cos_mm.value));
        key(e, "cos_sigma", textio::json_number(p.cos_mm.sigma));
        key(e, "sin", textio::json_number(p.sin_mm.value));
        key(e, "sin_sigma", textio::json_number(p.sin_mm.sigma));
        if (periods.size() > 1) periods += ',';
        periods += e + "}";
    }
    key(o, "periods", periods + "]");
    std::string offsets = "[";
    for (const OffsetTerm& t : r.offsets) {
        std::string e = "{";
        key(e, "epoch_mjd", textio::json_number(t.epoch_mjd));
        key(e, "size", textio::json_number(t.size_mm.value));
        key(e, "sigma", textio::json_number(t.size_mm.sigma));
        if (offsets.size() > 1) offsets += ',';
        offsets += e + "}";
    }
    key(o, "offsets", offsets + "]");
    std::string dropped = "[";
    // The same as `number_list`, written out.
    for (double e : r.dropped_offsets_mjd) {
        if (dropped.size() > 1) dropped += ',';
        dropped += textio::json_number(e);
    }
    key(o, "dropped_offsets_mjd", dropped + "]");
    key(o, "dropped_periods_days", number_list(r.dropped_periods_days));
    std::string transients = "[";
    for (const TransientTerm& t : r.transients) {
        std::string e = "{";
        key(e, "epoch_mjd", textio::json_number(t.model.epoch_mjd));
        key(e, "kind", textio::json_string(transient_name(t.model.kind)));
        key(e, "tau_days", textio::json_number(t.model.tau_days));
        key(e, "amplitude", textio::json_number(t.amplitude_mm.value));
        key(e, "amplitude_sigma", textio::json_number(t.amplitude_mm.sigma));
        if (transients.size() > 1) transients += ',';
        transients += e + "}";
    }
    key(o, "transients", transients + "]");
    std::string dropped_tr = "[";
    for (const TransientModel& t : r.dropped_transients) {
        std::string e = "{";
        key(e, "epoch_mjd", textio::json_number(t.epoch_mjd));
        key(e, "kind", textio::json_string(transient_name(t.kind)));
        key(e, "tau_days", textio::json_number(t.tau_days));
        if (dropped_tr.size() > 1) dropped_tr += ',';
        dropped_tr += e + "}";
    }
    key(o, "dropped_transients", dropped_tr + "]");
    key(o, "outlier_iqr", textio::json_number(run.outlier_iqr));
    key(o, "outliers", std::to_string(r.outlier_mjd.size()));
    key(o, "outlier_mjd", number_list(r.outlier_mjd));
    std::string warnings = "[";
    for (const std::string& w : r.warnings) {
        if (warnings.size() > 1) warnings += ',';
        warnings += textio::json_string(w);
    }
    key(o, "warnings", warnings + "]");
    return o + "}";
}

// Epochs and residuals are paired by index, stopping at the shorter vector.
std::vector<std::string> residual_lines(const Result& r) {
    std::vector<std::string> out;
    out.reserve(r.residual_mm.size());
    for (std::size_t i = 0; i < r.residual_mm.size() && i < r.kept_mjd.size(); ++i)
        out.push_back(fmt("%.5f %.4f", r.kept_mjd[i], r.residual_mm[i]));
    return out;
}

std::vector<std::string> fit_notes(const Result& r) {
    std::vector<std::string> out;
    // Only dropped periods give notes here; dropped offsets and transients appear in the report
    // itself.
    for (double p : r.dropped_periods_days)
        out.push_back(
            fmt("note: period %g d is longer than the span of the series; its sinusoid "
                "is dropped (it cannot be told from the trend)",
                p));
    return out;
}

const char* const OUTLIER_RUN_REMEDY =
    "model it with --offset or --postseismic, or look at it with --outliers 0";

// Scans the outlier epochs in list order, which must be time order, for maximal runs in which each
// gap is at most OUTLIER_RUN_STEP_DAYS. Outliers at 10, 11, 12 and 20 form runs of 3 and 1. Ties
// keep the earlier run because only a strictly longer run replaces it.
std::string outlier_run_warning(const Result& r, const std::string& remedy) {
    const std::vector<double>& o = r.outlier_mjd;
    std::size_t best_start = 0, best_len = 0;
    // `i` jumps to `j`, the first epoch after the current run, so each epoch is visited once and
    // every run holds at least one.
    for (std::size_t i = 0; i < o.size();) {
        std::size_t j = i + 1;
        while (j < o.size() && o[j] - o[j - 1] <= OUTLIER_RUN_STEP_DAYS) ++j;
        if (j - i > best_len) {
            best_len = j - i;
            best_start = i;
        }
        i = j;
    }
    // An empty outlier list leaves `best_len` at 0 and returns here, so `o[best_start]` below is
    // always valid.
    if (best_len < OUTLIER_RUN_EPOCHS) return "";
    return fmt(
        "%zu epochs dropped as outliers, %zu of them on consecutive days from %s to %s: "
        "rather a signal the model lacks (an offset, a transient, a noisier stretch?) than "
        "outliers; %s",
        o.size(), best_len, date_from_mjd(o[best_start]).c_str(),
        date_from_mjd(o[best_start + best_len - 1]).c_str(), remedy.c_str());
}

std::vector<std::string> warning_lines(const Result& r) {
    std::vector<std::string> out;
    for (const std::string& w : r.warnings) out.push_back("warning: " + w);
    return out;
}

std::vector<std::string> read_notes(const ReadReport& read, const std::string& file_name) {
    // `file` points into `shown`, which lives until the function returns, so it stays valid for
    // every `fmt` call below.
    const std::string shown = printable_name(file_name);
    const char* const file = shown.c_str();
    std::vector<std::string> out;
    if (read.out_of_order)
        out.push_back(
            fmt("note: %s: %ld line%s out of time order (first at line %ld); the series is sorted "
                "by epoch",
                file, read.out_of_order, read.out_of_order == 1 ? "" : "s",
                read.first_out_of_order_line));
    // The verb agrees with the count: "1 line repeats", "3 lines repeat".
    if (read.duplicates)
        out.push_back(
            fmt("note: %s: %ld line%s an earlier epoch (first at line %ld); the lines of one epoch "
                "are averaged",
                file, read.duplicates, read.duplicates == 1 ? " repeats" : "s repeat",
                read.first_duplicate_line));
    // `unit_notes` gets the raw name, not the printable one.
    for (const std::string& line : unit_notes(read, file_name)) out.push_back(line);
    return out;
}

}  // namespace noisefit
