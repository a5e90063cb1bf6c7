// ScratchDir: a temporary folder, optionally the working folder, removed at
// the end.
#include "testsupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

// mkdtemp fills in the trailing XXXXXX in place, so the template must sit in a writable
// std::string, and the folder's name is read back from it afterwards.
ScratchDir::ScratchDir(Enter enter) {
    std::string tmpl = (fs::temp_directory_path() / "toolbox-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
    if (enter == Enter::yes) {
        // The earlier folder is recorded only on entry, so an empty old_ tells the destructor
        // there is nothing to go back to.
        old_ = fs::current_path().string();
        fs::current_path(path_);
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The earlier working folder is restored before the removal, and errors go into ec, so the
    // destructor never throws, even when the folder is already gone.
    if (!old_.empty()) fs::current_path(old_, ec);
    fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
    std::ofstream out(file(name), std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + file(name));
}

bool ScratchDir::exists(const std::string& name) const {
    return fs::exists(file(name));
}

}  // namespace testsupport
