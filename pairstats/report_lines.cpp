// report_lines: the six output lines of duosig.
//
// Counts and covariance are free-form lines (one leading blank); the
// standard deviations and the correlation are fixed lines that start with
// their label: "sig1 = " F12.5, "sig2 = " F12.5, "corr = " F7.3.
#include "pairstats.h"

#include "textio.h"

namespace pairstats {

std::vector<std::string> report_lines(long long n1, long long n2, long long n,
                                      const PairStats& st) {
    std::vector<std::string> lines;
    lines.push_back(textio::free_line({"n1 = ", n1, " n2 = ", n2}));
    lines.push_back(textio::free_line({n, "common points"}));
    lines.push_back(textio::free_line({"covar = ", st.covar}));

    std::string line = "sig1 = ";
    textio::put_f(line, st.sig1, 12, 5);
    lines.push_back(line);

    line = "sig2 = ";
    textio::put_f(line, st.sig2, 12, 5);
    lines.push_back(line);

    line = "corr = ";
    textio::put_f(line, st.corr, 7, 3);
    lines.push_back(line);
    return lines;
}

}  // namespace pairstats
