// fit.cpp: the noisefit estimate on the noisemod companion library. The
// design matrix is that of create_A_and_d with one column per post-seismic
// transient appended; outliers are removed by repeated least-squares fits;
// the noise model is estimated once on the epochs kept (nms_fit, debiased
// Whittle by default), and the linear terms and their covariance follow
// under it, by GLS by default; the misfit checks of the library become
// warnings. Columns are found by their kind code (data_kernel.name_id)
// and their companion index (alt_id), never by position.
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "noisemod_support.h"
#include "timeconv.h"

namespace noisefit {
namespace {

constexpr double DAYS_PER_YEAR = 365.25;
constexpr double FS_DAILY = 365.25;  // cycles per year of daily sampling
constexpr double SAMPLING_DAYS = 1.0;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double TWO_PI = 6.283185307179586;
constexpr double RANDOM_WALK_INDEX = -2.0;

// The kind code of a transient column in data_kernel.name_id: beyond the
// par_names codes of create_A_and_d, so no library routine takes it for one
// of its own kinds. Its alt_id is the transient's index in the request.
constexpr int TRANSIENT_COLUMN = 100;

// Owns a data kernel for the length of one fit.
struct Kernel {
    data_kernel dk{};
    bool owned = false;
    Kernel() = default;
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;
    ~Kernel() { release(); }
    void release() {
        if (owned) nms_data_kernel_free(&dk);
        owned = false;
    }
    void take(data_kernel k) {
        release();
        dk = k;
        owned = true;
    }
};

// Owns the noise records of one fit.
struct NoiseRecords {
    std::vector<noise_model> nm;
    NoiseRecords() = default;
    NoiseRecords(const NoiseRecords&) = delete;
    NoiseRecords& operator=(const NoiseRecords&) = delete;
    ~NoiseRecords() {
        for (noise_model& m : nm) nms_noise_model_free(&m);
    }
};

std::string fmt(const char* format, double a, double b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

void check_request(const Request& request) {
    const Series& s = request.series;
    const std::size_t n = s.mjd.size();
    if (s.value.size() != n)
        throw std::runtime_error("the series has " + std::to_string(n) + " epochs but " +
                                 std::to_string(s.value.size()) + " values");
    if (!s.sigma.empty() && s.sigma.size() != n)
        throw std::runtime_error("the series has " + std::to_string(n) + " epochs but " +
                                 std::to_string(s.sigma.size()) + " sigmas");
    if (n < 2) throw std::runtime_error("series too short: " + std::to_string(n) + " epoch(s)");
    for (std::size_t i = 1; i < n; ++i)
        if (!(s.mjd[i] > s.mjd[i - 1]))
            throw std::runtime_error("epochs must increase: MJD " + fmt("%.5f", s.mjd[i]) +
                                     " follows MJD " + fmt("%.5f", s.mjd[i - 1]));
    for (double p : request.periods_days)
        if (!(p > 0) || !std::isfinite(p))
            throw std::runtime_error("period " + fmt("%g", p) +
                                     " days: expected a positive period");
    for (const TransientModel& t : request.transients) {
        if (!(t.tau_days > 0) || !std::isfinite(t.tau_days))
            throw std::runtime_error("transient at MJD " + fmt("%.4f", t.epoch_mjd) +
                                     ": expected a relaxation time above 0 days, found " +
                                     fmt("%g", t.tau_days));
        if (!std::isfinite(t.epoch_mjd))
            throw std::runtime_error("transient: expected a finite epoch");
    }
    if (!(request.outlier_iqr >= 0) || !std::isfinite(request.outlier_iqr))
        throw std::runtime_error("outlier limit " + fmt("%g", request.outlier_iqr) +
                                 ": expected 0 (keep all) or a positive number of interquartile "
                                 "ranges");
}

double transient_shape(const TransientModel& t, double mjd) {
    const double dt = mjd - t.epoch_mjd;
    if (!(dt > 0)) return 0.0;
    return t.kind == TransientKind::log ? std::log1p(dt / t.tau_days)
                                        : -std::expm1(-dt / t.tau_days);
}

// Allocation for a data kernel the library frees with free().
template <class T>
T* kernel_array(std::size_t count) {
    void* p = std::calloc(count > 0 ? count : 1, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
}

// The design of the epochs `rows` of the series, with the columns of
// create_A_and_d (intercept; trend per day from the whole day at or before
// the first epoch; sine and cosine of each period, sine first; a unit step
// per offset from its first row at or after it, offsets outside (t[0],
// t[n-1]] or on the row of an earlier one left out, as sort_offsets does)
// and one column per transient of `transients` (indices into the request's
// list) after them. Built here rather than by create_A_and_d so that a
// failed allocation is an error the program reports, not an abort.
void build_design(Kernel& out, const Series& s, const std::vector<int>& rows,
                  const std::vector<double>& periods, const std::vector<double>& offsets,
                  const std::vector<TransientModel>& all_transients,
                  const std::vector<int>& transients) {
    const int n = static_cast<int>(rows.size());
    const std::size_t nn = rows.size();
    std::vector<double> t(nn);
    for (std::size_t i = 0; i < nn; ++i) t[i] = s.mjd[rows[i]];

    std::vector<double> chosen;
    for (double e : offsets)
        if (e > t.front() && e <= t.back()) chosen.push_back(e);
    std::sort(chosen.begin(), chosen.end());
    std::vector<int> offset_rows;
    for (double e : chosen) {
        const int row = static_cast<int>(std::lower_bound(t.begin(), t.end(), e) - t.begin());
        if (offset_rows.empty() || offset_rows.back() != row) offset_rows.push_back(row);
    }

    const int p = 2 + 2 * static_cast<int>(periods.size()) + static_cast<int>(offset_rows.size()) +
                  static_cast<int>(transients.size());
    data_kernel k{};
    k.n_par = p;
    k.n_data = n;
    out.take(k);  // owned from here: freed on any throw below
    data_kernel& dk = out.dk;
    dk.name_id = kernel_array<int>(p);
    dk.alt_id = kernel_array<int>(p);
    dk.MLE = kernel_array<double>(1);
    dk.A = kernel_array<double>(nn * p);
    dk.d = kernel_array<double>(nn);
    dk.dd = kernel_array<double>(nn);
    dk.params = kernel_array<double>(p);
    dk.covar = kernel_array<double>(static_cast<std::size_t>(p) * p);
    for (std::size_t i = 0; i < nn; ++i) {
        dk.d[i] = s.value[rows[i]];
        dk.dd[i] = s.sigma.empty() ? 1.0 : s.sigma[rows[i]];
    }
    const double t0 = std::floor(t.front());
    int col = 0;
    auto next = [&](int code, int alt) {
        dk.name_id[col] = code;
        dk.alt_id[col] = alt;
        return dk.A + nn * col++;
    };
    double* a = next(NOISEMOD_INTERCEPT, -1);
    for (std::size_t i = 0; i < nn; ++i) a[i] = 1.0;
    a = next(NOISEMOD_SLOPE, -1);
    for (std::size_t i = 0; i < nn; ++i) a[i] = t[i] - t0;
    for (std::size_t j = 0; j < periods.size(); ++j) {
        double* sn = next(NOISEMOD_SINE, static_cast<int>(j));
        double* cs = next(NOISEMOD_COSINE, static_cast<int>(j));
        for (std::size_t i = 0; i < nn; ++i) {
            const double angle = TWO_PI * (t[i] - t0) / periods[j];
            sn[i] = std::sin(angle);
            cs[i] = std::cos(angle);
        }
    }
    for (int row : offset_rows) {
        a = next(NOISEMOD_OFFSET, row);
        for (std::size_t i = static_cast<std::size_t>(row); i < nn; ++i) a[i] = 1.0;
    }
    for (int j : transients) {
        a = next(TRANSIENT_COLUMN, j);
        for (std::size_t i = 0; i < nn; ++i) a[i] = transient_shape(all_transients[j], t[i]);
    }
}

// The column of kind `code` with companion index `alt` (-1: any); -1 when none.
int column(const data_kernel& dk, int code, int alt = -1) {
    for (int j = 0; j < dk.n_par; ++j)
        if (dk.name_id[j] == code && (alt < 0 || dk.alt_id[j] == alt)) return j;
    return -1;
}

void noise_records(NoiseModel model, NoiseRecords& rec) {
    switch (model) {
        case NoiseModel::white:
            rec.nm = {nms_white_model()};
            break;
        case NoiseModel::flicker:
            rec.nm = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_FIXED)};
            break;
        case NoiseModel::powerlaw:
            rec.nm = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_ESTIMATED)};
            break;
        case NoiseModel::randomwalk:
            rec.nm = {nms_white_model(), nms_power_law_model(-2.0, NMS_PARAM_FIXED)};
            break;
        case NoiseModel::flicker_randomwalk:
            rec.nm = {nms_white_model(), nms_power_law_model(-1.0, NMS_PARAM_FIXED),
                      nms_power_law_model(-2.0, NMS_PARAM_FIXED)};
            break;
    }
    for (const noise_model& m : rec.nm)
        if (!m.sigma || !m.dsigma || !m.pvec) throw std::bad_alloc();
}

