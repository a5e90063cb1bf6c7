// Finding the programs that draw on the PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gmtplot.h"
#include "textio.h"

namespace gmtplot {

// Both messages of find_tools() end with this text, so each names the packages for gmt, the
// coastlines and gs.
const char* const PACKAGES_HINT =
    "install the Debian packages gmt, gmt-gshhg-low (coastlines) and ghostscript "
    "(apt-get install gmt gmt-gshhg-low ghostscript)";

namespace {

// Both tests are needed: access(X_OK) alone accepts a searchable folder, and stat alone ignores
// the permission bits. Because stat follows links, a link to an executable file counts.
bool executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The entries are tried from left to right and the first hit is returned, so an earlier folder
// wins.
std::string find_program(const std::string& name, const std::string& path_list) {
    if (name.empty()) return std::string();
    // A name such as "./gmt" or "/usr/bin/gmt" is only checked as given and is never joined to a
    // folder.
    if (name.find('/') != std::string::npos) return executable_file(name) ? name : std::string();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string::npos) end = path_list.size();
        std::string dir = path_list.substr(start, end - start);
        // An empty entry, as in "/bin::/usr/bin" or a leading or trailing ":", means the current
        // folder.
        if (dir.empty()) dir = ".";
        // This avoids a doubled slash when the entry already ends in "/".
        const std::string full = dir + (dir.back() == '/' ? "" : "/") + name;
        if (executable_file(full)) return full;
        // After the last entry there is nothing left to try; an empty list still tries "." once.
        if (end == path_list.size()) return std::string();
        start = end + 1;
    }
}

Tools find_tools() {
    const char* path = std::getenv("PATH");
    // POSIX leaves a missing PATH to the implementation; no program is found.
    const std::string list = path ? path : "";
    Tools t;
    // The search is skipped for an empty PATH because find_program would otherwise try "./gmt".
    // The throw below then means gs is never searched with an empty list.
    t.gmt = list.empty() ? std::string() : find_program("gmt", list);
    if (t.gmt.empty())
        throw textio::Error(std::string("GMT is not installed (no program \"gmt\" on the PATH): ") +
                            PACKAGES_HINT);
    t.gs = find_program("gs", list);
    if (t.gs.empty())
        throw textio::Error(
            std::string("Ghostscript is not installed (no program \"gs\" on the PATH), and GMT "
                        "needs it to write figures: ") +
            PACKAGES_HINT);
    return t;
}

}  // namespace gmtplot
