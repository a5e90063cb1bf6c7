// Command-line parsing of velfield: see command_line.h.
#include "command_line.h"

#include <cmath>
#include <cstdlib>

#include "textio.h"

namespace velfield {

namespace {

using textio::quoted;

// A finite decimal number from `lo` to `hi`, or a usage error naming the option.
double number_value(const std::string& option, const std::string& text, double lo, double hi,
                    const std::string& what) {
    // strtod does the conversion, and end marks where it stopped, so trailing text such as the "e"
    // of "1e" (read as 1) makes the value fail.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts forms the option values must not take, such as "inf", "nan", hexadecimal
    // "0x10" and leading blanks; allowing only digits, signs, points and exponent letters rejects
    // them.
    const bool plain = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    // The empty test comes first because strtod on "" leaves end at the terminator, so "" would
    // otherwise pass as 0. The range is inclusive at both ends.
    if (text.empty() || !plain || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        throw UsageError(option + ": expected " + what + ", found " + quoted(text));
    return v;
}

}  // namespace

// Gives the spelling that --noise accepts for each model. It is used by options_summary. A value
// outside the enumeration leaves the switch and gets "?".
const char* noise_name(noisefit::NoiseModel m) {
    switch (m) {
        case noisefit::NoiseModel::white:
            return "white";
        case noisefit::NoiseModel::flicker:
            return "flicker";
        case noisefit::NoiseModel::powerlaw:
            return "powerlaw";
        case noisefit::NoiseModel::randomwalk:
            return "randomwalk";
        case noisefit::NoiseModel::flicker_randomwalk:
            return "flicker-randomwalk";
    }
    return "?";
}

// Every option listed here is handled by parse_options; -h is accepted there as well, though it is
// not listed.
std::string usage_text() {
    return "Usage: velfield [options] FILE...\n"
           "       velfield [options] --list FILE\n"
           "Fits the east, north and up components of every station's daily position\n"
           "series (trend, annual and semi-annual terms, offsets, post-seismic\n"
           "transients, noise model) and writes the velocity field: velocities.vel\n"
           "(read by kelvor as it stands), stations.csv and stations.json.\n"
           "\n"
           "FILE is an NGL tenv3, PBO pos, neu or SOPAC combination .neu file.\n"
           "\n"
           "Options:\n"
           "  -o, --output DIR     results folder (default ./velfield); created if missing\n"
           "  --list FILE          series files, one path a line\n"
           "  --steps FILE         step list: 'SITE YYMMMDD 1 TEXT' (equipment) and\n"
           "                       'SITE YYMMMDD 2 THRESH_KM DIST_KM MAG EVENT' (earthquake)\n"
           "  --offsets FILE       extra offsets: 'SITE YYYY-MM-DD [log|exp TAU_DAYS]'\n"
           "  --sites FILE         positions for files that carry none: 'SITE lon lat [height]'\n"
           "  --noise MODEL        white, flicker, powerlaw (default), randomwalk or\n"
           "                       flicker-randomwalk; all but white carry white noise\n"
           "  --outliers K         drop epochs whose residual lies beyond K interquartile\n"
           "                       ranges of the median, until none is (default 5; 0 keeps all)\n"
           "  -j, --jobs N         parallel fits (default: all cores)\n"
           "  --keep-going         fit what can be fitted; list the others in skipped.txt\n"
           "                       (exit status 3 when any was skipped)\n"
           "  --min-span YEARS     stations spanning less are not fitted (default 2.5)\n"
           "  --help               print this text and exit\n"
           "  --version            print the version and exit\n";
}

// The first pass returns as soon as it meets --help, -h or --version before any "--". Help and
// version therefore win over every usage error later on the line, such as an unknown option or no
// files.
Options parse_options(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        if (a == "--version") {
            o.version = true;
            return o;
        }
    }
    // Once "--" has been seen, every later argument is a file name, even one starting with '-'.
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" and any text not starting with '-' are file names. a.empty() is tested before
        // a[0] is read, and it leads to the error rather than to an empty name.
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            if (a.empty()) throw UsageError("expected a series file name, found an empty text");
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        // Only long options take an attached value after '=', and only -o and -j take one written
        // straight after the letter. "--output=res" gives name "--output" and value "res", and
        // "-j8" gives "-j" and "8". Other forms such as "-x5" keep the whole text as name and end
        // at the unknown-option error.
        std::string name = a, value;
        bool has_value = false;
        const std::size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            has_value = true;
        } else if (a.size() > 2 && a[1] != '-' && (a[1] == 'o' || a[1] == 'j')) {
            name = a.substr(0, 2);  // -oDIR, -j8
            value = a.substr(2);
            has_value = true;
        }
        // Rejects a value attached to an option that takes none, as in "--keep-going=yes".
        auto flag = [&]() {
            if (has_value) throw UsageError(name + " takes no value, found " + quoted(value));
        };
        // Without an attached value, the next argument is consumed and i advances past it, so the
        // loop does not read it again as a file or option.
        auto arg = [&]() -> std::string {
            if (has_value) return value;
            if (i + 1 >= argc)
                throw UsageError(name + ": expected a value after it, found the end of the line");
            return argv[++i];
        };
        // Catches an empty file name, as in "--list=" or an empty next argument.
        auto file_arg = [&]() -> std::string {
            const std::string v = arg();
            if (v.empty()) throw UsageError(name + ": expected a file name, found an empty text");
            return v;
        };
        if (name == "--keep-going") {
            flag();
            o.keep_going = true;
        } else if (name == "-o" || name == "--output") {
            o.output = file_arg();
        } else if (name == "--list") {
            o.list = file_arg();
        } else if (name == "--steps") {
            o.steps = file_arg();
        } else if (name == "--offsets") {
            o.offsets = file_arg();
        } else if (name == "--sites") {
            o.sites = file_arg();
        } else if (name == "--noise") {
            const std::string v = arg();
            if (v == "white")
                o.noise = noisefit::NoiseModel::white;
            else if (v == "flicker")
                o.noise = noisefit::NoiseModel::flicker;
            else if (v == "powerlaw")
                o.noise = noisefit::NoiseModel::powerlaw;
            else if (v == "randomwalk")
                o.noise = noisefit::NoiseModel::randomwalk;
            else if (v == "flicker-randomwalk")
                o.noise = noisefit::NoiseModel::flicker_randomwalk;
            else
                throw UsageError(
                    "--noise: expected white, flicker, powerlaw, randomwalk or flicker-randomwalk, "
                    "found " +
                    quoted(v));
        } else if (name == "--outliers") {
            // Values between 0 and 1 are refused after the range check. For "--outliers 0.5",
            // arg() has already advanced i, so argv[i] is "0.5". For "--outliers=0.5" the attached
            // value is quoted instead.
            o.outlier_iqr =
                number_value(name, arg(), 0, 1e6, "a number of interquartile ranges (0 or more)");
            if (o.outlier_iqr > 0 && o.outlier_iqr < 1)
                throw UsageError(
                    "--outliers: expected 0 (keep every epoch) or at least 1 "
                    "interquartile range, found " +
                    quoted(value.empty() ? argv[i] : value));
        } else if (name == "--min-span") {
            o.min_span_years = number_value(name, arg(), 0, 1000, "a span in years (0 to 1000)");
        } else if (name == "-j" || name == "--jobs") {
            // The text is kept so the error can quote it. Because exponents pass number_value,
            // "4e1" gives 40 jobs, while "2.5" fails the whole-number test.
            const std::string v = arg();
            const double j =
                number_value(name, v, 1, 4096, "a number of parallel fits (1 to 4096)");
            if (j != std::floor(j))
                throw UsageError(name + ": expected a whole number of parallel fits, found " +
                                 quoted(v));
            o.jobs = static_cast<int>(j);
        } else {
            // The whole argument is quoted, including any "=value" part.
            throw UsageError("unknown option " + quoted(a));
        }
    }
    // This is checked only after every argument is read, so a --list given anywhere on the line
    // satisfies it.
    if (o.files.empty() && o.list.empty())
        throw UsageError("expected series files or --list FILE, found neither");
    return o;
}

// An outlier_iqr of 0 shows as "kept". Steps, offsets, sites and keep-going appear only when set,
// each after a comma.
std::string options_summary(const Options& o) {
    std::string s = std::string("noise ") + noise_name(o.noise);
    s += ", outliers ";
    s += o.outlier_iqr > 0 ? textio::free_number(o.outlier_iqr) + " IQR" : std::string("kept");
    s += ", min-span " + textio::free_number(o.min_span_years) + " yr";
    if (!o.steps.empty()) s += ", steps " + o.steps;
    if (!o.offsets.empty()) s += ", offsets " + o.offsets;
    if (!o.sites.empty()) s += ", sites " + o.sites;
    if (o.keep_going) s += ", keep-going";
    return s;
}

}  // namespace velfield