// Parameters of the noise model that are estimated: every amplitude, and
// the index of the power law when it is searched.
int noise_parameter_count(NoiseModel model) {
    switch (model) {
        case NoiseModel::white:
            return 1;
        case NoiseModel::flicker:
        case NoiseModel::randomwalk:
            return 2;
        case NoiseModel::powerlaw:
        case NoiseModel::flicker_randomwalk:
            return 3;
    }
    return 0;
}

// The median and the interquartile range of v (linear interpolation
// between order statistics).
void median_iqr(std::vector<double> v, double& median, double& iqr) {
    std::sort(v.begin(), v.end());
    auto q = [&](double f) {
        const double at = f * static_cast<double>(v.size() - 1);
        const std::size_t lo = static_cast<std::size_t>(std::floor(at));
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (at - static_cast<double>(lo)) * (v[hi] - v[lo]);
    };
    median = q(0.5);
    iqr = q(0.75) - q(0.25);
}

// The library's result for an allocation that failed, where it has one.
bool out_of_memory(int rc) {
#ifdef NMS_ERR_MEMORY
    return rc == NMS_ERR_MEMORY || rc == -NMS_ERR_MEMORY;
#else
    (void)rc;
    return false;
#endif
}

[[noreturn]] void library_failure(int rc) {
    if (out_of_memory(rc)) throw std::bad_alloc();
    if (rc == NMS_ERR_GRID)
        throw std::runtime_error(
            "epochs are not on a daily grid (each must lie within 6 hours of a whole number of "
            "days from the first)");
    if (rc == NMS_ERR_SINGULAR)
        throw std::runtime_error(
            nms_error_text(rc) +
            std::string(" (a period, offset or transient too close to another term?)"));
    throw std::runtime_error(nms_error_text(rc));
}

