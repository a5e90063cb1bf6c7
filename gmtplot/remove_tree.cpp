// Removing a folder with everything in it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gmtplot.h"

namespace gmtplot {

bool remove_tree(const std::string& path) {
    struct stat st;
    // lstat is used rather than stat, so a link to a folder is unlinked like a file and its target
    // is never entered.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    bool ok = true;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // Removal continues after a failure so that as much as possible goes, and `ok` only
            // records the failure.
            ok = remove_tree(path + "/" + name) && ok;
        }
        ::closedir(d);
    } else {
        ok = false;
    }
    // rmdir is tried even after earlier failures; it fails if anything is left inside.
    return ::rmdir(path.c_str()) == 0 && ok;
}

}  // namespace gmtplot
