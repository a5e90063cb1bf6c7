// kelvor-maps: draws the maps of a kelvor run with GMT.
//
//   kelvor-maps [options] [folder]
//
// Run in (or given) a folder where kelvor has run, it reads kelvor.drv, the
// velocity file, the fixed-site list and the result files, and writes
// maps/velocities.png, maps/residuals.png and maps/poles.png, printing the
// path of each. It needs GMT and Ghostscript (Debian packages gmt,
// gmt-gshhg-low and ghostscript). See kelvor-maps(1) and --help.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "maps.h"

namespace {

using textio::quoted;

const char* const PROGRAM = "kelvor-maps";

// Text shown above the option list by --help. The 63 % figure follows from a two-dimensional
// normal distribution: the share inside sqrt(2) sigmas is 1 - e^(-2/2) = 1 - 1/e.
const char* const HEAD =
    "Usage: kelvor-maps [options] [folder]\n"
    "\n"
    "Draws three maps of the kelvor run in the folder (default: the current\n"
    "folder) and prints their paths:\n"
    "  maps/velocities.png  observed velocities with 1-sigma ellipses, and the\n"
    "                       velocities predicted on each fixed site's own plate\n"
    "                       (pole modes 1 and 2: with the given pole)\n"
    "  maps/residuals.png   residuals of the fixed sites on their own plates,\n"
    "                       coloured by plate, with 1-sigma ellipses\n"
    "  maps/poles.png       rotation poles with their 63% (1 - 1/e) error\n"
    "                       ellipses, whose semi-axes are sqrt(2) x 1-sigma\n"
    "It reads kelvor.drv, the velocity file, the fixed-site list and the result\n"
    "files velcalc.out, rescalc.out and enupole.out.\n";

const char* const FOOT =
    "Needs GMT 6 and Ghostscript: Debian packages gmt, gmt-gshhg-low, ghostscript.\n";

using textio::UsageError;

// Parses the whole text as a number greater than zero, else throws UsageError. "2cm" leaves "cm"
// at `end`, "1e999" sets errno to ERANGE, and "0" or "-1" fail the sign test. The empty check is
// needed because strtod on "" stops at the terminating '\0', which would pass the `*end` test.
double positive_number(const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(x) || x <= 0)
        throw UsageError(textio::expected_found("a positive number", quoted(v)));
    return x;
}

// A region value: parse_region() names the option in its message, which the
// option layer puts in front as written.
std::function<void(const std::string&)> region(kelvor_maps::Region& target, bool& set,
                                               const char* option) {
    // Captures `target` and `set` by reference, so they must be fields that outlive the command
    // line's run; in main they live in `opt`. `option` is a string literal.
    return [&target, &set, option](const std::string& v) {
        try {
            target = kelvor_maps::parse_region(v, option);
        } catch (const kelvor_maps::Failure& f) {
            // parse_region's message begins with the option and ": ". Cutting strlen(option) + 2
            // characters leaves only the text after them, so the option is not named twice. For
            // example, "--region: expected ..." becomes "expected ...".
            throw UsageError(f.message.substr(std::strlen(option) + 2));
        }
        // Set only after a successful parse, so a refused value leaves the flag false.
        set = true;
    };
}

// A projection: any text but an empty one (GMT judges it).
std::function<void(const std::string&)> projection(std::string& target) {
    // Only the empty text is refused here; the projection's contents are checked by GMT when the
    // first map is drawn.
    return [&target](const std::string& v) {
        if (v.empty()) throw UsageError(textio::expected_found("a projection", quoted(v)));
        target = v;
    };
}

