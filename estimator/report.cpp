// kelvor fit report on standard output.
#include "report.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "textio.h"

namespace kelvor {

namespace {

// Separators of the report: DASH34 closes the summary, importance and confidence sections, DASH53
// follows the confidence table, and EQ51 closes each plate's block.
const std::string DASH34(34, '-');
const std::string DASH53(53, '-');
const std::string EQ51(51, '=');

// A sink that keeps the lines in `out`.
LineSink collect(std::vector<std::string>& out) {
    // The lambda holds `out` by reference, so the vector must outlive every call of the returned
    // sink; each caller below keeps it local and drains the sink within the same call.
    return [&out](const std::string& line) { out.push_back(line); };
}

}  // namespace

void rank_descending(std::vector<double>& psum, std::vector<int>& irank) {
    // Straight insertion moves a value left past smaller values only: it
    // stops behind a greater or equal value, and at a NaN (no comparison
    // with a NaN holds), which never moves itself. So the NaNs stay where
    // they are, and each run between them ends up in descending order with
    // equal values in their old order: a stable sort of each run.
    const std::size_t n = psum.size();
    // Pairs carry each value together with its site index, so both move as one; the buffer is
    // reused for every run.
    std::vector<std::pair<double, int>> run;
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start;
        while (end < n && !std::isnan(psum[end])) ++end;
        // A run of 0 or 1 values is already in order. Example: psum {3, NaN, 1, 5, 5} with irank
        // {0,1,2,3,4} gives the runs [0,1) and [2,5); the second becomes 5, 5, 1 with irank 3, 4,
        // 2, so the tie keeps site 3 before site 4 and the result is psum {3, NaN, 5, 5, 1}.
        if (end - start > 1) {
            run.clear();
            for (std::size_t i = start; i < end; ++i) run.emplace_back(psum[i], irank[i]);
            // stable_sort with > orders by descending value and keeps equal values in their old
            // order, matching the insertion the comment above describes.
            std::stable_sort(run.begin(), run.end(),
                             [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                                 return a.first > b.first;
                             });
            for (std::size_t i = start; i < end; ++i) {
                psum[i] = run[i - start].first;
                irank[i] = run[i - start].second;
            }
        }
        // When the run reached the end, start becomes n + 1, which the loop condition also ends
        // on.
        start = end + 1;  // past the NaN
    }
}

// Requires hdiag to hold 2*nfix values: the east then north diagonal element of H for each fixed
// site.
Importance rank_importance(const Tables& t, const Fit& f) {
    Importance imp;
    imp.psum.resize(t.nfix);
    imp.irank.resize(t.nfix);
    for (int j = 0; j < t.nfix; ++j) {
        imp.psum[j] = f.hdiag[2 * j] + f.hdiag[2 * j + 1];
        // total is built element by element rather than from psum.
        imp.total += f.hdiag[2 * j];
        imp.total += f.hdiag[2 * j + 1];
        imp.irank[j] = j;
    }
    // irank starts as the identity, so after ranking each position tells which site its value came
    // from.
    rank_descending(imp.psum, imp.irank);
    return imp;
}

// One pass in site order, so each plate's list is in site order; iplate[j] must lie in [0,
// nplate), and a plate with no fixed site gets an empty list.
std::vector<std::vector<int>> plate_members(const Tables& t) {
    std::vector<std::vector<int>> members(t.nplate);
    for (int j = 0; j < t.nfix; ++j) members[t.iplate[j]].push_back(j);
    return members;
}

// Scans every fixed site; report uses plate_members instead, so the sites are walked once for all
// plates.
PlateStats plate_stats(const Tables& t, const Fit& f, int p) {
    std::vector<int> sites;
    for (int j = 0; j < t.nfix; ++j)
        if (t.iplate[j] == p) sites.push_back(j);
    return plate_stats(t, f, sites);
}