// The workspace of the fits made on this thread: made at the first fit,
// reused by every later one (buffers and FFT plans kept), freed when the
// thread ends.
nms_workspace* thread_workspace() {
    struct Holder {
        nms_workspace* ws = nullptr;
        ~Holder() { nms_workspace_free(ws); }
    };
    thread_local Holder holder;
    if (!holder.ws) holder.ws = nms_workspace_new();
    if (!holder.ws) throw std::bad_alloc();
    return holder.ws;
}

// The misfit warnings: what each flagged check found and what it suggests.
std::vector<std::string> misfit_warnings(const nms_misfit& m) {
    std::vector<std::string> out;
    char buf[512];
    if (m.lowfreq_flag) {
        std::snprintf(buf, sizeof buf,
                      "the residuals carry %.1f times the power the noise model expects at the "
                      "%d lowest frequencies (up to %.2f cycles per year; p = %.1e): an "
                      "unmodelled offset or transient, or noise steeper than the model?",
                      m.lowfreq_ratio, m.lowfreq_count, m.lowfreq_max_cpy, m.lowfreq_p);
        out.push_back(buf);
    }
    if (m.scatter_flag) {
        std::snprintf(buf, sizeof buf,
                      "the residual scatter changes along the series: %.1f times larger from %s "
                      "to %s than from %s to %s (p = %.1e): changing scatter (or a step or "
                      "outliers in that span), which the noise model does not describe; the "
                      "uncertainties may not hold",
                      m.scatter_ratio, date_from_mjd(m.scatter_max_start).c_str(),
                      date_from_mjd(m.scatter_max_end).c_str(),
                      date_from_mjd(m.scatter_min_start).c_str(),
                      date_from_mjd(m.scatter_min_end).c_str(), m.scatter_p);
        out.push_back(buf);
    }
    if (m.trend_flag) {
        std::snprintf(buf, sizeof buf,
                      "the OLS and GLS trends differ by %.1f standard deviations of their "
                      "difference (p = %.1e): the linear model misses something, an unmodelled "
                      "offset or transient?",
                      std::fabs(m.trend_z), m.trend_p);
        out.push_back(buf);
    }
    return out;
}

