/*
 * misfit.c: four tests of the fitted model against what it leaves: power
 * at the lowest frequencies, scatter along the span, OLS against GLS trend,
 * and an index steeper than random walk. Each gives a number, a p value under the fitted model and
 * a flag at NMS_MISFIT_ALPHA; the program words the warnings.
 */
#include "misfit.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Series and continued fraction of the incomplete gamma function: both
 * stop when a term changes the sum by less than the double precision, and
 * converge in well under 500 steps for the arguments of these tests. */
#define GAMMA_EPS 1e-15
#define GAMMA_MAX_STEPS 500
#define GAMMA_FPMIN 1e-300 /* keeps the continued fraction off a zero division */

double nms_gamma_q(double a, double x) {
    int i;
    if (!(x > 0.0)) return 1.0;
    if (x < a + 1.0) { /* series of P, Q = 1 - P */
        double ap = a, sum = 1.0 / a, del = sum;
        for (i = 0; i < GAMMA_MAX_STEPS; i++) {
            ap += 1.0;
            del *= x / ap;
            sum += del;
            if (fabs(del) < fabs(sum) * GAMMA_EPS) break;
        }
        return 1.0 - sum * exp(-x + a * log(x) - lgamma(a));
    } else { /* continued fraction of Q (modified Lentz) */
        double b = x + 1.0 - a, c = 1.0 / GAMMA_FPMIN, d = 1.0 / b, h = d;
        for (i = 1; i <= GAMMA_MAX_STEPS; i++) {
            double an = -i * (i - a), del;
            b += 2.0;
            d = an * d + b;
            if (fabs(d) < GAMMA_FPMIN) d = GAMMA_FPMIN;
            c = b + an / c;
            if (fabs(c) < GAMMA_FPMIN) c = GAMMA_FPMIN;
            d = 1.0 / d;
            del = d * c;
            h *= del;
            if (fabs(del - 1.0) < GAMMA_EPS) break;
        }
        return exp(-x + a * log(x) - lgamma(a)) * h;
    }
}

int nms_misfit_years(int N, double fs) {
    int per_year = (int)floor(fs + 0.5);
    if (per_year < 1) per_year = 1;
    return N / per_year + 1;
}

/* Lowest-frequency power: sum of I/E over the tested frequencies. */
static void lowfreq_test(const nms_misfit_input* in, nms_misfit* out) {
    int count = 0, i;
    double x = 0.0;
    while (count < in->nf && in->freq[count] < NMS_LOWFREQ_CPY) count++;
    if (count < NMS_LOWFREQ_MIN_COUNT)
        count = in->nf < NMS_LOWFREQ_MIN_COUNT ? in->nf : NMS_LOWFREQ_MIN_COUNT;
    for (i = 0; i < count; i++) {
        if (!(in->E[i] > 0.0)) return; /* no expectation to compare with */
        x += in->I[i] / in->E[i];
    }
    if (count == 0) return;
    out->lowfreq_count = count;
    out->lowfreq_max_cpy = in->freq[count - 1];
    out->lowfreq_ratio = x / count;
    out->lowfreq_p = nms_gamma_q(count, x);
    out->lowfreq_flag = out->lowfreq_p < NMS_MISFIT_ALPHA;
}