PlateStats plate_stats(const Tables& t, const Fit& f, const std::vector<int>& sites) {
    PlateStats s;
    s.sites = sites;
    s.dchi2.reserve(sites.size());
    double we = 0, wn = 0, wt = 0;  // weight sums
    double ce = 0, cn = 0;          // chi sums
    double se2 = 0, sn2 = 0;        // plain sums of squares
    for (int j : sites) {
        const double ve = t.covvel[j].ee, vn = t.covvel[j].nn;
        const double re = f.res[2 * j], rn = f.res[2 * j + 1];
        we += 1.0 / ve;
        wn += 1.0 / vn;
        wt += 1.0 / ve + 1.0 / vn;
        ce += re * re / ve;
        cn += rn * rn / vn;
        s.chi2 += re * re / ve + rn * rn / vn;
        se2 += re * re;
        sn2 += rn * rn;
        // Observed plus model covariance of the site, full 2x2 block.
        const Cov2 m{t.covvel[j].ee + f.covmod[j].ee, t.covvel[j].en + f.covmod[j].en,
                     t.covvel[j].nn + f.covmod[j].nn};
        const Cov2 mi = invert(m);
        s.dchi2.push_back(mi.ee * re * re + mi.nn * rn * rn + 2.0 * mi.en * re * rn);
    }
    // With no sites every sum stays zero and the RMS values come out as 0/0, NaN. Example: east
    // residuals 1 and 2 with variances 1 and 4 give ce = 2 and we = 1.25, so wrmse = sqrt(1.6) ≈
    // 1.26, while rmse = sqrt(5/2) ≈ 1.58.
    const double c = static_cast<double>(s.sites.size());
    s.wrmse = std::sqrt(ce / we);
    s.wrmsn = std::sqrt(cn / wn);
    s.wrmst = std::sqrt(s.chi2 / wt);
    s.rmse = std::sqrt(se2 / c);
    s.rmsn = std::sqrt(sn2 / c);
    // Two observations per site less three rotation parameters per plate; 2c - 3 is odd, so it is
    // never zero and ratio never divides by zero.
    s.dof = 2 * static_cast<int>(s.sites.size()) - 3;
    s.ratio = s.chi2 / s.dof;
    return s;
}

std::vector<std::string> summary_lines(double chi2, int ndof, double chi2dof) {
    static const textio::Layout l1("('  CHI2      = ',F10.3)");
    static const textio::Layout l2("('  dof       = ',I10)");
    static const textio::Layout l3("('  CHI^2/dof = ',F10.3)");
    return {l1.line({chi2}), l2.line({ndof}), l3.line({chi2dof})};
}

void importance_lines(const Tables& t, const Fit& f, const LineSink& emit) {
    static const textio::Layout row("(A10,2F10.2,F10.2,2F10.1,A6,'  Data Importance Table')");
    emit(textio::free_line({"Data Importance Table"}));
    // Header printed as written, not through free_line.
    emit(std::string("      Site      East     North      Tot       ") + " %        %cum");
    const Importance imp = rank_importance(t, f);
    double cum = 0.0;
    std::string line;
    for (int i = 0; i < t.nfix; ++i) {
        const int s = imp.irank[i];
        const double he = f.hdiag[2 * s], hn = f.hdiag[2 * s + 1];
        const double tot = hn + he;
        // Example: he = 0.4 and hn = 0.2 with total 3 give tot 0.6 and pct 20.0; cum is the
        // running sum of these percentages down the ranking.
        const double pct = 100.0 * tot / imp.total;
        cum += pct;
        line.clear();
        row.format(line, {t.stname[s], he, hn, tot, pct, cum, t.fixplate[s]});
        emit(line);
    }
    emit(textio::free_line({"sum = ", imp.total}));
}

std::vector<std::string> importance_lines(const Tables& t, const Fit& f) {
    std::vector<std::string> out;
    importance_lines(t, f, collect(out));
    return out;
}