// An estimated index steeper than random walk. GNSS position noise is
// seldom steeper than random walk, while an unmodelled step or transient
// makes the residual spectrum rise as a steep power law that the free index
// follows, so that the periodogram check finds nothing (the USUD east
// component without its 2011 offset gives -2.37 +/- 0.02; synthetic series
// with an unmodelled step and logarithmic transient give -2.1 to -2.3 with
// sigmas of about 0.1). A plain threshold on the estimate, not a test at a
// significance: its sigma is too wide on a few years of data to reject -2.
// Empty when not flagged.
std::string steep_index_warning(const Value& kappa) {
    if (!(kappa.value < RANDOM_WALK_INDEX)) return "";
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "the spectral index %.2f +/- %.2f is steeper than random walk (-2), which GNSS "
                  "position noise seldom is: the residuals may hold motion rather than noise, an "
                  "unmodelled offset or transient?",
                  kappa.value, kappa.sigma);
    return buf;
}

}  // namespace

std::string date_from_mjd(double mjd) {
    int y = 0, m = 0, d = 0, hour = 0, minute = 0;
    double second = 0;
    mjd_to_gregorian(&y, &m, &d, &hour, &minute, &second, std::floor(mjd));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

Result fit(const Request& request) {
    check_request(request);
    const Series& s = request.series;
    const int n_all = static_cast<int>(s.mjd.size());
    const double span_days = s.mjd.back() - s.mjd.front();
    Result r;

    // Periods longer than the span cannot be told from the trend.
    std::vector<double> periods;
    for (double p : request.periods_days) {
        if (p <= span_days) {
            periods.push_back(p);
        } else if (request.periods_explicit) {
            throw std::runtime_error("period " + fmt("%g", p) + " days is longer than the span (" +
                                     fmt("%g", span_days) +
                                     " days): it cannot be told from the trend");
        } else {
            r.dropped_periods_days.push_back(p);
        }
    }

    std::vector<int> rows(n_all);
    for (int i = 0; i < n_all; ++i) rows[i] = i;
    const int n_noise = noise_parameter_count(request.noise);
    Kernel kernel;
    std::vector<int> transients;
    std::vector<double> resid;
    // Least squares on the epochs kept, then the outliers among their
    // residuals; a cheap linear fit per round, the noise fit once at the end.
    for (;;) {
        transients.clear();
        const double last = s.mjd[rows.back()];
        for (int j = 0; j < static_cast<int>(request.transients.size()); ++j)
            if (request.transients[j].epoch_mjd < last) transients.push_back(j);
        build_design(kernel, s, rows, periods, request.offsets_mjd, request.transients, transients);
        const int n = static_cast<int>(rows.size());
        const int p = kernel.dk.n_par;
        // Each estimated parameter takes one epoch; two more leave the noise
        // estimate a residual spectrum of at least two frequencies.
        const int need = p + n_noise + 2;
        if (n < need)
            throw std::runtime_error(
                "series too short for the model: " + std::to_string(n) + " epochs" +
                (r.outlier_mjd.empty()
                     ? std::string()
                     : " left after " + std::to_string(r.outlier_mjd.size()) +
                           " outliers were dropped (a larger outlier limit keeps more)") +
                " for " + std::to_string(p) + " linear and " + std::to_string(n_noise) +
                " noise parameters (need at least " + std::to_string(need) + ")");
        resid.assign(n, 0.0);
        const int rc = nms_least_squares(kernel.dk, resid.data());
        if (rc != NMS_OK) library_failure(rc);
        if (!(request.outlier_iqr > 0)) break;
        double median = 0, iqr = 0;
        median_iqr(resid, median, iqr);
        if (!(iqr > 0)) break;
        const double limit = request.outlier_iqr * iqr;
        std::vector<int> kept;
        kept.reserve(rows.size());
        for (int i = 0; i < n; ++i) {
            if (std::fabs(resid[i] - median) <= limit)
                kept.push_back(rows[i]);
            else
                r.outlier_mjd.push_back(s.mjd[rows[i]]);
        }
        if (kept.size() == rows.size()) break;
        rows.swap(kept);
    }
    std::sort(r.outlier_mjd.begin(), r.outlier_mjd.end());

    data_kernel& dk = kernel.dk;
    const int n = static_cast<int>(rows.size());
    const int p = dk.n_par;
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i) t[i] = s.mjd[rows[i]];
    const int i_trend = column(dk, NOISEMOD_SLOPE);
    const int i_icpt = column(dk, NOISEMOD_INTERCEPT);
    r.trend_sigma_white_only = std::sqrt(dk.covar[i_trend + p * i_trend]) * DAYS_PER_YEAR;

    NoiseRecords rec;
    noise_records(request.noise, rec);
    const int n_models = static_cast<int>(rec.nm.size());
    nms_fit_options options{};
    options.method = request.estimator == Estimator::whittle ? NMS_WHITTLE : NMS_DEBIASED_WHITTLE;
    options.ols = request.gls ? 0 : 1;
    nms_fit_result fr{};
    nms_workspace* ws = thread_workspace();
    nms_workspace_set_threads(ws, request.threads);
    const int rc =
        nms_fit(ws, t.data(), SAMPLING_DAYS, FS_DAILY, dk, rec.nm.data(), n_models, &options, &fr);
    if (rc != NMS_OK) library_failure(rc);

    const double* cov = dk.covar;
    auto sd = [&](int i) { return std::sqrt(std::max(0.0, cov[i + p * i])); };
    r.n = n;
    r.sampling_days = SAMPLING_DAYS;
    r.reference_epoch_mjd = std::floor(t[0]);
    r.gls = request.gls;
    r.intercept_mm = {dk.params[i_icpt], sd(i_icpt)};
    r.trend_mm_per_yr = {dk.params[i_trend] * DAYS_PER_YEAR, sd(i_trend) * DAYS_PER_YEAR};
    r.trend_ols_mm_per_yr = {
        fr.params_ols[i_trend] * DAYS_PER_YEAR,
        std::sqrt(std::max(0.0, fr.covar_ols[i_trend + p * i_trend])) * DAYS_PER_YEAR};

    for (std::size_t k = 0; k < periods.size(); ++k) {
        const int is = column(dk, NOISEMOD_SINE, static_cast<int>(k));
        const int ic = column(dk, NOISEMOD_COSINE, static_cast<int>(k));
        const double sv = dk.params[is], cv = dk.params[ic];
        const double vs = cov[is + p * is], vc = cov[ic + p * ic], vsc = cov[is + p * ic];
        PeriodicTerm term;
        term.period_days = periods[k];
        term.sin_mm = {sv, std::sqrt(std::max(0.0, vs))};
        term.cos_mm = {cv, std::sqrt(std::max(0.0, vc))};
        const double a2 = sv * sv + cv * cv, a = std::sqrt(a2);
        term.amplitude_mm.value = a;
        term.phase_deg.value = std::atan2(sv, cv) * RAD_TO_DEG;
        if (a2 > 0) {
            term.amplitude_mm.sigma =
                std::sqrt(std::max(0.0, (cv * cv * vc + sv * sv * vs + 2 * cv * sv * vsc) / a2));
            term.phase_deg.sigma =
                std::sqrt(
                    std::max(0.0, (cv * cv * vs + sv * sv * vc - 2 * cv * sv * vsc) / (a2 * a2))) *
                RAD_TO_DEG;
        }
        r.periods.push_back(term);
    }

    // Offsets: each requested epoch, in time order, takes the offset column
    // that starts at its first row at or after it; a second one on that row,
    // or one outside the span, has none.
    std::vector<double> offs = request.offsets_mjd;
    std::sort(offs.begin(), offs.end());
    std::vector<bool> used(p, false);
    for (double e : offs) {
        const bool inside = e > t.front() && e <= t.back();
        const int row =
            inside ? static_cast<int>(std::lower_bound(t.begin(), t.end(), e) - t.begin()) : -1;
        const int col = inside ? column(dk, NOISEMOD_OFFSET, row) : -1;
        if (col < 0 || used[col]) {
            r.dropped_offsets_mjd.push_back(e);
            continue;
        }
        used[col] = true;
        r.offsets.push_back({e, {dk.params[col], sd(col)}});
    }

    for (int j = 0; j < static_cast<int>(request.transients.size()); ++j) {
        const int col = column(dk, TRANSIENT_COLUMN, j);
        if (col < 0)
            r.dropped_transients.push_back(request.transients[j]);
        else
            r.transients.push_back({request.transients[j], {dk.params[col], sd(col)}});
    }

    const noise_model& w = rec.nm[0];
    r.noise.white_mm = {w.sigma[0], w.dsigma[0]};
    r.noise.white_resolved = fr.amplitude_resolved[0] != 0;
    if (request.noise == NoiseModel::randomwalk) {
        const noise_model& rw = rec.nm[1];
        r.noise.has_randomwalk = true;
        r.noise.randomwalk = {rw.sigma[0], rw.dsigma[0]};
        r.noise.randomwalk_resolved = fr.amplitude_resolved[1] != 0;
        r.noise.kappa = {rw.pvec[0], 0.0};
    } else if (n_models >= 2) {
        const noise_model& pl = rec.nm[1];
        r.noise.has_powerlaw = true;
        r.noise.powerlaw = {pl.sigma[0], pl.dsigma[0]};
        r.noise.powerlaw_resolved = fr.amplitude_resolved[1] != 0;
        r.noise.kappa = {pl.pvec[0], pl.pvec_sigma[0]};
        r.noise.kappa_estimated = pl.pvec_flag[0] == NMS_PARAM_ESTIMATED;
        r.noise.kappa_resolved = fr.index_resolved[1] != 0;
    }
    if (n_models >= 3) {
        const noise_model& rw = rec.nm[2];
        r.noise.has_randomwalk = true;
        r.noise.randomwalk = {rw.sigma[0], rw.dsigma[0]};
        r.noise.randomwalk_resolved = fr.amplitude_resolved[2] != 0;
    }

    r.loglik = fr.loglik;
    r.n_parameters = p + fr.n_noise_par;
    r.aic = fr.aic;
    r.bic = fr.bic;
    r.warnings = misfit_warnings(fr.misfit);
    if (request.gls && !fr.gls_converged) {
        // The solve stopped at its iteration limit: its last iterate is used.
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "the GLS solve stopped after %d iterations with a relative residual of "
                      "%.1e: the GLS estimates are approximate (--ols gives the OLS ones)",
                      fr.gls_iterations, fr.gls_residual);
        r.warnings.push_back(buf);
    }
    if (r.noise.kappa_estimated) {
        const std::string w = steep_index_warning(r.noise.kappa);
        if (!w.empty()) r.warnings.push_back(w);
    }

    const int nf = fr.n_freq;
    SpectrumFit& sp = r.spectrum;
    sp.frequency_cpy.assign(fr.freq, fr.freq + nf);
    sp.residual_power.assign(fr.periodogram, fr.periodogram + nf);
    sp.model_white.assign(fr.spectrum_white, fr.spectrum_white + nf);
    sp.model_coloured.assign(fr.spectrum_coloured, fr.spectrum_coloured + nf);
    sp.model_total.resize(nf);
    for (int j = 0; j < nf; ++j) sp.model_total[j] = sp.model_white[j] + sp.model_coloured[j];

    r.kept_mjd = t;
    r.model_mm.resize(n);
    r.residual_mm.resize(n);
    for (int i = 0; i < n; ++i) {
        double m = 0;
        for (int j = 0; j < p; ++j) m += dk.A[i + static_cast<std::size_t>(n) * j] * dk.params[j];
        r.model_mm[i] = m;
        r.residual_mm[i] = s.value[rows[i]] - m;
    }
    return r;
}

}  // namespace noisefit
