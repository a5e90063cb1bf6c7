// duosig: correlation of two residual time series.
//
// Reads the names of two residual files from standard input (one a line,
// first 35 characters, trailing blanks dropped), reads each file as free-form
// (epoch, residual) pairs, pairs the residuals at equal epochs and prints the
// counts, the covariance, both standard deviations and the correlation.
// Unusable input ends the run with one message on standard error and exit
// status 1; so does a run that pairs nothing (after the report, whose
// statistics are then NaN), with a message giving both files' epoch ranges. Takes no arguments but
// --help or --version (anything else: the usage on standard error, status 2).
#include <algorithm>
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

// "first file "a.res" has 2 epochs from 1 to 2" (or "has no epochs").
std::string epoch_range(const char* which, const std::string& name,
                        const pairstats::ResidualSeries& s) {
    std::string text = std::string(which) + " file " + textio::quoted(name);
    if (s.t.empty()) return text + " has no epochs";
    const auto [lo, hi] = std::minmax_element(s.t.begin(), s.t.end());
    return text + " has " + std::to_string(s.t.size()) +
           (s.t.size() == 1
                ? " epoch, " + textio::free_number(*lo)
                : " epochs from " + textio::free_number(*lo) + " to " + textio::free_number(*hi));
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
    const pairstats::ResidualSeries a = pairstats::read_series(in1);
    const pairstats::ResidualSeries b = pairstats::read_series(in2);

    const pairstats::CommonPoints p = pairstats::match_epochs(a, b);
    const pairstats::PairStats st = pairstats::pair_statistics(p);
    pairstats::check_statistics(st, p.s1.size());

    const auto lines = pairstats::report_lines(static_cast<long long>(a.t.size()),
                                               static_cast<long long>(b.t.size()),
                                               static_cast<long long>(p.s1.size()), st);
    for (const std::string& line : lines) textio::print_line(line);
    // Nothing paired: the lines above hold only the counts and NaN, and the
    // run is not a success. The usual cause is two files in different epoch
    // units (MJD against decimal years), which the two ranges show.
    if (p.s1.empty())
        throw textio::Error(textio::expected_found(
            "epochs in common", "none: " + epoch_range("first", name1, a) + "; " +
                                    epoch_range("second", name2, b) +
                                    " (epochs pair only when equal: write both files in one "
                                    "unit, decimal years or MJD)"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The file names come from standard input; the command line holds at
    // most --help or --version.
    const textio::CommandLine command_line("duosig", TOOLBOX_VERSION, USAGE);
    return command_line.run(argc, argv, [](const std::vector<std::string>&) { return run(); });
}
