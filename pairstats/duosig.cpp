// duosig: correlation of two residual time series.
//
// Reads the names of two residual files from standard input (one a line,
// first 35 characters, trailing blanks dropped), reads each file as free-form
// (epoch, residual) pairs, pairs the residuals at equal epochs and prints the
// counts, the covariance, both standard deviations and the correlation.
// Unusable input ends the run with one message on standard error and exit
// status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "pairstats.h"
#include "textio.h"

namespace {

const char* const PROGRAM = "duosig";

struct file_closer {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

[[noreturn]] void fail_system(const std::string& what, const std::string& path) {
    throw textio::Error(what + " \"" + path + "\": " + std::strerror(errno));
}

// Opens a named residual file; a file that does not exist is an error, not
// an empty series.
file_ptr open_series(const std::string& path, const std::string& what) {
    file_ptr fp(std::fopen(path.c_str(), "r"));
    if (!fp) fail_system("cannot open " + what, path);
    return fp;
}

// Reads (epoch, residual) pairs to the end of the file; a pair cut short by
// the end of the file is dropped. A read failure (a directory, an I/O error)
// is reported rather than taken for the end of the list.
pairstats::residual_series read_series(std::FILE* fp, const std::string& path,
                                       const std::string& what) {
    pairstats::residual_series s;
    {
        textio::Reader in(fp, path);
        float t = 0.0f, y = 0.0f;
        while (in.record({textio::number(t, "epoch"), textio::number(y, "residual")})) {
            s.t.push_back(t);
            s.y.push_back(y);
        }
    }
    if (std::ferror(fp)) fail_system("cannot read " + what, path);
    return s;
}

void read_name(textio::Reader& in, std::string& name, const char* expected) {
    if (in.name_line(name)) return;
    if (std::ferror(stdin)) fail_system("cannot read", "standard input");
    in.fail_end(expected);
}

int run() {
    std::string name1, name2;
    {
        textio::Reader in(stdin, "standard input");
        read_name(in, name1, "the name of the first residual file");
        read_name(in, name2, "the name of the second residual file");
    }

    const std::string what1 = "first residual file", what2 = "second residual file";
    file_ptr f1 = open_series(name1, what1);
    file_ptr f2 = open_series(name2, what2);
    const pairstats::residual_series a = read_series(f1.get(), name1, what1);
    const pairstats::residual_series b = read_series(f2.get(), name2, what2);

    const pairstats::common_points p = pairstats::match_epochs(a, b);
    const pairstats::pair_stats st = pairstats::pair_statistics(p);

    const auto lines = pairstats::report_lines(static_cast<long long>(a.t.size()),
                                               static_cast<long long>(b.t.size()),
                                               static_cast<long long>(p.s1.size()), st);
    for (const std::string& line : lines) textio::print_line(line);
    textio::finish_stdout();
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const textio::Error& e) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory for the residual pairs\n", PROGRAM);
    } catch (const std::length_error&) {
        std::fprintf(stderr, "%s: out of memory for the residual pairs\n", PROGRAM);
    }
    return 1;
}
