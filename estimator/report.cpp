// kelvor fit report on standard output.
#include "report.h"

#include <cmath>

#include "textio.h"

namespace kelvor {

namespace {

const std::string DASH34(34, '-');
const std::string DASH53(53, '-');
const std::string EQ51(51, '=');

void append(std::vector<std::string>& out, const std::vector<std::string>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

Importance rank_importance(const Tables& t, const Fit& f) {
    Importance imp;
    imp.psum.resize(t.nfix);
    imp.irank.resize(t.nfix);
    for (int j = 0; j < t.nfix; ++j) {
        imp.psum[j] = f.hdiag[2 * j] + f.hdiag[2 * j + 1];
        imp.total += f.hdiag[2 * j];
        imp.total += f.hdiag[2 * j + 1];
        imp.irank[j] = j;
    }
    // Straight insertion: a pair moves left past smaller values only, so
    // ties keep their site order.
    for (int j = 1; j < t.nfix; ++j) {
        const double a = imp.psum[j];
        const int b = imp.irank[j];
        int i = j - 1;
        while (i >= 0 && imp.psum[i] < a) {
            imp.psum[i + 1] = imp.psum[i];
            imp.irank[i + 1] = imp.irank[i];
            --i;
        }
        imp.psum[i + 1] = a;
        imp.irank[i + 1] = b;
    }
    return imp;
}

PlateStats plate_stats(const Tables& t, const Fit& f, int p) {
    PlateStats s;
    double we = 0, wn = 0, wt = 0;     // weight sums
    double ce = 0, cn = 0;             // chi sums
    double se2 = 0, sn2 = 0;           // plain sums of squares
    for (int j = 0; j < t.nfix; ++j) {
        if (t.fixplate[j] != t.plate[p]) continue;
        s.sites.push_back(j);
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
    const double c = static_cast<double>(s.sites.size());
    s.wrmse = std::sqrt(ce / we);
    s.wrmsn = std::sqrt(cn / wn);
    s.wrmst = std::sqrt(s.chi2 / wt);
    s.rmse = std::sqrt(se2 / c);
    s.rmsn = std::sqrt(sn2 / c);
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

std::vector<std::string> importance_lines(const Tables& t, const Fit& f) {
    static const textio::Layout row(
        "(A10,2F10.2,F10.2,2F10.1,A6,'  Data Importance Table')");
    std::vector<std::string> out;
    out.push_back(textio::free_line({"Data Importance Table"}));
    out.push_back(std::string("      Site      East     North      Tot       ") +
                  " %        %cum");
    const Importance imp = rank_importance(t, f);
    double cum = 0.0;
    for (int i = 0; i < t.nfix; ++i) {
        const int s = imp.irank[i];
        const double he = f.hdiag[2 * s], hn = f.hdiag[2 * s + 1];
        const double tot = hn + he;
        const double pct = 100.0 * tot / imp.total;
        cum += pct;
        out.push_back(row.line({t.stname[s], he, hn, tot, pct, cum, t.fixplate[s]}));
    }
    out.push_back(textio::free_line({"sum = ", imp.total}));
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
    static const textio::Layout row("(4F12.2,A12,2X,F10.2,A6)");
    static const textio::Layout wrms("(7X,3F10.3)");
    static const textio::Layout rms("(7X,2F10.3)");
    const PlateStats s = plate_stats(t, f, p);
    std::vector<std::string> out;
    out.push_back(textio::free_line({"PLATE ", t.plate[p]}));
    out.push_back(textio::free_line({"Residuals:"}));
    out.push_back(std::string("      E(mm/yr)    N(mm/yr)      sigE     ") +
                  "   sigN      Fix_Sta       dchi2");
    for (std::size_t i = 0; i < s.sites.size(); ++i) {
        const int j = s.sites[i];
        out.push_back(row.line({f.res[2 * j], f.res[2 * j + 1], std::sqrt(t.covvel[j].ee),
                                std::sqrt(t.covvel[j].nn), t.stname[j], s.dchi2[i],
                                t.fixplate[j]}));
    }
    out.push_back(textio::free_line({"WRMS (mm/yr): East    North     Tot"}));
    out.push_back(wrms.line({s.wrmse, s.wrmsn, s.wrmst}));
    out.push_back(textio::free_line({" RMS (mm/yr): East    North"}));
    out.push_back(rms.line({s.rmse, s.rmsn}));
    append(out, summary_lines(s.chi2, s.dof, s.ratio));
    out.push_back(textio::free_line({EQ51}));
    return out;
}

std::vector<std::string> report_lines(const Tables& t, const Fit& f) {
    std::vector<std::string> out;
    out.push_back(textio::free_line({DASH34}));
    append(out, summary_lines(f.chi2, f.ndof, f.chi2dof));
    out.push_back(textio::free_line({DASH34}));
    append(out, importance_lines(t, f));
    out.push_back(textio::free_line({DASH34}));
    append(out, confidence_lines());
    out.push_back(textio::free_line({DASH53}));
    for (int p = 0; p < t.nplate; ++p) append(out, plate_lines(t, f, p));
    out.push_back("Multi-Plate Statistics");
    append(out, summary_lines(f.chi2, f.ndof, f.chi2dof));
    out.push_back(textio::free_line({DASH34}));
    return out;
}

}  // namespace kelvor
