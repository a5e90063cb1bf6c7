#include "options.h"

#include "textio.h"

#include <cstdio>
#include <cstring>

namespace textio {

int handle_standard_options(int argc, char** argv, const char* program, const char* usage,
                            const char* version, Arguments arguments) {
    // Printed through the programs' one error path, which checks standard
    // output at the end: a failed write gets the same message as in a run.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return run_program(program, [&] {
            std::fputs(usage, stdout);
            return 0;
        });
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return run_program(program, [&] {
            std::printf("%s %s\n", program, version);
            return 0;
        });
    if (arguments == Arguments::NONE && argc > 1) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program,
                     expected_found("no arguments", quoted(argv[1])).c_str());
        std::fputs(usage, stderr);
        return 2;
    }
    return -1;
}

}  // namespace textio
