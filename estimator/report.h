// kelvor fit report (pole mode 0): chi-square summary, data importance,
// confidence table and per-plate residual statistics.
#ifndef KELVOR_REPORT_H
#define KELVOR_REPORT_H

#include <functional>
#include <string>
#include <vector>

#include "estimator.h"
#include "fit.h"

namespace kelvor {

// Data importance of the fixed sites, ranked.
struct Importance {
    std::vector<double> psum;  // importance of each ranked site, descending
    std::vector<int> irank;    // fixed-site index (0-based) at each position
    double total = 0.0;        // sum of all importances (trace of H)
};
// psum(j) = H(east) + H(north) of site j, ranked into descending order with
// equal values keeping site order: the order of a straight insertion, which
// stops behind a greater or equal value, found by a stable sort in
// n log n. A NaN stays in its place, as in the insertion, and the values
// between two NaNs are ranked among themselves.
Importance rank_importance(const Tables& t, const Fit& f);
// The ranking itself, in place on (psum, irank) pairs.
void rank_descending(std::vector<double>& psum, std::vector<int>& irank);

// Fixed sites of each plate, in site order (plate of fixed site j: iplate(j)).
std::vector<std::vector<int>> plate_members(const Tables& t);

// Residual statistics of one plate's fixed sites.
struct PlateStats {
    std::vector<int> sites;                  // fixed sites of the plate, in site order
    std::vector<double> dchi2;               // per site: r^T (covvel + covmod)^-1 r
    double wrmse = 0, wrmsn = 0, wrmst = 0;  // weighted RMS (mm/yr)
    double rmse = 0, rmsn = 0;               // plain RMS (mm/yr)
    double chi2 = 0;                         // sum of rE^2/sigE^2 + rN^2/sigN^2
    int dof = 0;                             // 2c - 3
    double ratio = 0;                        // chi2 / dof
};
PlateStats plate_stats(const Tables& t, const Fit& f, int p);
// The same for the plate's fixed sites `sites` (from plate_members).
PlateStats plate_stats(const Tables& t, const Fit& f, const std::vector<int>& sites);

// Receives the report's lines, without newlines, one at a time in the order
// they are printed; the report of a large fit is never held whole.
using LineSink = std::function<void(const std::string&)>;

// Report lines in the order they are printed; the vector forms collect
// what the sink forms emit.
std::vector<std::string> summary_lines(double chi2, int ndof, double chi2dof);
void importance_lines(const Tables& t, const Fit& f, const LineSink& emit);
std::vector<std::string> importance_lines(const Tables& t, const Fit& f);
std::vector<std::string> confidence_lines();
std::vector<std::string> plate_lines(const Tables& t, const Fit& f, int p);
void plate_lines(const Tables& t, const Fit& f, int p, const std::vector<int>& sites,
                 const LineSink& emit);
std::vector<std::string> plate_lines(const Tables& t, const Fit& f, int p,
                                     const std::vector<int>& sites);
// The whole report.
void report(const Tables& t, const Fit& f, const LineSink& emit);
std::vector<std::string> report_lines(const Tables& t, const Fit& f);
// The whole report, printed on standard output as it is formed.
void print_report(const Tables& t, const Fit& f);

}  // namespace kelvor

#endif