// DCHI2 table: the increase of chi-square that bounds a joint confidence
// region of two parameters, the two-degree-of-freedom chi-square quantile
// -2 ln(1 - p) for probability p. The lines are fixed text of the report:
// the 95.4 and 99.99 rows carry the rounded values of the classic printed
// table (6.17, 18.40), where the formula gives 6.16 and 18.42.
std::vector<std::string> confidence_lines() {
    return {"    %      DCHI2 (2dof)", "   68.3     2.30 ", "   90.0     4.61 ",
            "   95.4     6.17 ",       "   99.0     9.21 ", "   99.99   18.40 "};
}

std::vector<std::string> plate_lines(const Tables& t, const Fit& f, int p) {
    std::vector<int> sites;
    for (int j = 0; j < t.nfix; ++j)
        if (t.iplate[j] == p) sites.push_back(j);
    return plate_lines(t, f, p, sites);
}

void plate_lines(const Tables& t, const Fit& f, int p, const std::vector<int>& sites,
                 const LineSink& emit) {
    static const textio::Layout row("(4F12.2,A12,2X,F10.2,A6)");
    static const textio::Layout wrms("(7X,3F10.3)");
    static const textio::Layout rms("(7X,2F10.3)");
    const PlateStats s = plate_stats(t, f, sites);
    emit(textio::free_line({"PLATE ", t.plate[p]}));
    emit(textio::free_line({"Residuals:"}));
    emit(std::string("      E(mm/yr)    N(mm/yr)      sigE     ") +
         "   sigN      Fix_Sta       dchi2");
    std::string line;
    // s.sites and s.dchi2 are parallel, so index i pairs each site with its own dchi2.
    for (std::size_t i = 0; i < s.sites.size(); ++i) {
        const int j = s.sites[i];
        line.clear();
        row.format(line, {f.res[2 * j], f.res[2 * j + 1], std::sqrt(t.covvel[j].ee),
                          std::sqrt(t.covvel[j].nn), t.stname[j], s.dchi2[i], t.fixplate[j]});
        emit(line);
    }
    emit(textio::free_line({"WRMS (mm/yr): East    North     Tot"}));
    emit(wrms.line({s.wrmse, s.wrmsn, s.wrmst}));
    emit(textio::free_line({" RMS (mm/yr): East    North"}));
    emit(rms.line({s.rmse, s.rmsn}));
    // The plate's own chi-square, dof and ratio, in the same three-line layout as the overall
    // summary.
    for (const std::string& l : summary_lines(s.chi2, s.dof, s.ratio)) emit(l);
    emit(textio::free_line({EQ51}));
}

std::vector<std::string> plate_lines(const Tables& t, const Fit& f, int p,
                                     const std::vector<int>& sites) {
    std::vector<std::string> out;
    plate_lines(t, f, p, sites, collect(out));
    return out;
}

// Every section goes through the one sink in print order, so print_report streams the whole report
// without holding it.
void report(const Tables& t, const Fit& f, const LineSink& emit) {
    const auto emit_all = [&](const std::vector<std::string>& lines) {
        for (const std::string& l : lines) emit(l);
    };
    emit(textio::free_line({DASH34}));
    emit_all(summary_lines(f.chi2, f.ndof, f.chi2dof));
    emit(textio::free_line({DASH34}));
    importance_lines(t, f, emit);
    emit(textio::free_line({DASH34}));
    emit_all(confidence_lines());
    emit(textio::free_line({DASH53}));
    const std::vector<std::vector<int>> members = plate_members(t);
    for (int p = 0; p < t.nplate; ++p) plate_lines(t, f, p, members[p], emit);
    // Emitted raw, not through free_line, then the overall summary repeated.
    emit("Multi-Plate Statistics");
    emit_all(summary_lines(f.chi2, f.ndof, f.chi2dof));
    emit(textio::free_line({DASH34}));
}

std::vector<std::string> report_lines(const Tables& t, const Fit& f) {
    std::vector<std::string> out;
    report(t, f, collect(out));
    return out;
}

void print_report(const Tables& t, const Fit& f) {
    report(t, f, [](const std::string& line) { textio::print_line(line); });
}

}  // namespace kelvor
