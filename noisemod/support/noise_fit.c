/*
 * noise_fit.c: the driver of the noise analysis of one series: least
 * squares, the noise parameters from the residual periodogram (debiased or
 * plain Whittle), their uncertainties and resolution, the covariance of the
 * OLS estimates under the noise model, the GLS estimates and the misfit
 * tests. The pieces live in least_squares.c, expected_periodogram.c,
 * index_search.c, gls.c and misfit.c; every array comes from the
 * workspace, laid out once at the start of the fit.
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "amplitudes.h"
#include "expected_periodogram.h"
#include "gls.h"
#include "index_search.h"
#include "least_squares.h"
#include "misfit.h"

/* Step of the difference quotient of an expected periodogram in the index
 * for the Fisher information: small against the index's uncertainty (0.05
 * or more), large against the rounding of the spectrum. */
#define KAPPA_STEP 0.01
/* 5 % point of the likelihood-ratio statistic for a variance on the
 * boundary of its range: half chi-square(0), half chi-square(1). */
#define LR_BOUNDARY_5PC 2.706
/* Two-sided 95 % normal quantile, for the interval of an index. */
#define Z_95 1.96

/* The noise records in the order of the components: white first, then the
 * power laws. Returns the number of components, or 0 when the records are
 * not one 'W' plus up to three 'P'. */
static int order_records(const noise_model* nm, int n_models, int* comp) {
    int c, n_comp = 1, white = -1;
    for (c = 0; c < n_models; c++) {
        if (nm[c].sigma == NULL || nm[c].dsigma == NULL) return 0; /* a record left unmade */
        if (nm[c].model == 'P' && (!nm[c].pvec || !nm[c].pvec_flag || !nm[c].pvec_sigma)) return 0;
        if (nm[c].model == 'W' && nm[c].n_pvec == 0) {
            if (white >= 0) return 0;
            white = c;
        } else if (nm[c].model == 'P' && nm[c].n_pvec >= 1) {
            if (n_comp >= NMS_MAX_COMP) return 0;
            comp[n_comp++] = c;
        } else {
            return 0;
        }
    }
    if (white < 0) return 0;
    comp[0] = white;
    return n_comp;
}

/* Whittle log-likelihood of the periodogram against sum_c sigma_c^2
 * unit_c, scaled by n / L (note 5 of nms_noise_fit). */
static double whittle_loglik(const nms_spectral* sp, const double* unit, const double* sigma,
                             int n_comp) {
    double s = 0.0;
    int i, c;
    for (i = 0; i < sp->nf; i++) {
        double e = 0.0;
        for (c = 0; c < n_comp; c++) e += sigma[c] * sigma[c] * unit[(size_t)c * sp->nf + i];
        if (!(e > NMS_TINY_POWER)) e = NMS_TINY_POWER;
        s -= log(e * sp->fs / 2.0) + sp->I[i] / e;
    }
    return (double)sp->n / sp->L * s - 0.5 * sp->n * log(2.0 * NMS_PI);
}

/* Inverts the symmetric matrix a (m x m) in place by Gauss-Jordan with
 * partial pivoting on the augmented rows [a | I] in w (m x 2m); returns 0
 * when singular. */
static int invert_small(double* a, int m, double* w) {
    int i, j, k, w2 = 2 * m;
    for (i = 0; i < m; i++) {
        for (j = 0; j < m; j++) w[(size_t)w2 * i + j] = a[i + (size_t)m * j];
        for (j = 0; j < m; j++) w[(size_t)w2 * i + m + j] = i == j ? 1.0 : 0.0;
    }
    for (k = 0; k < m; k++) {
        int piv = k;
        double d;
        for (i = k + 1; i < m; i++)
            if (fabs(w[(size_t)w2 * i + k]) > fabs(w[(size_t)w2 * piv + k])) piv = i;
        if (!(fabs(w[(size_t)w2 * piv + k]) > 0.0)) return 0;
        if (piv != k)
            for (j = 0; j < w2; j++) {
                double t = w[(size_t)w2 * k + j];
                w[(size_t)w2 * k + j] = w[(size_t)w2 * piv + j];
                w[(size_t)w2 * piv + j] = t;
            }
        d = w[(size_t)w2 * k + k];
        for (j = 0; j < w2; j++) w[(size_t)w2 * k + j] /= d;
        for (i = 0; i < m; i++) {
            double fct = w[(size_t)w2 * i + k];
            if (i == k || fct == 0.0) continue;
            for (j = 0; j < w2; j++) w[(size_t)w2 * i + j] -= fct * w[(size_t)w2 * k + j];
        }
    }
    for (i = 0; i < m; i++)
        for (j = 0; j < m; j++) a[i + (size_t)m * j] = w[(size_t)w2 * i + m + j];
    return 1;
}

