// Fuzz target: noisefit's series and offset readers, and velfield's side
// inputs. The first byte picks the format, the component and the epoch
// unit; the rest is the file. A series that is read must come out in
// strictly increasing epochs with finite values, one of each per epoch, the
// station's components on the same epochs and its longitude in (-180, 180];
// a refusal and every note must be one printable line. The offset readers,
// the step list and the site list get the same text.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "inputs.h"
#include "series.h"
#include "textio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    noisefit::ReadOptions options;
    options.format = static_cast<noisefit::Format>(data[0] % 5);
    options.component = static_cast<noisefit::Component>((data[0] / 5) % 3);
    options.epochs = static_cast<noisefit::EpochUnit>((data[0] / 15) % 3);
    if (options.format != noisefit::Format::plain && options.format != noisefit::Format::automatic)
        options.epochs = noisefit::EpochUnit::automatic;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    noisefit::ReadReport report;
    try {
        const noisefit::Series s = noisefit::parse_series(text, "series.txt", options, report);
        fuzz::require(s.mjd.size() == s.value.size(), "epochs and values out of step");
        fuzz::require(s.sigma.empty() || s.sigma.size() == s.mjd.size(), "sigmas out of step");
        for (std::size_t i = 0; i < s.mjd.size(); ++i) {
            fuzz::require(std::isfinite(s.mjd[i]) && std::isfinite(s.value[i]),
                          "a value not finite");
            fuzz::require(i == 0 || s.mjd[i] > s.mjd[i - 1], "epochs not strictly increasing");
        }
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    try {
        const noisefit::Station st =
            noisefit::parse_station(text, "series\x1b.txt", options, report);
        const std::size_t n = st.east.mjd.size();
        fuzz::require(n > 0, "a station without epochs");
        for (const noisefit::Series* c : {&st.north, &st.up}) {
            if (st.n_components == 1) {
                fuzz::require(c->mjd.empty(), "a plain series with a second component");
                continue;
            }
            fuzz::require(c->mjd == st.east.mjd, "components on different epochs");
            fuzz::require(c->value.size() == n, "values out of step");
            for (double v : c->value) fuzz::require(std::isfinite(v), "a value not finite");
        }
        fuzz::require(!st.name.empty(), "a station without a name");
        fuzz::require(!st.has_position ||
                          (st.lon_deg > -180 && st.lon_deg <= 180 && std::fabs(st.lat_deg) <= 90),
                      "a position out of range");
        for (const std::string& note : noisefit::unit_notes(report, "series\x1b.txt"))
            fuzz::check_message(note, 300);
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    try {
        for (const velfield::OffsetEvent& e : velfield::parse_steps(text, "steps.txt"))
            fuzz::require(std::isfinite(e.mjd) && !e.site.empty(), "a step without date or site");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    try {
        for (const velfield::OffsetEvent& e : velfield::parse_offsets(text, "offsets.txt"))
            fuzz::require(!e.has_transient || e.transient.tau_days > 0, "a transient without tau");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    try {
        for (const velfield::SitePosition& p : velfield::parse_sites(text, "sites.txt"))
            fuzz::require(p.lon_deg > -180 && p.lon_deg <= 180, "a longitude out of range");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    try {
        for (double t : noisefit::parse_offsets(text, "offsets.txt"))
            fuzz::require(std::isfinite(t), "an offset epoch not finite");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    return 0;
}
