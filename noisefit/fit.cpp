// fit.cpp: the noisefit estimate on the noisemod companion library: the
// design matrix of create_A_and_d, the noise model by nms_noise_fit (debiased
// Whittle by default) and the covariance of the linear parameters under it.
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "noisemod_support.h"

namespace noisefit {
namespace {

constexpr double DAYS_PER_YEAR = 365.25;
constexpr double FS_DAILY = 365.25;  // cycles per year of daily sampling
constexpr double RAD_TO_DEG = 57.29577951308232;

// Owns the C records for the length of one fit.
struct Records {
    time_series ts{};
    data_kernel dk{};
    std::vector<noise_model> nm;
    bool have_dk = false;
    ~Records() {
        for (noise_model& m : nm) nms_noise_model_free(&m);
        if (have_dk) nms_data_kernel_free(&dk);
        nms_time_series_free(&ts);
    }
};

std::string fmt(const char* format, double a, double b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

}  // namespace

Result fit(const Request& request) {
    const Series& s = request.series;
    const int n = static_cast<int>(s.mjd.size());
    if (s.value.size() != s.mjd.size())
        throw std::runtime_error("the series has " + std::to_string(s.mjd.size()) + " epochs but " +
                                 std::to_string(s.value.size()) + " values");
    if (n < 2) throw std::runtime_error("series too short: " + std::to_string(n) + " epoch(s)");
    for (int i = 1; i < n; ++i)
        if (!(s.mjd[i] > s.mjd[i - 1]))
            throw std::runtime_error("epochs must increase: MJD " + fmt("%.5f", s.mjd[i]) +
                                     " follows MJD " + fmt("%.5f", s.mjd[i - 1]));
    for (double p : request.periods_days)
        if (!(p > 0))
            throw std::runtime_error("period " + fmt("%g", p) +
                                     " days: expected a positive period");

    Records rec;
    const int n_off = static_cast<int>(request.offsets_mjd.size());
    rec.ts = nms_time_series_alloc(n, 1, n_off);
    for (int i = 0; i < n; ++i) {
        rec.ts.t[i] = s.mjd[i];
        rec.ts.data[i] = s.value[i];
        rec.ts.formal_error[i] = s.sigma.empty() ? 1.0 : s.sigma[i];
    }
    for (int k = 0; k < n_off; ++k) rec.ts.offsets[k] = request.offsets_mjd[k];
    rec.ts.fs = FS_DAILY;

    std::vector<double> periods = request.periods_days;
    rec.dk = create_A_and_d(rec.ts, periods.data(), static_cast<int>(periods.size()), 0, 1);
    rec.have_dk = true;
    const int p = rec.dk.n_par;

    switch (request.noise) {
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
    const int n_models = static_cast<int>(rec.nm.size());
    int n_noise = n_models + (request.noise == NoiseModel::powerlaw ? 1 : 0);

    // The white-noise covariance first (nms_noise_fit overwrites covar).
    int rc = nms_least_squares(rec.dk, nullptr);
    if (rc == NMS_ERR_SHORT || n < p + n_noise + 2)
        throw std::runtime_error("series too short for the model: " + std::to_string(n) +
                                 " epochs for " + std::to_string(p) + " linear and " +
                                 std::to_string(n_noise) + " noise parameters (need at least " +
                                 std::to_string(p + n_noise + 2) + ")");
    if (rc != NMS_OK)
        throw std::runtime_error(nms_error_text(rc) +
                                 std::string(" (a period or offset too close to another term?)"));
    Result r;
    r.trend_sigma_white_only = std::sqrt(rec.dk.covar[1 + p * 1]) * DAYS_PER_YEAR;

    nms_fit_info info{};
    int method = request.estimator == Estimator::whittle ? NMS_WHITTLE : NMS_DEBIASED_WHITTLE;
    rc = nms_noise_fit(rec.ts.t, 1.0, FS_DAILY, rec.dk, rec.nm.data(), n_models, method, &info);
    if (rc == NMS_ERR_GRID)
        throw std::runtime_error(
            "epochs are not on a daily grid (each must lie within 6 hours of a whole number of "
            "days from the first)");
    if (rc != NMS_OK) throw std::runtime_error(nms_error_text(rc));

    const double* cov = rec.dk.covar;
    auto sd = [&](int i) { return std::sqrt(std::max(0.0, cov[i + p * i])); };
    r.n = n;
    r.sampling_days = 1;
    r.reference_epoch_mjd = std::floor(s.mjd[0]);
    r.intercept_mm = {rec.dk.params[0], sd(0)};
    r.trend_mm_per_yr = {rec.dk.params[1] * DAYS_PER_YEAR, sd(1) * DAYS_PER_YEAR};

    for (std::size_t k = 0; k < periods.size(); ++k) {
        int is = 2 + 2 * static_cast<int>(k), ic = is + 1;
        double sv = rec.dk.params[is], cv = rec.dk.params[ic];
        double vs = cov[is + p * is], vc = cov[ic + p * ic], vsc = cov[is + p * ic];
        PeriodicTerm t;
        t.period_days = periods[k];
        t.sin_mm = {sv, std::sqrt(std::max(0.0, vs))};
        t.cos_mm = {cv, std::sqrt(std::max(0.0, vc))};
        double a2 = sv * sv + cv * cv, a = std::sqrt(a2);
        t.amplitude_mm.value = a;
        t.phase_deg.value = std::atan2(sv, cv) * RAD_TO_DEG;
        if (a2 > 0) {
            t.amplitude_mm.sigma =
                std::sqrt(std::max(0.0, (cv * cv * vc + sv * sv * vs + 2 * cv * sv * vsc) / a2));
            t.phase_deg.sigma =
                std::sqrt(
                    std::max(0.0, (cv * cv * vs + sv * sv * vc - 2 * cv * sv * vsc) / (a2 * a2))) *
                RAD_TO_DEG;
        }
        r.periods.push_back(t);
    }

    // Which requested offsets got a column: the same rule as sort_offsets,
    // applied to the requested epochs in time order.
    std::vector<double> offs = request.offsets_mjd;
    std::sort(offs.begin(), offs.end());
    int col = 2 + 2 * static_cast<int>(periods.size());
    int last_row = -1;
    for (double e : offs) {
        bool inside = e > s.mjd.front() && e <= s.mjd.back();
        int row =
            inside
                ? static_cast<int>(std::lower_bound(s.mjd.begin(), s.mjd.end(), e) - s.mjd.begin())
                : -1;
        if (!inside || row == last_row || col >= p || rec.dk.alt_id[col] != row) {
            r.dropped_offsets_mjd.push_back(e);
            continue;
        }
        OffsetTerm o;
        o.epoch_mjd = e;
        o.size_mm = {rec.dk.params[col], sd(col)};
        r.offsets.push_back(o);
        last_row = row;
        ++col;
    }

    const noise_model& w = rec.nm[0];
    r.noise.white_mm = {w.sigma[0], w.dsigma[0]};
    if (n_models >= 2) {
        const noise_model& pl = rec.nm[1];
        r.noise.has_powerlaw = true;
        r.noise.powerlaw = {pl.sigma[0], pl.dsigma[0]};
        r.noise.kappa = {pl.pvec[0], pl.pvec_sigma[0]};
        r.noise.kappa_estimated = pl.pvec_flag[0] == NMS_PARAM_ESTIMATED;
    }
    if (n_models >= 3) {
        const noise_model& rw = rec.nm[2];
        r.noise.has_randomwalk = true;
        r.noise.randomwalk = {rw.sigma[0], rw.dsigma[0]};
    }

    r.loglik = info.loglik;
    r.n_parameters = p + n_noise;
    r.aic = 2.0 * r.n_parameters - 2.0 * r.loglik;
    r.bic = r.n_parameters * std::log(static_cast<double>(n)) - 2.0 * r.loglik;

    r.residual_mm.resize(n);
    for (int i = 0; i < n; ++i) {
        double m = 0;
        for (int j = 0; j < p; ++j)
            m += rec.dk.A[i + static_cast<std::size_t>(n) * j] * rec.dk.params[j];
        r.residual_mm[i] = s.value[i] - m;
    }
    return r;
}

}  // namespace noisefit
