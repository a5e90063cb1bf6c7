// duosig: correlation of two residual time series at their common epochs.
//
// Everything is single precision, as the residual files are: the epochs and
// residuals read, the sums and the statistics. Only the square roots are
// taken in double precision and rounded back to single.
#ifndef TOOLBOX_PAIRSTATS_H
#define TOOLBOX_PAIRSTATS_H

#include <cstddef>
#include <string>
#include <vector>

namespace textio {
class Reader;
}

namespace pairstats {

// The (epoch, residual) pairs of one residual file, in file order.
struct ResidualSeries {
    std::vector<float> t;  // epochs (the unit of the file)
    std::vector<float> y;  // residuals (the unit of the file)
};

// The residuals of both files at every common epoch, one entry per matching
// pair: s1[k] from the first file, s2[k] from the second.
struct CommonPoints {
    std::vector<float> s1;
    std::vector<float> s2;
};

// The statistics over the common points.
struct PairStats {
    float covar;  // covariance of the two residuals
    float sig1;   // standard deviation of the first file's residuals
    float sig2;   // standard deviation of the second file's residuals
    float corr;   // correlation coefficient
};

/*
 * read_series: the (epoch, residual) pairs of one residual file.
 * Given:
 *   in       textio::Reader   the file, read free-form to its end
 * Returned:
 *   (value)  ResidualSeries   the pairs in file order; a pair cut short by
 *                             the end of the file is dropped
 * Notes:
 *   1) Throws textio::Error for a value that is not a finite number of
 *      single precision, naming the file, line, value and what it is, and
 *      for a failed read (a folder, an I/O error), which is never taken for
 *      the end of the list.
 */
ResidualSeries read_series(textio::Reader& in);

/*
 * match_epochs: the residual pairs of two series at equal epochs.
 * Given:
 *   a        ResidualSeries   first file's pairs
 *   b        ResidualSeries   second file's pairs
 * Returned:
 *   (value)  CommonPoints     for each epoch of a in file order, one entry
 *                             per equal epoch of b, in b's file order
 * Notes:
 *   1) Epochs are equal when they are equal single-precision values: no
 *      tolerance, 0 equals -0, a NaN equals nothing.
 *   2) An epoch that occurs k times in a and m times in b gives k*m points.
 *   3) Costs time linear in the sizes of a and b plus the number of points
 *      (a hash of b's epochs), and gives exactly the points of the plain
 *      comparison of every pair, in the same order.
 */
CommonPoints match_epochs(const ResidualSeries& a, const ResidualSeries& b);

/*
 * pair_statistics: covariance, standard deviations and correlation.
 * Given:
 *   p        CommonPoints     residual pairs at the common epochs
 * Returned:
 *   (value)  PairStats        population statistics (divided by n)
 * Notes:
 *   1) Single-precision sums in point order: first the two sums for the
 *      means, then the sums of squared and crossed deviations from them.
 *   2) With no common point every statistic is NaN.
 */
PairStats pair_statistics(const CommonPoints& p);

/*
 * report_lines: the six lines of standard output, without newlines.
 * Given:
 *   n1, n2   long long        pairs read from the first and second file
 *   n        long long        common points
 *   st       PairStats        the statistics
 * Returned:
 *   (value)  vector<string>   counts, common points and covar as free-form
 *                             lines; sig1, sig2 (F12.5) and corr (F7.3) as
 *                             fixed lines starting with their label
 */
/*
 * check_statistics: refuses statistics that single precision cannot hold.
 * Given:
 *   st       PairStats        the statistics of n common points
 *   n        size_t           the number of common points
 * Notes:
 *   1) Throws textio::Error when n > 0 and a sum overflowed single
 *      precision (about 3.4e38), which leaves covar, sig1 or sig2 not
 *      finite, or the correlation is not finite although both standard
 *      deviations are positive. With n = 0 the statistics are NaN, and with
 *      a zero standard deviation the correlation is 0/0, NaN: both are
 *      reported, not refused.
 */
void check_statistics(const PairStats& st, std::size_t n);

std::vector<std::string> report_lines(long long n1, long long n2, long long n, const PairStats& st);

}  // namespace pairstats

#endif
