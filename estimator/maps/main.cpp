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
#include <string>
#include <vector>

#include "maps.h"

namespace {

using textio::quoted;

const char* const PROGRAM = "kelvor-maps";

const char* const USAGE =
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
    "files velcalc.out, rescalc.out and enupole.out.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR          write the maps to DIR (default: <folder>/maps)\n"
    "  -R, --region W/E/S/N      region of the velocity and residual maps in\n"
    "                            degrees, or \"world\" (default: from the sites)\n"
    "  -J, --projection P        GMT projection code and parameters without the\n"
    "                            width, e.g. M, N0, Q0, L-100/40/30/50 (default:\n"
    "                            M for a region, N (Robinson) for the world)\n"
    "      --pole-region W/E/S/N region of the pole map (default: world)\n"
    "      --pole-projection P   projection of the pole map (default: N0)\n"
    "  -w, --width CM            map width in cm (default: 16)\n"
    "      --velocity-scale V    velocity in mm/yr drawn 1 cm long on the\n"
    "                            velocity map (default: from the data)\n"
    "      --residual-scale V    the same for the residual map\n"
    "      --antipodes           also draw the antipode of every pole\n"
    "      --relative-to PL      draw the poles of every plate relative to PL\n"
    "                            (records XXPL of enupole.out)\n"
    "      --coast RES           coastline resolution c, l, i, h, f, or none\n"
    "                            (default: c for world maps, l otherwise)\n"
    "  -f, --format FMT          png (default), pdf, or ppm (raw raster)\n"
    "  -r, --dpi N               resolution of png and ppm maps (default: 150)\n"
    "  -h, --help                print this help and exit\n"
    "      --version             print the version and exit\n"
    "\n"
    "Needs GMT 6 and Ghostscript: Debian packages gmt, gmt-gshhg-low, ghostscript.\n";

struct Usage {
    std::string message;
};

double positive_number(const std::string& opt, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(x) || x <= 0)
        throw Usage{opt + ": expected a positive number, found " + quoted(v)};
    return x;
}

kelvor_maps::Options parse(int argc, char** argv, bool& done) {
    using kelvor_maps::Failure;
    kelvor_maps::Options o;
    done = false;
    bool folder_set = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool has_value = false;
        if (a.rfind("--", 0) == 0) {
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                has_value = true;
            }
        }
        auto take = [&](const std::string& name) {
            if (has_value) return value;
            if (i + 1 >= args.size()) throw Usage{name + ": expected a value, found none"};
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            done = true;
            return o;
        } else if (a == "--version") {
            std::printf("%s %s\n", PROGRAM, TOOLBOX_VERSION);
            done = true;
            return o;
        } else if (a == "-o" || a == "--output") {
            o.output = take(a);
            if (o.output.empty()) throw Usage{a + ": expected a folder, found \"\""};
        } else if (a == "-R" || a == "--region") {
            o.region = kelvor_maps::parse_region(take(a), a);
            o.region_set = true;
        } else if (a == "-J" || a == "--projection") {
            o.projection = take(a);
            if (o.projection.empty()) throw Usage{a + ": expected a projection, found \"\""};
        } else if (a == "--pole-region") {
            o.pole_region = kelvor_maps::parse_region(take(a), a);
            o.pole_region_set = true;
        } else if (a == "--pole-projection") {
            o.pole_projection = take(a);
            if (o.pole_projection.empty()) throw Usage{a + ": expected a projection, found \"\""};
        } else if (a == "-w" || a == "--width") {
            const std::string v = take(a);
            o.width_cm = positive_number(a, v);
            if (o.width_cm < 5 || o.width_cm > 100)
                throw Usage{a + ": expected a width of 5 to 100 cm, found " + quoted(v)};
        } else if (a == "--velocity-scale") {
            o.velocity_scale = positive_number(a, take(a));
        } else if (a == "--residual-scale") {
            o.residual_scale = positive_number(a, take(a));
        } else if (a == "--antipodes") {
            o.antipodes = true;
        } else if (a == "--relative-to") {
            o.relative_to = take(a);
            if (o.relative_to.size() != 2)
                throw Usage{a + ": expected a 2-character plate code, found " +
                            quoted(o.relative_to)};
        } else if (a == "--coast") {
            o.coast = take(a);
            if (o.coast != "c" && o.coast != "l" && o.coast != "i" && o.coast != "h" &&
                o.coast != "f" && o.coast != "none" && o.coast != "auto")
                throw Usage{a + ": expected c, l, i, h, f or none, found " + quoted(o.coast)};
        } else if (a == "-f" || a == "--format") {
            o.format = take(a);
            if (o.format != "png" && o.format != "pdf" && o.format != "ppm")
                throw Usage{a + ": expected png, pdf or ppm, found " + quoted(o.format)};
        } else if (a == "-r" || a == "--dpi") {
            const std::string v = take(a);
            const double d = positive_number(a, v);
            if (d != std::floor(d) || d < 30 || d > 1200)
                throw Usage{a +
                            ": expected a whole number of 30 to 1200 dots per inch, "
                            "found " +
                            quoted(v)};
            o.dpi = static_cast<int>(d);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            throw Usage{"unknown option " + quoted(args[i])};
        } else {
            if (folder_set)
                throw Usage{"expected one folder, found " + quoted(o.folder) + " and " + quoted(a)};
            o.folder = a;
            folder_set = true;
        }
    }
    if (o.output.empty())
        o.output =
            (o.folder == "." ? std::string() : o.folder + (o.folder.back() == '/' ? "" : "/")) +
            "maps";
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    return textio::run_program(PROGRAM, [&] {
        try {
            bool done = false;
            kelvor_maps::Options opt = parse(argc, argv, done);
            if (done) return 0;
            const kelvor_maps::Run run = kelvor_maps::read_run(opt.folder);
            const std::vector<std::string> paths = kelvor_maps::draw_maps(run, opt);
            for (const std::string& p : paths) std::printf("%s\n", p.c_str());
        } catch (const Usage& u) {
            throw textio::Error(u.message + " (kelvor-maps --help lists the options)");
        } catch (const kelvor_maps::Failure& f) {
            throw textio::Error(f.message);
        }
        return 0;
    });
}
