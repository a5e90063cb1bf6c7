// velfield --plots: see plots.h.
#include "plots.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "gmtplot.h"
#include "plot.h"
#include "seriesplot.h"
#include "textio.h"

namespace velfield {

namespace {

// Drops trailing slashes but keeps a lone "/": "out//" becomes "out", so the staging folder is
// "out.plotsXXXXXX".
std::string trimmed(std::string d) {
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// Reads errno at the moment of the throw, so the failing call must be the last to set it.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw textio::Error(what + " " + textio::quoted(path) + ": " + std::strerror(errno));
}

// Makes `dir` and the folders above it, as the results are made.
void make_folders(const std::string& dir) {
    // Any existing path of any kind counts as made.
    if (dir.empty() || dir == "." || dir == "/") return;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return;
    const std::size_t slash = dir.rfind('/');
    // Parents are made first. EEXIST is accepted in case the folder appeared after the stat.
    if (slash != std::string::npos && slash > 0) make_folders(dir.substr(0, slash));
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot make the folder", dir);
}

// "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string parent_of(const std::string& d) {
    const std::size_t slash = d.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : d.substr(0, slash);
}

// Every other character becomes '_', so "AB.C" gives "AB_C"; an empty result becomes "station".
std::string file_word(const std::string& name) {
    std::string w;
    for (char c : name)
        w += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return w.empty() ? "station" : w;
}

seriesplot::OffsetKind kind_of(OffsetKind k) {
    switch (k) {
        case OffsetKind::equipment:
            return seriesplot::OffsetKind::equipment;
        case OffsetKind::earthquake:
            return seriesplot::OffsetKind::earthquake;
        case OffsetKind::user:
            return seriesplot::OffsetKind::user;
    }
    // Reached only for a value outside the enumerators.
    return seriesplot::OffsetKind::user;
}

}  // namespace

// The staging folder sits in the parent of the results folder, which is made here if missing, so
// place() can move it there with rename.
StationPlots::StationPlots(const std::string& results_dir) : results_(trimmed(results_dir)) {
    gmtplot::find_tools();  // one clear message before any fit when GMT is missing
    make_folders(parent_of(results_));
    std::string templ = results_ + ".plotsXXXXXX";
    if (::mkdtemp(&templ[0]) == nullptr)
        fail("cannot make a folder for the figures beside", results_);
    staging_ = templ;
    // mkdtemp makes the folder for its owner alone; the figures are for
    // whoever may read the results (the umask decides, as for any folder).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(staging_.c_str(), 0777 & ~mask);
}

StationPlots::~StationPlots() {
    // A placed staging folder has already been renamed to DIR/plots and must not be removed.
    if (!placed_ && !staging_.empty()) gmtplot::remove_tree(staging_);
}

// Names are keyed by each element's address, so draw must receive elements of this same, unmoved
// vector.
void StationPlots::name(const std::vector<StationSeries>& stations) {
    names_.clear();
    std::set<std::string> taken;
    for (const StationSeries& s : stations) {
        const std::string base = file_word(s.station.name);
        std::string n = base;
        // Tries base, then base-2, base-3, and so on until the set accepts the name. Names that
        // clean up alike collide too: "A.B" and "A_B" both give A_B.png and A_B-2.png.
        for (int k = 2; !taken.insert(n).second; ++k) n = base + "-" + std::to_string(k);
        names_[&s] = n + ".png";
    }
}

void StationPlots::draw(const StationSeries& s, const StationFit& f,
                        const FitSettings& settings) const {
    std::vector<seriesplot::Offset> kinds;
    // An offset followed by a post-seismic transient is an earthquake's.
    for (const OffsetEvent& e : s.events)
        kinds.push_back(
            {e.mjd, e.has_transient ? seriesplot::OffsetKind::earthquake : kind_of(e.kind)});
    seriesplot::Figure figure;
    figure.station = s.station.name;
    const char* const names[] = {"east", "north", "up"};
    const noisefit::Series* series[] = {&s.station.east, &s.station.north, &s.station.up};
    const noisefit::Result* results[] = {&f.east, &f.north, &f.up};
    // Only the components the station has appear in the figure, each drawn from the same request
    // its fit used.
    for (int c = 0; c < 3; ++c)
        if (has_component(s, c))
            figure.components.push_back(noisefit::plot_component(
                component_request(*series[c], s, settings), *results[c], names[c], kinds));
    const auto it = names_.find(&s);
    // A station that was not named falls back to its cleaned-up name without a suffix.
    const std::string file = it != names_.end() ? it->second : file_word(s.station.name) + ".png";
    try {
        // Failures are rethrown with the station and its file in front.
        seriesplot::draw(figure, staging_ + "/" + file);
    } catch (const textio::Error& e) {
        throw textio::Error(s.station.name + " (" + noisefit::printable_name(s.file) +
                            "): figure: " + e.what());
    }
}

void StationPlots::place() {
    const std::string to = results_ + "/plots";
    struct stat st;
    std::string old;
    // lstat, so a symbolic link at DIR/plots is itself moved aside rather than followed.
    if (::lstat(to.c_str(), &st) == 0) {
        // The earlier figures step aside, the new ones take their place,
        // then the earlier ones go.
        old = results_ + "/.plots-old-" + std::to_string(::getpid());
        gmtplot::remove_tree(old);
        if (std::rename(to.c_str(), old.c_str()) != 0) fail("cannot replace the figures in", to);
    }
    // If the move fails, the earlier figures go back, and errno is saved first so the message
    // reports the failed move.
    if (std::rename(staging_.c_str(), to.c_str()) != 0) {
        const int e = errno;
        if (!old.empty()) std::rename(old.c_str(), to.c_str());
        errno = e;
        fail("cannot move the figures to", to);
    }
    // Set right after the move so the destructor no longer treats staging_ as its own.
    placed_ = true;
    if (!old.empty()) gmtplot::remove_tree(old);
}

}  // namespace velfield
