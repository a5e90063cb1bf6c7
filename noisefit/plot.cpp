// The figure record of a noisefit fit: see plot.h.
#include "plot.h"

#include <cmath>
#include <cstdio>

#include "series.h"

namespace noisefit {

namespace {

// The index of `t` in the sorted epochs `mjd` (within a thousandth of a
// day), or -1.
long find_epoch(const std::vector<double>& mjd, double t) {
    // Lower-bound search over `mjd`, which must be sorted ascending: it ends at the first epoch
    // not below t minus DUPLICATE_EPOCH_DAYS, the only one that can still lie within that distance
    // of t.
    std::size_t lo = 0, hi = mjd.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (mjd[mid] < t - DUPLICATE_EPOCH_DAYS)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Only the candidate at `lo` needs checking: epochs before it are too early and those after it
    // are later still. If it is more than the tolerance past t, or `lo` ran off the end, t is not
    // in the series.
    if (lo < mjd.size() && std::fabs(mjd[lo] - t) <= DUPLICATE_EPOCH_DAYS)
        return static_cast<long>(lo);
    return -1;
}

}  // namespace

// Everything up to the last '/' is dropped, then the name is cut at its first dot. A leading dot
// is left alone, so ".pos" stays ".pos" rather than becoming empty.
std::string station_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string noise_title(NoiseModel model, const Result& result) {
    // Only the power-law title is formatted. The fixed text plus an index printed with two
    // decimals fits easily, and snprintf truncates anything longer rather than overrunning.
    char buf[96];
    switch (model) {
        case NoiseModel::white:
            return "white noise";
        case NoiseModel::flicker:
            return "white + flicker noise";
        case NoiseModel::powerlaw:
            // Only the power law shows its index, because it is the one model whose index is
            // estimated.
            std::snprintf(buf, sizeof buf, "white + power-law noise (index %.2f)",
                          result.noise.kappa.value);
            return buf;
        case NoiseModel::randomwalk:
            return "white + random-walk noise";
        case NoiseModel::flicker_randomwalk:
            return "white + flicker + random-walk noise";
    }
    // Reached only for a value outside the listed enumerators, which gets an empty title.
    return "";
}

seriesplot::Component plot_component(const Request& request, const Result& result,
                                     const std::string& name,
                                     const std::vector<seriesplot::Offset>& kinds) {
    const Series& s = request.series;
    seriesplot::Component c;
    c.name = name;
    // Sigmas are copied only when the series has one per epoch, so `sigma_mm` either matches `mjd`
    // in length or stays empty.
    const bool sigmas = s.sigma.size() == s.mjd.size();
    for (std::size_t i = 0; i < result.kept_mjd.size(); ++i) {
        // Each kept epoch is looked up in the request's series for its observed value. Epochs not
        // found there, or past the end of `model_mm`, are skipped, so every per-epoch vector
        // pushed below gets the same length.
        const long k = find_epoch(s.mjd, result.kept_mjd[i]);
        if (k < 0 || i >= result.model_mm.size()) continue;
        c.mjd.push_back(result.kept_mjd[i]);
        c.value_mm.push_back(s.value[k]);
        if (sigmas) c.sigma_mm.push_back(s.sigma[k]);
        c.model_mm.push_back(result.model_mm[i]);
        // A result without residuals, or with fewer than epochs, falls back to observation minus
        // model.
        c.residual_mm.push_back(i < result.residual_mm.size() ? result.residual_mm[i]
                                                              : s.value[k] - result.model_mm[i]);
    }
    for (double t : result.outlier_mjd) {
        const long k = find_epoch(s.mjd, t);
        if (k < 0) continue;
        c.outlier_mjd.push_back(t);
        c.outlier_mm.push_back(s.value[k]);
    }
    for (const OffsetTerm& o : result.offsets) {
        seriesplot::Offset off{o.epoch_mjd, seriesplot::OffsetKind::user};
        // Several events of one day: an earthquake says most, a user offset
        // least.
        auto rank = [](seriesplot::OffsetKind k) {
            return k == seriesplot::OffsetKind::earthquake  ? 2
                   : k == seriesplot::OffsetKind::equipment ? 1
                                                            : 0;
        };
        // Every entry of `kinds` within half a day is compared and only a higher rank replaces the
        // current kind. Ties keep the first found, and the default is user.
        for (const seriesplot::Offset& k : kinds)
            if (std::fabs(k.mjd - o.epoch_mjd) < 0.5 && rank(k.kind) > rank(off.kind))
                off.kind = k.kind;
        c.offsets.push_back(off);
    }
    for (const TransientTerm& t : result.transients) {
        char label[64];
        std::snprintf(label, sizeof label, "%s, %g d",
                      t.model.kind == TransientKind::log ? "log" : "exp", t.model.tau_days);
        c.transients.push_back({t.model.epoch_mjd, label});
    }
    c.warnings = result.warnings;
    c.trend_mm_per_yr = result.trend_mm_per_yr.value;
    c.trend_sigma_mm_per_yr = result.trend_mm_per_yr.sigma;
    c.noise_model = noise_title(request.noise, result);
    c.frequency_cpy = result.spectrum.frequency_cpy;
    c.power = result.spectrum.residual_power;
    c.spectrum_total = result.spectrum.model_total;
    c.spectrum_white = result.spectrum.model_white;
    c.spectrum_coloured = result.spectrum.model_coloured;
    // White noise alone: its spectrum is the white part, drawn once.
    if (request.noise == NoiseModel::white) {
        c.spectrum_coloured.clear();
        c.spectrum_white.clear();
    }
    return c;
}

}  // namespace noisefit
