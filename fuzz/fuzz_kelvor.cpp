// Fuzz target: kelvor's input stage through to its result files, in a
// scratch folder. The input holds the driver, the velocity file "v", the
// fixed-site list "f" and the pole file "p", separated by 0xFF bytes.
// Every run starts with the results of an "earlier run" in place: a refused
// run must leave them byte for byte and leave no temporary file behind; a
// run that succeeds must replace all five. Messages must be one printable
// line.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "run.h"
#include "testsupport.h"
#include "textio.h"

namespace {

const char* const RESULTS[] = {"rescalc.out", "addcalc.out", "velcalc.out", "enupole.out",
                               "xyzpole.out"};
void put(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

// Files in the scratch folder other than the inputs and the results.
std::string strays() {
    std::string found;
    DIR* d = ::opendir(".");
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == ".." || n == "kelvor.drv" || n == "v" || n == "f" || n == "p")
            continue;
        bool result = false;
        for (const char* r : RESULTS) result = result || n == r;
        if (!result) found += n + " ";
    }
    ::closedir(d);
    return found;
}

// The scratch folder the target works in, removed at exit.
testsupport::ScratchDir* scratch = nullptr;

void remove_scratch() {
    delete scratch;
    scratch = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new testsupport::ScratchDir(testsupport::ScratchDir::Enter::yes);
    std::atexit(remove_scratch);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzz::split(data, size, 4);
    // Names with a folder in them could reach outside the scratch folder
    // (a device that never ends, another process's files): not inputs here.
    if (parts[0].find('/') != std::string::npos) return 0;
    const char* names[] = {"kelvor.drv", "v", "f", "p"};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < parts.size())
            put(names[i], parts[i]);
        else
            ::unlink(names[i]);
    }
    for (const char* r : RESULTS) put(r, std::string("earlier ") + r + "\n");

    bool refused = false;
    try {
        kelvor::run();
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 400);
        refused = true;
    }
    for (const char* r : RESULTS) {
        const bool earlier = testsupport::slurp(r) == std::string("earlier ") + r + "\n";
        fuzz::require(
            earlier == refused,
            refused ? "a refused run changed a result file" : "a run left an earlier result file",
            r);
    }
    fuzz::require(strays().empty(), "files left behind", strays());
    return 0;
}