/* Arrays of the driver, all in the workspace's fit stage. */
typedef struct {
    double *Q, *R, *Ri, *tau, *qr_work, *qd;
    double *params_ols, *covar_ols, *resid_ols;
    double *params_gls, *covar_gls, *resid_gls;
    double* unit;      /* unit spectra of the components (n_comp x jmax) */
    double* unit_less; /* the same without one component, for its test */
    double* model;     /* work of the amplitude search (jmax) */
    double* dE;        /* derivatives of unit spectra in the index (n_comp x jmax) */
    double *trial_S, *best_unit, *best_S; /* the index search's (see nms_index_search) */
    double* Sc;                           /* Q' C_c Q of each component (n_comp x p x p) */
    double* Stot;                         /* Q' C Q (p x p) */
    double* F;                            /* Fisher information ((2 n_comp)^2) */
    double* F_work;                       /* its inversion (2 n_comp x 4 n_comp) */
    double *freq, *spec_white, *spec_coloured, *spec_total; /* jmax each */
    double *pair_d, *pair_dev, *sorted, *seg_dev;           /* the scatter test's */
    int *pair_first, *seg_begin, *seg_count;
} fit_arrays;

static void fit_layout(nms_layout* lay, fit_arrays* fa, int n, int p, int jmax, int n_comp,
                       int n_years) {
    size_t pp = (size_t)p * (size_t)p, nj = (size_t)n_comp * (size_t)jmax;
    size_t m = 2 * (size_t)n_comp;
    nms_layout_add(lay, &fa->Q, (size_t)n * (size_t)p, sizeof(double));
    nms_layout_add(lay, &fa->R, pp, sizeof(double));
    nms_layout_add(lay, &fa->Ri, pp, sizeof(double));
    nms_layout_add(lay, &fa->tau, (size_t)p, sizeof(double));
    nms_layout_add(lay, &fa->qr_work, (size_t)NMS_QR_WORK_PER_COLUMN * (size_t)p, sizeof(double));
    nms_layout_add(lay, &fa->qd, (size_t)p, sizeof(double));
    nms_layout_add(lay, &fa->params_ols, (size_t)p, sizeof(double));
    nms_layout_add(lay, &fa->covar_ols, pp, sizeof(double));
    nms_layout_add(lay, &fa->resid_ols, (size_t)n, sizeof(double));
    nms_layout_add(lay, &fa->params_gls, (size_t)p, sizeof(double));
    nms_layout_add(lay, &fa->covar_gls, pp, sizeof(double));
    nms_layout_add(lay, &fa->resid_gls, (size_t)n, sizeof(double));
    nms_layout_add(lay, &fa->unit, nj, sizeof(double));
    nms_layout_add(lay, &fa->unit_less, nj, sizeof(double));
    nms_layout_add(lay, &fa->model, (size_t)jmax, sizeof(double));
    nms_layout_add(lay, &fa->dE, nj, sizeof(double));
    nms_layout_add(lay, &fa->trial_S, (size_t)n_comp * pp, sizeof(double));
    nms_layout_add(lay, &fa->best_unit, nj, sizeof(double));
    nms_layout_add(lay, &fa->best_S, (size_t)n_comp * pp, sizeof(double));
    nms_layout_add(lay, &fa->Sc, (size_t)n_comp * pp, sizeof(double));
    nms_layout_add(lay, &fa->Stot, pp, sizeof(double));
    nms_layout_add(lay, &fa->F, m * m, sizeof(double));
    nms_layout_add(lay, &fa->F_work, m * 2 * m, sizeof(double));
    nms_layout_add(lay, &fa->freq, (size_t)jmax, sizeof(double));
    nms_layout_add(lay, &fa->spec_white, (size_t)jmax, sizeof(double));
    nms_layout_add(lay, &fa->spec_coloured, (size_t)jmax, sizeof(double));
    nms_layout_add(lay, &fa->spec_total, (size_t)jmax, sizeof(double));
    nms_layout_add(lay, &fa->pair_d, (size_t)n / 2 + 1, sizeof(double));
    nms_layout_add(lay, &fa->pair_dev, (size_t)n / 2 + 1, sizeof(double));
    nms_layout_add(lay, &fa->sorted, (size_t)n / 2 + 1, sizeof(double));
    nms_layout_add(lay, &fa->pair_first, (size_t)n / 2 + 1, sizeof(int));
    nms_layout_add(lay, &fa->seg_begin, (size_t)n_years, sizeof(int));
    nms_layout_add(lay, &fa->seg_count, (size_t)n_years, sizeof(int));
    nms_layout_add(lay, &fa->seg_dev, (size_t)n_years, sizeof(double));
}

/* Column of code NOISEMOD_SLOPE, or -1. */
static int slope_column(const data_kernel* dk) {
    int j;
    if (dk->name_id == NULL) return -1;
    for (j = 0; j < dk->n_par; j++)
        if (dk->name_id[j] == NOISEMOD_SLOPE) return j;
    return -1;
}

