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
#include <string>
#include <vector>

#include "command_line.h"
#include "pairstats.h"
#include "textio.h"

namespace {

const char* const USAGE =
    "Usage: printf 'first.res\\nsecond.res\\n' | duosig\n"
    "       duosig --help | --version\n"
    "Correlation of two residual series. Takes no arguments: reads the names of\n"
    "two files of (epoch, residual) pairs from standard input, one a line, pairs\n"
    "the residuals at equal epochs and prints the counts, the covariance, both\n"
    "standard deviations and the correlation. See duosig(1).\n";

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
    const pairstats::ResidualSeries a = pairstats::read_series(in1);
    const pairstats::ResidualSeries b = pairstats::read_series(in2);

    const pairstats::CommonPoints p = pairstats::match_epochs(a, b);
    const pairstats::PairStats st = pairstats::pair_statistics(p);
    pairstats::check_statistics(st, p.s1.size());

    const auto lines = pairstats::report_lines(static_cast<long long>(a.t.size()),
                                               static_cast<long long>(b.t.size()),
                                               static_cast<long long>(p.s1.size()), st);
    for (const std::string& line : lines) textio::print_line(line);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The file names come from standard input; the command line holds at
    // most --help or --version.
    const textio::CommandLine command_line("duosig", TOOLBOX_VERSION, USAGE);
    return command_line.run(argc, argv, [](const std::vector<std::string>&) { return run(); });
}