static int compare_double(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

/* The Brown-Forsythe test of equal scatter (Levene's test on absolute
 * deviations from the medians, robust to the outliers and heavy tails of
 * real series) on the differences over disjoint consecutive pairs, by
 * segments of about a year. */
static void scatter_test(const nms_misfit_input* in, nms_misfit* out) {
    int per_year = (int)floor(in->fs + 0.5), i, y, s, n_pairs = 0, n_seg = 0, smax = 0, smin = 0;
    double mean_all = 0.0, between = 0.0, within = 0.0, f_stat;
    if (per_year < 1) per_year = 1;
    for (y = 0; y < in->n_years; y++) in->seg_count[y] = 0;
    for (i = 0; i + 1 < in->n;) {
        if (in->k[i + 1] == in->k[i] + 1) {
            y = in->k[i] / per_year;
            if (in->seg_count[y] == 0) in->seg_begin[y] = n_pairs;
            in->seg_count[y]++;
            in->pair_d[n_pairs] = in->resid[i + 1] - in->resid[i];
            in->pair_first[n_pairs] = i;
            n_pairs++;
            i += 2;
        } else {
            i += 1;
        }
    }
    /* Years into segments of at least NMS_SCATTER_MIN_PAIRS pairs, in
     * place: pairs run in time order, so a segment is a range of pairs; a
     * short last segment joins the one before. */
    for (y = 0; y < in->n_years; y++) {
        if (in->seg_count[y] == 0) continue;
        if (n_seg > 0 && in->seg_count[n_seg - 1] < NMS_SCATTER_MIN_PAIRS) {
            in->seg_count[n_seg - 1] =
                in->seg_begin[y] + in->seg_count[y] - in->seg_begin[n_seg - 1];
        } else {
            in->seg_begin[n_seg] = in->seg_begin[y];
            in->seg_count[n_seg] = in->seg_count[y];
            n_seg++;
        }
    }
    if (n_seg > 1 && in->seg_count[n_seg - 1] < NMS_SCATTER_MIN_PAIRS) {
        in->seg_count[n_seg - 2] += in->seg_count[n_seg - 1];
        n_seg--;
    }
    if (n_seg < 2) return;
    /* Absolute deviations from each segment's median, and their means. */
    for (s = 0; s < n_seg; s++) {
        int b = in->seg_begin[s], c = in->seg_count[s], q;
        double med, sum = 0.0;
        memcpy(in->sorted, in->pair_d + b, sizeof(double) * (size_t)c);
        qsort(in->sorted, (size_t)c, sizeof(double), compare_double);
        med = c % 2 ? in->sorted[c / 2] : 0.5 * (in->sorted[c / 2 - 1] + in->sorted[c / 2]);
        for (q = b; q < b + c; q++) {
            in->pair_dev[q] = fabs(in->pair_d[q] - med);
            sum += in->pair_dev[q];
        }
        in->seg_dev[s] = sum / c;
        mean_all += sum;
        if (in->seg_dev[s] > in->seg_dev[smax]) smax = s;
        if (in->seg_dev[s] < in->seg_dev[smin]) smin = s;
    }
    mean_all /= n_pairs;
    for (s = 0; s < n_seg; s++) {
        int b = in->seg_begin[s], c = in->seg_count[s], q;
        between += c * (in->seg_dev[s] - mean_all) * (in->seg_dev[s] - mean_all);
        for (q = b; q < b + c; q++)
            within += (in->pair_dev[q] - in->seg_dev[s]) * (in->pair_dev[q] - in->seg_dev[s]);
    }
    if (!(within > 0.0) || !(in->seg_dev[smin] > 0.0)) return; /* nothing to compare */
    f_stat = (between / (n_seg - 1)) / (within / (n_pairs - n_seg));
    out->scatter_segments = n_seg;
    out->scatter_ratio = in->seg_dev[smax] / in->seg_dev[smin];
    /* (segments - 1) F is close to chi-square(segments - 1) with the
     * hundreds of pairs that a year gives. */
    out->scatter_p = nms_gamma_q(0.5 * (n_seg - 1), 0.5 * (n_seg - 1) * f_stat);
    {
        int b = in->seg_begin[smax], e = b + in->seg_count[smax] - 1;
        out->scatter_max_start = in->t[in->pair_first[b]];
        out->scatter_max_end = in->t[in->pair_first[e] + 1];
        b = in->seg_begin[smin];
        e = b + in->seg_count[smin] - 1;
        out->scatter_min_start = in->t[in->pair_first[b]];
        out->scatter_min_end = in->t[in->pair_first[e] + 1];
    }
    out->scatter_flag =
        out->scatter_p < NMS_MISFIT_ALPHA && out->scatter_ratio > NMS_SCATTER_MIN_RATIO;
}

/* OLS against GLS slope. A variance difference below this share of the
 * OLS variance is rounding: the two estimates coincide (white noise). */
#define SAME_VARIANCE 1e-9

static void trend_test(const nms_misfit_input* in, nms_misfit* out) {
    double dv = in->var_ols - in->var_gls;
    if (!in->has_slope || !(dv > SAME_VARIANCE * in->var_ols)) return;
    out->trend_tested = 1;
    out->trend_z = (in->b_ols - in->b_gls) / sqrt(dv);
    out->trend_p = erfc(fabs(out->trend_z) / sqrt(2.0));
    out->trend_flag = out->trend_p < NMS_MISFIT_ALPHA;
}

/* The random-walk index, the steepest of the usual position noise. */
#define RANDOM_WALK_INDEX (-2.0)

static void steep_test(const nms_misfit_input* in, nms_misfit* out) {
    if (!in->has_index || !(in->kappa_sd > 0.0) || !isfinite(in->kappa_sd)) return;
    out->steep_tested = 1;
    out->steep_kappa = in->kappa;
    out->steep_z = (RANDOM_WALK_INDEX - in->kappa) / in->kappa_sd;
    out->steep_p = 0.5 * erfc(out->steep_z / sqrt(2.0));
    out->steep_flag = out->steep_p < NMS_MISFIT_ALPHA;
}

void nms_misfit_tests(const nms_misfit_input* in, nms_misfit* out) {
    memset(out, 0, sizeof *out);
    out->lowfreq_p = out->scatter_p = out->trend_p = out->steep_p = 1.0;
    lowfreq_test(in, out);
    scatter_test(in, out);
    trend_test(in, out);
    steep_test(in, out);
}