/* The whole fit; with_gls 0 leaves out the GLS solve (nms_noise_fit,
 * whose result is the OLS one): the GLS results are then the OLS ones. */
static int fit_series(nms_workspace* ws, const double* t, double dt, double fs, data_kernel dk,
                      noise_model* nm, int n_models, const nms_fit_options* opt, int with_gls,
                      nms_fit_result* res) {
    int n = dk.n_data, p = dk.n_par, N, L, M, jmax, i, c, rc;
    int comp[NMS_MAX_COMP], n_comp, n_est = 0, est_list[NMS_MAX_COMP], n_noise_par, n_years;
    int method = opt != NULL ? opt->method : NMS_DEBIASED_WHITTLE;
    int want_ols = opt != NULL && opt->ols;
    double tol = opt != NULL && opt->gls_tol > 0.0 ? opt->gls_tol : NMS_GLS_TOL;
    int max_iter = opt != NULL && opt->gls_max_iter > 0 ? opt->gls_max_iter : NMS_GLS_MAX_ITER;
    double sigma[NMS_MAX_COMP], kappa[NMS_MAX_COMP], loglik, rss = 0.0;
    double lr[NMS_MAX_COMP], sd_var[NMS_MAX_COMP], sd_kappa[NMS_MAX_COMP];
    int* k = NULL;
    nms_layout lay, work;
    nms_fft* f_gls;
    int L_gls;
    nms_spectral sp;
    fit_arrays fa;
    nms_gls_arrays ga;
    nms_gls_info gi;
    nms_noise_cov cov;
    nms_misfit_input mi;
    nms_misfit misfit;
    int slope = slope_column(&dk);

    if (ws == NULL) return NMS_ERR_MEMORY;
    n_comp = order_records(nm, n_models, comp);
    if (n_comp == 0) return NMS_ERR_MODEL;
    for (c = 1; c < n_comp; c++) {
        const noise_model* r = &nm[comp[c]];
        int inside = r->pvec[0] >= NMS_KAPPA_LO && r->pvec[0] <= NMS_KAPPA_HI;
        if (r->pvec_flag[0] == NMS_PARAM_ESTIMATED)
            est_list[n_est++] = c;
        else if (!inside) /* a fixed index the search range does not hold */
            return NMS_ERR_MODEL;
    }
    n_noise_par = n_comp + n_est;
    if (p < 1 || n < p + n_noise_par + 2) return NMS_ERR_SHORT;

    /* The grid. */
    lay.n = 0;
    nms_layout_add(&lay, &k, (size_t)n, sizeof(int));
    if (nms_workspace_place(ws, NMS_STAGE_GRID, &lay) != NMS_OK) return NMS_ERR_MEMORY;
    N = nms_grid(t, n, dt, k);
    if (N < 0) return NMS_ERR_GRID;
    L = nms_fft_good_size(N);
    M = nms_fft_convolution_size(2 * N);
    jmax = (L - 1) / 2;
    n_years = nms_misfit_years(N, fs);

    /* The arrays of the whole fit, and the working arrays of the noise
     * search (the GLS solve takes their memory after it). */
    lay.n = 0;
    work.n = 0;
    nms_spectral_layout(&lay, &work, &sp, ws, n, p, N, L, M);
    fit_layout(&lay, &fa, n, p, jmax > 0 ? jmax : 1, n_comp, n_years);
    if (nms_workspace_place(ws, NMS_STAGE_FIT, &lay) != NMS_OK) return NMS_ERR_MEMORY;
    /* The GLS preconditioner is a circulant on a grid of at least N points
     * (its wrap-around costs iterations, not accuracy): a power of two,
     * whose transform is the cheaper one. */
    L_gls = nms_fft_convolution_size(N);
    lay.n = 0;
    nms_gls_layout(&lay, &ga, ws, n, p, N, L_gls, M, n_comp - 1);
    if (nms_workspace_reserve(ws, NMS_STAGE_WORK,
                              nms_layout_bytes(&lay) > nms_layout_bytes(&work)
                                  ? nms_layout_bytes(&lay)
                                  : nms_layout_bytes(&work)) != NMS_OK)
        return NMS_ERR_MEMORY;
    if (nms_workspace_place(ws, NMS_STAGE_WORK, &work) != NMS_OK) return NMS_ERR_MEMORY;
    sp.fL = nms_workspace_plan(ws, L);
    sp.fM = nms_workspace_plan(ws, M);
    f_gls = nms_workspace_plan(ws, L_gls);
    if (sp.fL == NULL || sp.fM == NULL || f_gls == NULL) return NMS_ERR_MEMORY;

    /* Ordinary least squares and everything that does not depend on the
     * noise parameters. */
    rc = nms_qr_design(&dk, fa.Q, fa.R, fa.tau, fa.qr_work);
    if (rc != NMS_OK) return rc;
    nms_invert_upper(fa.R, fa.Ri, p);
    nms_solve_ls(&dk, fa.Q, fa.Ri, fa.qd, fa.params_ols, fa.resid_ols);
    for (i = 0; i < n; i++) rss += fa.resid_ols[i] * fa.resid_ols[i];
    nms_spectral_setup(&sp, k, fa.Q, fa.resid_ols, fs, 0);

    /* The indices. An estimated index starts from its record's value when
     * that lies in the search range, else from flicker noise. */
    for (c = 0; c < n_comp; c++) {
        kappa[c] = c == 0 ? 0.0 : nm[comp[c]].pvec[0];
        if (c > 0 && !(kappa[c] >= NMS_KAPPA_LO && kappa[c] <= NMS_KAPPA_HI)) kappa[c] = -1.0;
    }
    memset(fa.Sc, 0, sizeof(double) * (size_t)n_comp * (size_t)p * (size_t)p);
    for (i = 0; i < p; i++) fa.Sc[i + (size_t)p * i] = 1.0; /* white: Q'Q = I */
    if (method == NMS_WHITTLE) {
        /* The library's own route: periodogram to psd_wrapper, which picks
         * the inner or the outer simplex search. */
        time_series ts;
        options op;
        memset(&ts, 0, sizeof ts);
        memset(&op, 0, sizeof op);
        for (i = 0; i < sp.nf; i++) fa.freq[i] = sp.jf[i] * fs / L;
        ts.n_data = n;
        ts.t = (double*)t;
        ts.fs = fs;
        ts.n_psd = sp.nf;
        ts.f = fa.freq;
        ts.P = sp.I;
        psd_wrapper(nm, n_models, ts, dk, op, sp.I, fa.freq, sp.nf);
        for (c = 1; c < n_comp; c++) kappa[c] = nm[comp[c]].pvec[0];
        /* Unit model spectra and the component covariances at the estimate. */
        for (i = 0; i < sp.nf; i++) fa.unit[i] = nms_unit_spectrum('W', 0.0, 0.0, fs);
        for (c = 1; c < n_comp; c++) {
            nms_power_law_expected(&sp, kappa[c], fa.model, fa.Sc + (size_t)c * p * p);
            nms_power_law_plain(&sp, kappa[c], fa.unit + (size_t)c * sp.nf);
        }
    } else {
        nms_index_search st;
        memset(&st, 0, sizeof st);
        st.sp = &sp;
        st.n_comp = n_comp;
        st.unit = fa.unit;
        memcpy(fa.unit, sp.Ew, sizeof(double) * (size_t)sp.nf);
        for (c = 1; c < n_comp; c++) {
            if (nm[comp[c]].pvec_flag[0] == NMS_PARAM_ESTIMATED)
                st.est[st.n_est++] = c;
            else
                nms_power_law_expected(&sp, kappa[c], fa.unit + (size_t)c * sp.nf,
                                       fa.Sc + (size_t)c * p * p);
        }
        st.trial_S = fa.trial_S;
        st.best_unit = fa.best_unit;
        st.best_S = fa.best_S;
        nms_search_indices(&st, kappa, fa.Sc);
    }

    /* Amplitudes. White noise alone: its maximum-likelihood sigma, the
     * residual RMS. Otherwise the Whittle amplitudes at the final indices
     * (the plain route has them from psd_wrapper). */
    if (n_comp == 1) {
        sigma[0] = sqrt(rss / n);
    } else if (method == NMS_WHITTLE) {
        for (c = 0; c < n_comp; c++) sigma[c] = nm[comp[c]].sigma[0];
    } else {
        nms_amplitude_ml(sp.I, fa.unit, sp.nf, n_comp, 0, sigma);
    }
    loglik = whittle_loglik(&sp, fa.unit, sigma, n_comp);

    /* The Fisher information of (sigma_c^2, kappa_e), scaled by n / L. In
     * the variances, so that an amplitude at zero keeps it regular. */
    {
        int m = n_comp + n_est, q, r;
        double scale = (double)n / L, g[2 * NMS_MAX_COMP];
        for (q = 0; q < n_est; q++) {
            double h = KAPPA_STEP, *up = fa.dE + (size_t)q * sp.nf;
            c = est_list[q];
            if (method == NMS_WHITTLE) { /* central difference of the model spectrum */
                nms_power_law_plain(&sp, kappa[c] + h, up);
                nms_power_law_plain(&sp, kappa[c] - h, fa.model);
                for (i = 0; i < sp.nf; i++) up[i] = (up[i] - fa.model[i]) / (2 * h);
            } else { /* one-sided: one more expected periodogram */
                h = kappa[c] + h <= NMS_KAPPA_HI ? h : -h;
                nms_power_law_expected(&sp, kappa[c] + h, up, NULL);
                for (i = 0; i < sp.nf; i++) up[i] = (up[i] - fa.unit[(size_t)c * sp.nf + i]) / h;
            }
        }
        memset(fa.F, 0, sizeof(double) * (size_t)m * (size_t)m);
        for (i = 0; i < sp.nf; i++) {
            double e = 0.0;
            for (c = 0; c < n_comp; c++) e += sigma[c] * sigma[c] * fa.unit[(size_t)c * sp.nf + i];
            if (!(e > NMS_TINY_POWER)) e = NMS_TINY_POWER;
            for (c = 0; c < n_comp; c++) g[c] = fa.unit[(size_t)c * sp.nf + i] / e;
            for (q = 0; q < n_est; q++)
                g[n_comp + q] =
                    sigma[est_list[q]] * sigma[est_list[q]] * fa.dE[(size_t)q * sp.nf + i] / e;
            for (q = 0; q < m; q++)
                for (r = 0; r < m; r++) fa.F[q + (size_t)m * r] += scale * g[q] * g[r];
        }
        if (!invert_small(fa.F, m, fa.F_work))
            for (q = 0; q < m * m; q++) fa.F[q] = NAN;
        for (c = 0; c < n_comp; c++) {
            double var = fa.F[c + (size_t)m * c];
            sd_var[c] = var >= 0.0 ? sqrt(var) : NAN;
        }
        for (q = 0; q < n_est; q++) {
            double var = fa.F[(n_comp + q) + (size_t)m * (n_comp + q)];
            sd_kappa[q] = var >= 0.0 ? sqrt(var) : NAN;
        }
        if (n_comp == 1)
            sd_var[0] = sigma[0] * sigma[0] * sqrt(2.0 / n); /* exact for the ML variance */
    }

    /* Resolution of the amplitudes: the likelihood without the component,
     * the others refitted on the same spectra. */
    for (c = 0; c < n_comp; c++) {
        double sig_less[NMS_MAX_COMP];
        int m = 0, q;
        if (n_comp == 1) {
            lr[c] = INFINITY; /* the white noise is all there is */
            continue;
        }
        for (q = 0; q < n_comp; q++)
            if (q != c) {
                memcpy(fa.unit_less + (size_t)m * sp.nf, fa.unit + (size_t)q * sp.nf,
                       sizeof(double) * (size_t)sp.nf);
                m++;
            }
        nms_amplitude_ml(sp.I, fa.unit_less, sp.nf, m, 0, sig_less);
        lr[c] = 2.0 * (loglik - whittle_loglik(&sp, fa.unit_less, sig_less, m));
        if (lr[c] < 0.0) lr[c] = 0.0; /* the search's tolerance */
    }

    /* The OLS covariance under the noise model: R^-1 Q' C Q R^-T. */
    memset(fa.Stot, 0, sizeof(double) * (size_t)p * (size_t)p);
    for (c = 0; c < n_comp; c++)
        for (i = 0; i < p * p; i++)
            fa.Stot[i] += sigma[c] * sigma[c] * fa.Sc[(size_t)c * p * p + i];
    nms_sandwich(fa.Ri, fa.Stot, p, fa.covar_ols);

    /* GLS at the estimated noise model. */
    cov.white_var = sigma[0] * sigma[0];
    cov.n_pl = n_comp - 1;
    for (c = 1; c < n_comp; c++) {
        cov.kappa[c - 1] = kappa[c];
        cov.pl_var[c - 1] = sigma[c] * sigma[c] * pow(fs, 0.5 * kappa[c]);
    }
    memset(&gi, 0, sizeof gi);
    gi.converged = 1;
    {
        int pl_active = 0;
        for (c = 0; c < cov.n_pl; c++) pl_active |= cov.pl_var[c] > 0.0;
        if (!pl_active || !with_gls) {
            /* White noise alone (or every power law at zero): GLS = OLS. */
            memcpy(fa.params_gls, fa.params_ols, sizeof(double) * (size_t)p);
            memcpy(fa.covar_gls, fa.covar_ols, sizeof(double) * (size_t)p * (size_t)p);
        } else {
            lay.n = 0;
            nms_gls_layout(&lay, &ga, ws, n, p, N, L_gls, M, n_comp - 1);
            if (nms_workspace_place(ws, NMS_STAGE_WORK, &lay) != NMS_OK) return NMS_ERR_MEMORY;
            ga.k = k;
            ga.fM = sp.fM;
            ga.fL = f_gls;
            rc = nms_gls_solve(&ga, &cov, fa.Q, fa.Ri, dk.d, tol, max_iter, fa.params_gls,
                               fa.covar_gls, &gi);
            if (rc != NMS_OK) return rc;
        }
    }
    nms_residuals(&dk, fa.params_gls, fa.resid_gls);

    /* Spectra at the used frequencies, and the misfit tests. */
    for (i = 0; i < sp.nf; i++) {
        fa.freq[i] = sp.jf[i] * fs / L;
        fa.spec_white[i] = sigma[0] * sigma[0] * fa.unit[i];
        fa.spec_coloured[i] = 0.0;
        for (c = 1; c < n_comp; c++)
            fa.spec_coloured[i] += sigma[c] * sigma[c] * fa.unit[(size_t)c * sp.nf + i];
        fa.spec_total[i] = fa.spec_white[i] + fa.spec_coloured[i];
    }
    memset(&mi, 0, sizeof mi);
    mi.n = n;
    mi.k = k;
    mi.t = t;
    mi.fs = fs;
    mi.resid = fa.resid_ols;
    mi.nf = sp.nf;
    mi.freq = fa.freq;
    mi.I = sp.I;
    mi.E = fa.spec_total;
    mi.has_slope = slope >= 0;
    if (slope >= 0) {
        mi.b_ols = fa.params_ols[slope];
        mi.var_ols = fa.covar_ols[slope + (size_t)p * slope];
        mi.b_gls = fa.params_gls[slope];
        mi.var_gls = fa.covar_gls[slope + (size_t)p * slope];
    }
    for (i = 0; i < n_est; i++) { /* the steepest estimated index */
        double kv = kappa[est_list[i]];
        if (!mi.has_index || kv < mi.kappa) {
            mi.has_index = 1;
            mi.kappa = kv;
            mi.kappa_sd = sd_kappa[i];
        }
    }
    mi.n_years = n_years;
    mi.pair_d = fa.pair_d;
    mi.pair_dev = fa.pair_dev;
    mi.sorted = fa.sorted;
    mi.pair_first = fa.pair_first;
    mi.seg_begin = fa.seg_begin;
    mi.seg_count = fa.seg_count;
    mi.seg_dev = fa.seg_dev;
    nms_misfit_tests(&mi, &misfit);

    /* Results. */
    memcpy(dk.params, want_ols ? fa.params_ols : fa.params_gls, sizeof(double) * (size_t)p);
    memcpy(dk.covar, want_ols ? fa.covar_ols : fa.covar_gls,
           sizeof(double) * (size_t)p * (size_t)p);
    dk.MLE[0] = loglik;
    for (c = 0; c < n_comp; c++) {
        /* sd(sigma) = sd(sigma^2) / (2 sigma); at sigma = 0 the square root
         * of sd(sigma^2), the amplitude that one sd allows. */
        double sd2 = sd_var[c];
        nm[comp[c]].sigma[0] = sigma[c];
        nm[comp[c]].dsigma[0] = sigma[c] > 0.0 && sd2 / (2.0 * sigma[c]) < sqrt(sd2)
                                    ? sd2 / (2.0 * sigma[c])
                                    : sqrt(sd2);
        if (c > 0) {
            nm[comp[c]].pvec[0] = kappa[c];
            nm[comp[c]].pvec_sigma[0] = 0.0;
        }
    }
    for (i = 0; i < n_est; i++) {
        /* A standard deviation wider than the whole search range means the
         * index is not resolved: NaN rather than a number. */
        double sd = sd_kappa[i];
        nm[comp[est_list[i]]].pvec_sigma[0] = sd <= NMS_KAPPA_HI - NMS_KAPPA_LO ? sd : NAN;
    }
    if (res != NULL) {
        memset(res, 0, sizeof *res);
        res->loglik = loglik;
        res->n_noise_par = n_noise_par;
        res->aic = 2.0 * (p + n_noise_par) - 2.0 * loglik;
        res->bic = (p + n_noise_par) * log((double)n) - 2.0 * loglik;
        res->n_grid = N;
        res->n_fft = L;
        res->n_freq = sp.nf;
        res->n_eval = sp.n_eval;
        for (c = 0; c < NMS_MAX_NOISE_RECORDS; c++) res->index_resolved[c] = -1;
        for (c = 0; c < n_comp; c++) {
            res->amplitude_lr[comp[c]] = lr[c];
            res->amplitude_resolved[comp[c]] = lr[c] > LR_BOUNDARY_5PC;
        }
        for (i = 0; i < n_est; i++) {
            double sd = sd_kappa[i], kv = kappa[est_list[i]];
            res->index_resolved[comp[est_list[i]]] = res->amplitude_resolved[comp[est_list[i]]] &&
                                                     sd == sd && kv - Z_95 * sd >= NMS_KAPPA_LO &&
                                                     kv + Z_95 * sd <= NMS_KAPPA_HI;
        }
        res->params_gls = fa.params_gls;
        res->covar_gls = fa.covar_gls;
        res->params_ols = fa.params_ols;
        res->covar_ols = fa.covar_ols;
        res->resid_gls = fa.resid_gls;
        res->resid_ols = fa.resid_ols;
        res->gls_iterations = gi.iterations;
        res->gls_residual = gi.residual;
        res->gls_converged = gi.converged;
        res->freq = fa.freq;
        res->periodogram = sp.I;
        res->spectrum_white = fa.spec_white;
        res->spectrum_coloured = fa.spec_coloured;
        res->misfit = misfit;
    }
    return NMS_OK;
}

