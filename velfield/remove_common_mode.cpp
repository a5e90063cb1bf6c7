// The common-mode pass of velfield: see remove_common_mode.h.
#include "remove_common_mode.h"

#include <cstdio>
#include <set>
#include <stdexcept>

namespace velfield {

namespace {

// Output longer than the 63 characters the buffer holds is cut short.
std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// One note per component some station has (plain series hold one):
// stations, epochs, the variance removed, the principal components kept,
// the epochs left unfiltered.
std::vector<std::string> pass_notes(const CommonModeResult& r, const CommonModeOptions& o,
                                    const bool (&present)[CM_COMPONENTS]) {
    std::vector<std::string> notes;
    const char* method = common_mode_method_name(r.method);
    // Notes go north, east, up, whatever the values of the CM_ indices; a component no station has
    // gets no note.
    const int order[] = {CM_NORTH, CM_EAST, CM_UP};
    for (int c : order) {
        if (!present[c]) continue;
        const CommonModeComponent& k = r.component[c];
        std::string line = std::string("common mode (") + method + ") " +
                           common_mode_component_name(c) + ": " + std::to_string(k.stations_used) +
                           " stations, " + std::to_string(k.mjd.size()) + " epochs, " +
                           fmt("%.1f", 100.0 * k.variance_removed) +
                           "% of the residual variance removed";
        // Only the pca method has principal components: their count, each share and the threshold,
        // plus a warning when the iterative fill of the gaps did not converge.
        if (r.method == CommonModeMethod::pca) {
            line += "; " + std::to_string(k.n_removed) + " principal component" +
                    (k.n_removed == 1 ? "" : "s") + " removed (shares";
            for (double s : k.share) line += " " + fmt("%.3f", s);
            line += ", threshold " + fmt("%.3f", k.share_threshold) + ")";
            if (!k.converged)
                line += "; the fill of the gaps stopped after " + std::to_string(k.iterations) +
                        " iterations unconverged";
        }
        notes.push_back(line);
        // At most one unfiltered note per component: sparse epochs take precedence, and the
        // loading note appears only when no epoch was too sparse but values were still left
        // unfiltered.
        if (k.epochs_too_few > 0)
            notes.push_back(std::string("common mode ") + common_mode_component_name(c) + ": " +
                            std::to_string(k.epochs_too_few) + " epochs seen by fewer than " +
                            std::to_string(o.min_stations) + " stations: their " +
                            std::to_string(k.values_unfiltered) + " values are used unfiltered");
        else if (k.values_unfiltered > 0)
            notes.push_back(std::string("common mode ") + common_mode_component_name(c) + ": " +
                            std::to_string(k.values_unfiltered) +
                            " values of stations without a loading are used unfiltered");
    }
    return notes;
}

}  // namespace

CommonModePass remove_common_mode(const std::vector<const StationSeries*>& stations,
                                  const std::vector<const StationFit*>& first_fits,
                                  const CommonModeOptions& options,
                                  const std::vector<std::string>& exclude) {
    // The two vectors are paired by index, so they must match in length.
    if (stations.size() != first_fits.size())
        throw std::invalid_argument("common mode: stations and fits differ in number");
    std::vector<CommonModeStation> series(stations.size()), residuals(stations.size());
    // The set drops repeated names; seen gathers the excluded names some station bears, matched
    // exactly, so the others can be reported after the pass.
    std::set<std::string> excluded(exclude.begin(), exclude.end()), seen;
    bool present[CM_COMPONENTS] = {};
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const noisefit::Station& st = stations[i]->station;
        const StationFit& f = *first_fits[i];
        series[i].site = residuals[i].site = st.name;
        series[i].excluded = residuals[i].excluded = excluded.count(st.name) > 0;
        if (series[i].excluded) seen.insert(st.name);
        // Pointer tables indexed by the CM_ constants let one loop copy every component, whatever
        // order the constants take.
        const noisefit::Series* raw[CM_COMPONENTS];
        const noisefit::Result* fit[CM_COMPONENTS];
        raw[CM_EAST] = &st.east, raw[CM_NORTH] = &st.north, raw[CM_UP] = &st.up;
        fit[CM_EAST] = &f.east, fit[CM_NORTH] = &f.north, fit[CM_UP] = &f.up;
        for (int c = 0; c < CM_COMPONENTS; ++c) {
            series[i].component[c] = *raw[c];
            present[c] = present[c] || !raw[c]->mjd.empty();
            // The residual tables take only the epochs the first fit kept, with their residuals,
            // while series holds every epoch as read.
            residuals[i].component[c].mjd = fit[c]->kept_mjd;
            residuals[i].component[c].value = fit[c]->residual_mm;
        }
    }
    CommonModePass pass;
    // The result's filtered series are read back below at each station's index, so they follow the
    // order of stations.
    pass.result = filter_network(series, residuals, options);
    pass.notes = pass_notes(pass.result, options, present);
    for (const std::string& name : excluded)
        if (!seen.count(name))
            pass.notes.push_back("--cm-exclude " + name + ": no station of that name");
    pass.filtered.reserve(stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // Each station is copied whole, so everything but its three component series stays as
        // given.
        StationSeries s = *stations[i];
        const auto& f = pass.result.filtered[i].component;
        s.station.east = f[CM_EAST];
        s.station.north = f[CM_NORTH];
        s.station.up = f[CM_UP];
        pass.filtered.push_back(std::move(s));
    }
    return pass;
}

}  // namespace velfield
