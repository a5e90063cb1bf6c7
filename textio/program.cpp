// The one top-level error path of the programs: see run_program() in textio.h.
#include "textio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace textio {

namespace {

// A closed standard stream gets /dev/null opened against its direction:
// the number is taken (a file opened later cannot become "standard output")
// and reading or writing it fails as it did while it was closed.
void hold_closed_stream(int fd, int flags) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    const int got = ::open("/dev/null", flags);
    if (got >= 0 && got != fd) {
        ::dup2(got, fd);
        ::close(got);
    }
}

void message(const char* program, const char* text) {
    std::fflush(stdout);  // the message follows everything printed
    std::fprintf(stderr, "%s: %s\n", program, text);
}

}  // namespace

void stdout_failed() {
    const int e = errno ? errno : EIO;
    throw Error(std::string("cannot write to standard output: ") + std::strerror(e));
}

void finish_stdout() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) stdout_failed();
}

int run_program(const char* program, const std::function<int()>& body) {
    return run_program(program, std::string(), body);
}

int run_program(const char* program, const std::string& usage, const std::function<int()>& body) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    hold_closed_stream(0, O_WRONLY);
    hold_closed_stream(1, O_RDONLY);
    hold_closed_stream(2, O_RDONLY);
    try {
        const int status = body();
        finish_stdout();
        return status;
    } catch (const UsageError& e) {
        message(program, e.what());
        std::fputs(usage.c_str(), stderr);
        return 2;
    } catch (const Error& e) {
        message(program, e.what());
    } catch (const std::bad_alloc&) {
        message(program, "out of memory");
    } catch (const std::length_error&) {
        message(program, "out of memory");  // a table beyond what can be addressed
    } catch (const std::exception& e) {
        message(program, e.what());
    } catch (...) {
        message(program, "unexpected error");
    }
    return 1;
}

}  // namespace textio
