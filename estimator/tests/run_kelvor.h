// Runs the built kelvor (from TOOLBOX_BIN_DIR) in a folder, with its
// standard output and standard error kept in "stdout.txt" and "stderr.txt"
// of that folder.
#ifndef KELVOR_TEST_RUN_KELVOR_H
#define KELVOR_TEST_RUN_KELVOR_H

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvor_test {

struct RunResult {
    int status;       // exit status, -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline RunResult run_kelvor(const std::string& folder) {
    const char* bin = std::getenv("TOOLBOX_BIN_DIR");
    const std::string exe = std::string(bin ? bin : ".") + "/kelvor";
    const std::string cmd = "cd '" + folder + "' && '" + exe +
                            "' >stdout.txt 2>stderr.txt </dev/null";
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(folder + "/stdout.txt");
    r.err = slurp(folder + "/stderr.txt");
    return r;
}

}  // namespace kelvor_test

#endif
