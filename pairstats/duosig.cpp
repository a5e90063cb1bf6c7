// duosig: correlation of two residual time series.
//
// Reads the names of two residual files from standard input (one a line,
// first 35 characters, trailing blanks dropped), reads each file as free-form
// (epoch, residual) pairs, pairs the residuals at equal epochs and prints the
// counts, the covariance, both standard deviations and the correlation.
// Unusable input ends the run with one message on standard error and exit
// status 1. Takes no arguments but --help or --version (anything else: the
// usage on standard error, status 2).
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "options.h"
#include "pairstats.h"
#include "textio.h"

namespace {

const char* const PROGRAM = "duosig";

const char* const USAGE =
    "Usage: printf 'first.res\\nsecond.res\\n' | duosig\n"
    "       duosig --help | --version\n"
    "Correlation of two residual series. Takes no arguments: reads the names of\n"
    "two files of (epoch, residual) pairs from standard input, one a line, pairs\n"
    "the residuals at equal epochs and prints the counts, the covariance, both\n"
    "standard deviations and the correlation. See duosig(1).\n";

// Reads (epoch, residual) pairs to the end of the file; a pair cut short by
// the end of the file is dropped. The reader reports a value that is not a
// number, and a failed read (a directory, an I/O error) instead of taking it
// for the end of the list.
pairstats::residual_series read_series(textio::Reader& in) {
    pairstats::residual_series s;
    float t = 0.0f, y = 0.0f;
    while (in.record({textio::number(t, "epoch"), textio::number(y, "residual")})) {
        s.t.push_back(t);
        s.y.push_back(y);
    }
    return s;
}

int run() {
    std::string name1, name2;
    {
        textio::Reader in(stdin, "standard input");
        if (!in.name_line(name1)) in.fail_end("the name of the first residual file");
        if (!in.name_line(name2)) in.fail_end("the name of the second residual file");
    }

    // Both files are opened before either is read; a file that does not
    // exist is an error, not an empty series.
    textio::Reader in1(name1, "first residual file");
    textio::Reader in2(name2, "second residual file");
    const pairstats::residual_series a = read_series(in1);
    const pairstats::residual_series b = read_series(in2);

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

int main(int argc, char** argv) {
    // The file names come from standard input; the command line holds at
    // most --help or --version.
    const int status = textio::handle_standard_options(argc, argv, PROGRAM, USAGE, TOOLBOX_VERSION,
                                                       textio::Arguments::NONE);
    if (status >= 0) return status;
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