int nms_fit(nms_workspace* ws, const double* t, double dt, double fs, data_kernel dk,
            noise_model* nm, int n_models, const nms_fit_options* opt, nms_fit_result* res) {
    return fit_series(ws, t, dt, fs, dk, nm, n_models, opt, 1, res);
}

int nms_gls(nms_workspace* ws, const double* t, double dt, double fs, data_kernel dk,
            const noise_model* nm, int n_models, double tol, int max_iter, nms_gls_info* info) {
    int n = dk.n_data, p = dk.n_par, N, L, M, c, rc, n_comp, comp[NMS_MAX_COMP];
    int* k = NULL;
    double *Q, *R, *Ri, *tau, *work, *qd, *resid, *S;
    nms_layout lay;
    nms_gls_arrays ga;
    nms_noise_cov cov;
    nms_gls_info gi;

    if (ws == NULL) return NMS_ERR_MEMORY;
    n_comp = order_records(nm, n_models, comp);
    if (n_comp == 0) return NMS_ERR_MODEL;
    if (p < 1 || n <= p) return NMS_ERR_SHORT;
    if (tol <= 0.0) tol = NMS_GLS_TOL;
    if (max_iter <= 0) max_iter = NMS_GLS_MAX_ITER;
    lay.n = 0;
    nms_layout_add(&lay, &k, (size_t)n, sizeof(int));
    if (nms_workspace_place(ws, NMS_STAGE_GRID, &lay) != NMS_OK) return NMS_ERR_MEMORY;
    N = nms_grid(t, n, dt, k);
    if (N < 0) return NMS_ERR_GRID;
    L = nms_fft_convolution_size(N); /* the preconditioner's grid, as in a fit */
    M = nms_fft_convolution_size(2 * N);
    lay.n = 0;
    nms_layout_add(&lay, &Q, (size_t)n * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &R, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &Ri, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &tau, (size_t)p, sizeof(double));
    nms_layout_add(&lay, &work, (size_t)NMS_QR_WORK_PER_COLUMN * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &qd, (size_t)p, sizeof(double));
    nms_layout_add(&lay, &resid, (size_t)n, sizeof(double));
    nms_layout_add(&lay, &S, (size_t)p * (size_t)p, sizeof(double));
    if (nms_workspace_place(ws, NMS_STAGE_FIT, &lay) != NMS_OK) return NMS_ERR_MEMORY;
    lay.n = 0;
    nms_gls_layout(&lay, &ga, ws, n, p, N, L, M, n_comp - 1);
    if (nms_workspace_place(ws, NMS_STAGE_WORK, &lay) != NMS_OK) return NMS_ERR_MEMORY;
    ga.k = k;
    ga.fL = nms_workspace_plan(ws, ga.L);
    ga.fM = nms_workspace_plan(ws, M);
    if (ga.fL == NULL || ga.fM == NULL) return NMS_ERR_MEMORY;
    rc = nms_qr_design(&dk, Q, R, tau, work);
    if (rc != NMS_OK) return rc;
    nms_invert_upper(R, Ri, p);
    cov.white_var = nm[comp[0]].sigma[0] * nm[comp[0]].sigma[0];
    cov.n_pl = n_comp - 1;
    for (c = 1; c < n_comp; c++) {
        double kap = nm[comp[c]].pvec[0];
        cov.kappa[c - 1] = kap;
        cov.pl_var[c - 1] = nm[comp[c]].sigma[0] * nm[comp[c]].sigma[0] * pow(fs, 0.5 * kap);
    }
    memset(&gi, 0, sizeof gi);
    gi.converged = 1;
    if (cov.n_pl == 0) { /* white noise: OLS with sigma_w^2 (A'A)^-1 */
        nms_solve_ls(&dk, Q, Ri, qd, dk.params, resid);
        memset(S, 0, sizeof(double) * (size_t)p * (size_t)p);
        for (c = 0; c < p; c++) S[c + (size_t)p * c] = cov.white_var;
        nms_sandwich(Ri, S, p, dk.covar);
    } else {
        rc = nms_gls_solve(&ga, &cov, Q, Ri, dk.d, tol, max_iter, dk.params, dk.covar, &gi);
        if (rc != NMS_OK) return rc;
    }
    if (info != NULL) *info = gi;
    return NMS_OK;
}

