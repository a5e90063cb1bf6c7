/*
 * misfit.c: three tests of the fitted model against what it leaves: power
 * at the lowest frequencies, scatter along the span, and OLS against GLS
 * trend. Each gives a number, a p value under the fitted model and a flag
 * at NMS_MISFIT_ALPHA; the program words the warnings.
 */
#include "misfit.h"

#include <math.h>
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

/* Bartlett's test of equal variance of the differences over disjoint
 * consecutive pairs, by segments of about a year. */
static void scatter_test(const nms_misfit_input* in, nms_misfit* out) {
    int per_year = (int)floor(in->fs + 0.5), i, y, n_seg = 0;
    double total = 0.0, nu_total = 0.0, sum_log = 0.0, sum_inv = 0.0, smax = 0.0, smin = 0.0;
    double bart, corr;
    if (per_year < 1) per_year = 1;
    for (y = 0; y < in->n_years; y++) {
        in->year_sum[y] = 0.0;
        in->year_count[y] = 0.0;
    }
    for (i = 0; i + 1 < in->n;) {
        if (in->k[i + 1] == in->k[i] + 1) {
            double d = in->resid[i + 1] - in->resid[i];
            y = in->k[i] / per_year;
            if (in->year_count[y] == 0.0) in->year_first[y] = in->t[i];
            in->year_last[y] = in->t[i + 1];
            in->year_sum[y] += d * d;
            in->year_count[y] += 1.0;
            i += 2;
        } else {
            i += 1;
        }
    }
    /* Merge years into segments of at least NMS_SCATTER_MIN_PAIRS pairs, in
     * place: segment s collects years until it has enough; a short last
     * segment joins the one before. */
    for (y = 0; y < in->n_years; y++) {
        if (in->year_count[y] == 0.0) continue;
        if (n_seg > 0 && in->year_count[n_seg - 1] < NMS_SCATTER_MIN_PAIRS) {
            in->year_sum[n_seg - 1] += in->year_sum[y];
            in->year_count[n_seg - 1] += in->year_count[y];
            in->year_last[n_seg - 1] = in->year_last[y];
        } else {
            in->year_sum[n_seg] = in->year_sum[y];
            in->year_count[n_seg] = in->year_count[y];
            in->year_first[n_seg] = in->year_first[y];
            in->year_last[n_seg] = in->year_last[y];
            n_seg++;
        }
    }
    if (n_seg > 1 && in->year_count[n_seg - 1] < NMS_SCATTER_MIN_PAIRS) {
        in->year_sum[n_seg - 2] += in->year_sum[n_seg - 1];
        in->year_count[n_seg - 2] += in->year_count[n_seg - 1];
        in->year_last[n_seg - 2] = in->year_last[n_seg - 1];
        n_seg--;
    }
    if (n_seg < 2 || in->year_count[0] < NMS_SCATTER_MIN_PAIRS) return;
    for (y = 0; y < n_seg; y++) {
        double v = in->year_sum[y] / in->year_count[y];
        if (!(v > 0.0)) return; /* residuals exactly repeated: nothing to compare */
        total += in->year_sum[y];
        nu_total += in->year_count[y];
        sum_log += in->year_count[y] * log(v);
        sum_inv += 1.0 / in->year_count[y];
        if (y == 0 || v > smax) {
            smax = v;
            out->scatter_max_start = in->year_first[y];
            out->scatter_max_end = in->year_last[y];
        }
        if (y == 0 || v < smin) {
            smin = v;
            out->scatter_min_start = in->year_first[y];
            out->scatter_min_end = in->year_last[y];
        }
    }
    corr = 1.0 + (sum_inv - 1.0 / nu_total) / (3.0 * (n_seg - 1));
    bart = (nu_total * log(total / nu_total) - sum_log) / corr;
    out->scatter_segments = n_seg;
    out->scatter_ratio = sqrt(smax / smin);
    out->scatter_p = nms_gamma_q(0.5 * (n_seg - 1), 0.5 * bart);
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

void nms_misfit_tests(const nms_misfit_input* in, nms_misfit* out) {
    memset(out, 0, sizeof *out);
    out->lowfreq_p = out->scatter_p = out->trend_p = 1.0;
    lowfreq_test(in, out);
    scatter_test(in, out);
    trend_test(in, out);
}
