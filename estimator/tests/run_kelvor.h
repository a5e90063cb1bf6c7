// Runs the built kelvor (from TOOLBOX_BIN_DIR) in a folder, with nothing on
// standard input, its standard output and standard error captured.
#ifndef KELVOR_TEST_RUN_KELVOR_H
#define KELVOR_TEST_RUN_KELVOR_H

#include <string>

#include "testsupport.h"

namespace kelvor_test {

using RunResult = testsupport::RunResult;

inline RunResult run_kelvor(const std::string& folder, const testsupport::RunOptions& limits = {}) {
    testsupport::RunOptions options = limits;
    options.folder = folder;
    return testsupport::run_program(testsupport::program_path("kelvor"), {}, options);
}

}  // namespace kelvor_test

#endif
