// Fuzz target: noisefit's series and offset readers. The first byte picks
// the format, the component and the epoch unit; the rest is the file. A
// series that is read must come out in strictly increasing epochs with
// finite values, one of each per epoch; a refusal must be one printable
// line. The offset reader gets the same text.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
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
        for (double t : noisefit::parse_offsets(text, "offsets.txt"))
            fuzz::require(std::isfinite(t), "an offset epoch not finite");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
    }
    return 0;
}