// The options of kelvor-maps, one declaration each, filling `o`.
textio::CommandLine command_line(kelvor_maps::Options& o) {
    // Every handler below captures `o` by reference and writes to it while the command line is
    // parsed, so `o` must outlive the returned object.
    textio::CommandLine cl(PROGRAM, TOOLBOX_VERSION, HEAD, FOOT);
    cl.value("output", 'o', "DIR", "write the maps to DIR (default: <folder>/maps)",
             [&o](const std::string& v) {
                 if (v.empty()) throw UsageError(textio::expected_found("a folder", quoted(v)));
                 o.output = v;
             });
    cl.value("region", 'R', "W/E/S/N",
             "region of the velocity and residual maps in\n"
             "degrees, or \"world\" (default: from the sites)",
             region(o.region, o.region_set, "--region"));
    cl.value("projection", 'J', "P",
             "GMT projection code and parameters without the\n"
             "width, e.g. M, N0, Q0, L-100/40/30/50 (default:\n"
             "M for a region, N (Robinson) for the world)",
             projection(o.projection));
    cl.value("pole-region", 0, "W/E/S/N", "region of the pole map (default: world)",
             region(o.pole_region, o.pole_region_set, "--pole-region"));
    cl.value("pole-projection", 0, "P", "projection of the pole map (default: N0)",
             projection(o.pole_projection));
    // Two checks in a row: "3" passes positive_number but fails the 5 to 100 cm range.
    cl.value("width", 'w', "CM", "map width in cm (default: 16)", [&o](const std::string& v) {
        o.width_cm = positive_number(v);
        if (o.width_cm < 5 || o.width_cm > 100)
            throw UsageError(textio::expected_found("a width of 5 to 100 cm", quoted(v)));
    });
    cl.value("velocity-scale", 0, "V",
             "velocity in mm/yr drawn 1 cm long on the\n"
             "velocity map (default: from the data)",
             [&o](const std::string& v) { o.velocity_scale = positive_number(v); });
    cl.value("residual-scale", 0, "V", "the same for the residual map",
             [&o](const std::string& v) { o.residual_scale = positive_number(v); });
    cl.flag("antipodes", 0, "also draw the antipode of every pole", o.antipodes);
    cl.value(
        "relative-to", 0, "PL",
        "draw the poles of every plate relative to PL\n"
        "(records XXPL of enupole.out)",
        [&o](const std::string& v) {
            if (v.size() != 2)
                throw UsageError(textio::expected_found("a 2-character plate code", quoted(v)));
            o.relative_to = v;
        });
    cl.value("coast", 0, "RES",
             "coastline resolution c, l, i, h, f, or none\n"
             "(default: c for world maps, l otherwise)",
             [&o](const std::string& v) {
                 // Also takes "auto", the default in Options, which draw_maps turns into c for
                 // world maps and l for the others.
                 if (v != "c" && v != "l" && v != "i" && v != "h" && v != "f" && v != "none" &&
                     v != "auto")
                     throw UsageError(textio::expected_found("c, l, i, h, f or none", quoted(v)));
                 o.coast = v;
             });
    // The option name chosen on the command line selects the value stored in o.format.
    cl.choice(
        "format", 'f', "FMT", "png (default), pdf, or ppm (raw raster)", o.format,
        {{"png", std::string("png")}, {"pdf", std::string("pdf")}, {"ppm", std::string("ppm")}});
    cl.value("dpi", 'r', "N", "resolution of png and ppm maps (default: 150)",
             [&o](const std::string& v) {
                 const double d = positive_number(v);
                 // The value must be whole: "150.5" is refused. The check comes before the cast,
                 // so the int conversion is exact.
                 if (d != std::floor(d) || d < 30 || d > 1200)
                     throw UsageError(textio::expected_found(
                         "a whole number of 30 to 1200 dots per inch", quoted(v)));
                 o.dpi = static_cast<int>(d);
             });
    // At most one operand, the run's folder; none keeps the default ".".
    cl.operands(0, 1, "folder");
    return cl;
}

}  // namespace

int main(int argc, char** argv) {
    kelvor_maps::Options opt;
    // The handlers fill `opt` during cl.run, before the callback below reads it.
    const textio::CommandLine cl = command_line(opt);
    return cl.run(argc, argv, [&](const std::vector<std::string>& operands) {
        if (!operands.empty()) opt.folder = operands[0];
        // The default output folder sits inside the run's folder. "." gives "maps", "runs/a" gives
        // "runs/a/maps", and "runs/a/" gives the same without a doubled slash.
        if (opt.output.empty())
            opt.output = (opt.folder == "." ? std::string()
                                            : opt.folder + (opt.folder.back() == '/' ? "" : "/")) +
                         "maps";
        // read_run and draw_maps report with Failure, which is turned into textio::Error for the
        // command line layer to print. A textio::Error thrown by a GMT step passes through as it
        // is.
        try {
            const kelvor_maps::Run run = kelvor_maps::read_run(opt.folder);
            const std::vector<std::string> paths = kelvor_maps::draw_maps(run, opt);
            // Printed one per line, only after all three maps have been placed in the output
            // folder.
            for (const std::string& p : paths) std::printf("%s\n", p.c_str());
        } catch (const kelvor_maps::Failure& f) {
            throw textio::Error(f.message);
        }
        return 0;
    });
}
