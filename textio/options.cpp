#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace textio {

namespace {

// Flushes standard output; on a write error (a full disk, a closed pipe)
// reports it and returns 1 instead of `status`.
int flushed(int status, const char* program) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int e = errno ? errno : EIO;
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                     std::strerror(e));
        return 1;
    }
    return status;
}

}  // namespace

int handle_standard_options(int argc, char** argv, const char* program,
                            const char* usage, const char* version,
                            Arguments arguments) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return flushed(0, program);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program, version);
        return flushed(0, program);
    }
    if (arguments == Arguments::NONE && argc > 1) {
        std::fprintf(stderr, "%s: expected no arguments, found \"%s\"\n", program, argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    return -1;
}

}  // namespace textio