int nms_noise_fit(const double* t, double dt, double fs, data_kernel dk, noise_model* nm,
                  int n_models, int method, nms_fit_info* info) {
    nms_workspace* ws = nms_workspace_new();
    nms_fit_options opt;
    nms_fit_result res;
    int rc;
    if (ws == NULL) return NMS_ERR_MEMORY;
    memset(&opt, 0, sizeof opt);
    opt.method = method;
    opt.ols = 1;
    rc = fit_series(ws, t, dt, fs, dk, nm, n_models, &opt, 0, &res);
    if (rc == NMS_OK && info != NULL) {
        info->loglik = res.loglik;
        info->n_grid = res.n_grid;
        info->n_fft = res.n_fft;
        info->n_freq = res.n_freq;
        info->n_eval = res.n_eval;
    }
    nms_workspace_free(ws);
    return rc;
}

int nms_expected_periodogram(const double* t, double dt, double fs, data_kernel dk,
                             const noise_model* nm, int n_models, double** f, double** E) {
    int n = dk.n_data, p = dk.n_par, N, L, M, m, i, rc = NMS_OK;
    int* k = NULL;
    double *Q, *R, *Ri, *tau, *work, *qd, *params, *resid, *tmp;
    nms_layout lay, eval;
    nms_spectral sp;
    nms_workspace* ws;

    *f = NULL;
    *E = NULL;
    memset(&sp, 0, sizeof sp);
    if (p < 1 || n <= p) return -NMS_ERR_SHORT;
    for (m = 0; m < n_models; m++)
        if (!(nm[m].model == 'W' || (nm[m].model == 'P' && nm[m].n_pvec >= 1)))
            return -NMS_ERR_MODEL;
    ws = nms_workspace_new();
    if (ws == NULL) return -NMS_ERR_MEMORY;
    lay.n = 0;
    nms_layout_add(&lay, &k, (size_t)n, sizeof(int));
    if (nms_workspace_place(ws, NMS_STAGE_GRID, &lay) != NMS_OK) {
        rc = NMS_ERR_MEMORY;
        goto done;
    }
    N = nms_grid(t, n, dt, k);
    if (N < 0) {
        rc = NMS_ERR_GRID;
        goto done;
    }
    L = nms_fft_good_size(N);
    M = nms_fft_convolution_size(2 * N);
    lay.n = 0;
    eval.n = 0;
    nms_spectral_layout(&lay, &eval, &sp, ws, n, p, N, L, M);
    if (nms_workspace_place(ws, NMS_STAGE_WORK, &eval) != NMS_OK) {
        rc = NMS_ERR_MEMORY;
        goto done;
    }
    nms_layout_add(&lay, &Q, (size_t)n * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &R, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &Ri, (size_t)p * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &tau, (size_t)p, sizeof(double));
    nms_layout_add(&lay, &work, (size_t)NMS_QR_WORK_PER_COLUMN * (size_t)p, sizeof(double));
    nms_layout_add(&lay, &qd, (size_t)p, sizeof(double));
    nms_layout_add(&lay, &params, (size_t)p, sizeof(double));
    nms_layout_add(&lay, &resid, (size_t)n, sizeof(double));
    nms_layout_add(&lay, &tmp, (size_t)(L > 2 ? (L - 1) / 2 : 1), sizeof(double));
    if (nms_workspace_place(ws, NMS_STAGE_FIT, &lay) != NMS_OK) {
        rc = NMS_ERR_MEMORY;
        goto done;
    }
    sp.fL = nms_workspace_plan(ws, L);
    sp.fM = nms_workspace_plan(ws, M);
    if (sp.fL == NULL || sp.fM == NULL) {
        rc = NMS_ERR_MEMORY;
        goto done;
    }
    rc = nms_qr_design(&dk, Q, R, tau, work);
    if (rc != NMS_OK) goto done;
    nms_invert_upper(R, Ri, p);
    /* The residuals of the fit of dk.d are computed and not used: the
     * expectation depends on the design and the epochs only. */
    nms_solve_ls(&dk, Q, Ri, qd, params, resid);
    nms_spectral_setup(&sp, k, Q, resid, fs, 1);
    *f = (double*)nms_alloc((size_t)sp.nf, sizeof(double));
    *E = (double*)nms_alloc((size_t)sp.nf, sizeof(double));
    if (*f == NULL || *E == NULL) {
        free(*f);
        free(*E);
        *f = NULL;
        *E = NULL;
        rc = NMS_ERR_MEMORY;
        goto done;
    }
    for (i = 0; i < sp.nf; i++) (*f)[i] = sp.jf[i] * fs / L;
    for (m = 0; m < n_models; m++) {
        double s2 = nm[m].sigma[0] * nm[m].sigma[0];
        if (nm[m].model == 'W')
            memcpy(tmp, sp.Ew, sizeof(double) * (size_t)sp.nf);
        else
            nms_power_law_expected(&sp, nm[m].pvec[0], tmp, NULL);
        for (i = 0; i < sp.nf; i++) (*E)[i] += s2 * tmp[i];
    }
    rc = NMS_OK;
done:
    nms_workspace_free(ws);
    return rc == NMS_OK ? sp.nf : -rc;
}
