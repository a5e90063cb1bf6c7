/*
 * timeseries.h: common header of the noisemod library, building blocks for
 * the noise analysis of geodetic time series.
 *
 * It declares
 *   - the records time_series, data_kernel, noise_model and options;
 *   - the constant tables par_names, comp_names, version and sec_per_year,
 *     and the column codes NOISEMOD_INTERCEPT to NOISEMOD_OFFSET;
 *   - the library's functions: create_A_and_d (design matrix),
 *     power_law_tv and fractional_diff (power-law noise filters),
 *     whittle_MLE and psd_wrapper (spectral likelihood and the entry of the
 *     noise-parameter search), avevar, cov_scale and comp_double_asc
 *     (statistics helpers);
 *   - the three routines that a program linking the library supplies:
 *     sort_offsets, whittle_inner_simplex and whittle_outer_simplex;
 *   - CLAPACK-style type names and a few BLAS entry points, for programs
 *     that combine the library with BLAS (see the end of this header).
 *
 * Conventions for the whole library:
 *   1) Matrices are stored column by column (column-major, counting from
 *      0): element (row r, column c) of a matrix with R rows lies at
 *      position r + R*c; the leading dimension is the number of rows.
 *   2) Epochs and periods are in one time unit of the caller's choice; the
 *      library converts none of them.
 *   3) The caller owns every array that a function returns and releases
 *      each with free(); the library has no release function and frees its
 *      own work arrays before returning.
 *   4) A failed allocation inside the library prints one line
 *      "noisemod: <function>: ..." on standard error and ends the program
 *      with abort(): the functions have no error result, and continuing
 *      would write through a null pointer.
 *   5) Written in C99; a C program links the library with -lm alone:
 *        cc prog.c -I<prefix>/include -L<prefix>/lib -lnoisemod -lm
 *      or with pkg-config: cc prog.c $(pkg-config --cflags --libs noisemod)
 */
#ifndef NOISEMOD_TIMESERIES_H
#define NOISEMOD_TIMESERIES_H

/*
 * NOISEMOD_TOOLBOX_VERSION: the version of the geodesy toolbox release this
 * header belongs to (the same for every program and library of the
 * toolbox). The table `version` below keeps the library's own interface
 * value.
 */
#define NOISEMOD_TOOLBOX_VERSION "1.0.0"

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ records */

/*
 * time_series: one or more series sampled at common epochs, with their
 * formal errors, an offset list and a power spectrum. Built and released
 * wholly by the caller; no library function allocates, changes or frees
 * any of its arrays. Fields marked "carried" are read by no library
 * function; they serve the driving program, sort_offsets and the searches.
 */
typedef struct {
    int n_data;           /* number of epochs: the length of t */
    int n_full;           /* carried */
    int n_series;         /* series stored per epoch: the stride of data */
    int n_offsets;        /* number of offsets listed for the record */
    int n_psd;            /* number of spectrum points in f and P */
    int got_errors;       /* carried */
    int current_series;   /* carried */
    int count;            /* carried */
    int* index;           /* carried */
    int* off_code;        /* carried */
    int* c_id;            /* carried */
    double fs;            /* handed to the inner noise search with the spectrum */
    double time_span;     /* carried */
    double* f;            /* frequencies of the spectrum (n_psd) */
    double* P;            /* powers of the spectrum (n_psd) */
    double* t;            /* epoch of each row, in time order (n_data) */
    double* data;         /* values, epoch by epoch: series c at epoch i lies
                             at i*n_series + c (n_data*n_series) */
    double* formal_error; /* formal errors, same layout as data */
    double* offsets;      /* carried: the offset list that n_offsets counts */
} time_series;

/*
 * Column kinds of the design matrix: the codes that create_A_and_d stores
 * in data_kernel.name_id, each also the index of its label in par_names.
 */
enum {
    NOISEMOD_INTERCEPT = 0, /* constant term */
    NOISEMOD_SLOPE = 1,     /* rate per time unit of t */
    NOISEMOD_SINE = 2,      /* sine of one period */
    NOISEMOD_COSINE = 3,    /* cosine of one period */
    NOISEMOD_OFFSET = 4     /* unit step from one epoch on */
};

/*
 * data_kernel: the linear model of one series. create_A_and_d allocates
 * every array zero-filled with calloc; the caller frees each exactly once
 * with free(). Copies of the record share the arrays of their source.
 */
typedef struct {
    int n_par;      /* number of parameters: the columns of A */
    int n_data;     /* number of rows of A: the length of d and dd */
    int* name_id;   /* per column, its par_names code: 0 intercept,
                       1 slope, 2 sine, 3 cosine, 4 offset, named
                       NOISEMOD_INTERCEPT to NOISEMOD_OFFSET (n_par) */
    int* alt_id;    /* per column: -1 intercept and slope; the period's
                       index for sine and cosine; for an offset the
                       first row at which its step is 1 (n_par) */
    double* MLE;    /* one value, 0 when built */
    double* A;      /* design matrix, column-major, leading dimension
                       n_data (n_data*n_par) */
    double* d;      /* observations of the chosen series (n_data) */
    double* dd;     /* their formal errors (n_data) */
    double* params; /* one estimate per column, 0 when built (n_par) */
    double* covar;  /* covariance of the estimates, 0 when built
                       (n_par*n_par) */
} data_kernel;

/*
 * noise_model: one noise model with its spectral parameters. An analysis
 * uses an array of them with their count.
 */
typedef struct {
    char model;         /* one-character code of the model; carried */
    int c_id;           /* carried */
    int sigma_id;       /* carried */
    int* sigma_flag;    /* carried */
    double* sigma;      /* carried */
    double* dsigma;     /* carried */
    int n_pvec;         /* number of spectral parameters */
    int* names;         /* carried (n_pvec) */
    int* pvec_flag;     /* per spectral parameter: 0 calls for the outer
                           search (n_pvec) */
    double* pvec;       /* spectral parameter values; carried (n_pvec) */
    double* pvec_sigma; /* carried (n_pvec) */
} noise_model;

/*
 * options: run options and output streams, all carried and handed whole to
 * the noise-parameter searches.
 */
typedef struct {
    int est_method;
    int cov_method;
    int verbose;
    int speed;
    int input_method;
    double* tol;
    double delta;
    FILE* fpout;
    FILE* fpsd;
    FILE* fpkernel;
} options;

/* ----------------------------------------------------- constant tables */

/*
 * par_names: labels of the parameter codes stored in data_kernel.name_id.
 * Entries 0 to 16 are 9-character print labels (word left-aligned in 7
 * columns, then ": "), entries 17 to 23 unpadded parameter names, entry 24
 * "NULL". Codes 0 to 4 are the design-matrix column kinds.
 * Ownership: belongs to the library; do not change or free it.
 */
extern const char* const par_names[25];

/*
 * comp_names: kinds of component a series can hold: "NORT", "EAST",
 * "VERT", "RLR " (with its trailing blank), "PSMSL".
 * Ownership: belongs to the library; do not change or free it.
 */
extern const char* const comp_names[5];

/* version: the library's version text, "3.1.1". */
extern const char version[];

/*
 * sec_per_year: length of a year (s): 31556925.216, that is 365.24219 days
 * of 86400 s, not the 365.25 days of a Julian year. For callers; no
 * library function uses it.
 */
extern const double sec_per_year;

/* ---------------------------------------------------------- functions */

/*
 * create_A_and_d: design matrix and data vector of one series.
 * Given:
 *   ts          time_series  the series record (by value): n_data epochs t
 *                            in time order, n_series values per epoch in
 *                            data and formal_error, n_offsets listed offsets
 *   periods     double*      periods of the sine and cosine terms (time
 *                            unit of ts.t), n_periods entries
 *   n_periods   int          number of periods, 0 or more
 *   component   int          series to model, 0 to ts.n_series-1
 *   trend       int          1 adds a slope column; any other value does not
 * Returned:
 *   (value)     data_kernel  the model: columns intercept, slope (if any),
 *                            sine then cosine for each period in the given
 *                            order, then one unit step per offset column in
 *                            the order sort_offsets lists them
 * Ownership: every array of the returned record (name_id, alt_id, MLE, A,
 *   d, dd, params, covar) is allocated zero-filled with calloc; the caller
 *   releases each exactly once with free(). Nothing of ts is changed.
 * Notes:
 *   1) Time origin t0 = floor(ts.t[0]). Slope column: t[i]-t0; periodic
 *      columns: sin and cos of (2*pi*(t[i]-t0))/periods[k], without any
 *      unit conversion. Offset column k: 0 for rows before timeIndex[k],
 *      1 from that row on; name_id 4, alt_id timeIndex[k].
 *   2) Calls sort_offsets(ts, component, timeIndex) with a zero-filled int
 *      array of ts.n_offsets entries; its result is the number of offset
 *      columns. params, covar and MLE are returned zero.
 *   3) A record with n_data of 0 (or less) gives a kernel of 0 rows and
 *      t0 = 0; t is then not read. Negative n_periods or n_offsets count
 *      as 0. Every array has at least one element, so each pointer can be
 *      passed to free().
 *   4) Faults that end the program with a message on stderr and abort():
 *      component outside 0 to ts.n_series-1, a result of sort_offsets
 *      outside 0 to ts.n_offsets, or a failed allocation.
 *   5) No check for a singular matrix: an offset starting at row 0
 *      duplicates the intercept, one starting at n_data or later is zero.
 */
data_kernel create_A_and_d(time_series ts, const double* periods, int n_periods, int component,
                           int trend);

/*
 * power_law_tv: first n coefficients of the binomial series of
 * (1 - z)^degree, z the delay of one sample.
 * Given:
 *   n           int          number of coefficients, 1 or more
 *   degree      double       the exponent (dimensionless): negative for a
 *                            fractional summation (power-law noise from
 *                            white noise), positive for a difference
 * Returned:
 *   tv          double*      n coefficients h_0 .. h_{n-1}, h_0 = 1 and
 *                            h_k = h_{k-1} * ((k-1) - degree) / k
 * Ownership: allocates nothing.
 * Notes:
 *   1) h_k = (-1)^k times the binomial coefficient of degree over k.
 *      degree = 0 gives 1, 0, 0, ...; 1 gives 1, -1, 0, ...; -1 gives all
 *      ones; -0.5 gives 1, 0.5, 0.375, 0.3125, ...
 *   2) n of 0 or less: nothing is written.
 */
void power_law_tv(double* tv, int n, double degree);

/*
 * fractional_diff: n x n lower-triangular Toeplitz matrix of the causal
 * filter with the coefficients of power_law_tv.
 * Given:
 *   n           int          order of the matrix, 1 or more
 *   degree      double       the exponent, as for power_law_tv
 * Returned:
 *   a           double*      n*n doubles, column-major, leading dimension
 *                            n: entry (row j, column i) = h_{j-i} for
 *                            j >= i; unit diagonal. Applied to x it gives
 *                            y_j = sum over i <= j of h_{j-i} x_i
 * Ownership: the caller owns a; a work array of n doubles is allocated and
 *   freed inside.
 * Notes:
 *   1) Entries above the diagonal are not written: pass a matrix whose
 *      upper part is already zero.
 *   2) n of 0 or less: nothing is written and nothing allocated.
 *   3) A failed allocation of the work array ends the program with a
 *      message on stderr and abort().
 */
void fractional_diff(double* a, int n, double degree);

/*
 * whittle_MLE: Whittle log-likelihood of observed powers against a model
 * spectrum of unit scale, with the scale estimated in closed form.
 * Given:
 *   P           double*      observed powers, n_psd entries
 *   Pfull       double*      model powers for unit scale, all > 0
 *   n_psd       int          number of spectrum points; every one takes
 *                            part (leaving out frequency 0 is the caller's
 *                            choice)
 *   end_flag    int          accepted and not read
 * Returned:
 *   r           double*      the scale sigma = sqrt(c2/N) (not sigma^2)
 *   (value)     double       -(N ln(c2/N) + c1 + N), with
 *                            c1 = sum ln Pfull[j], c2 = sum P[j]/Pfull[j],
 *                            N = n_psd
 * Ownership: allocates nothing.
 * Notes:
 *   1) This is -sum [ln(s2 Pfull[j]) + P[j]/(s2 Pfull[j])] at the
 *      maximum-likelihood s2 = c2/N, without constant term (no 2 pi, no
 *      factor one half).
 *   2) n_psd of 0 (or less): c2/N is 0/0; scale and result are NaN.
 */
double whittle_MLE(const double* P, const double* Pfull, int n_psd, double* r, int end_flag);

/*
 * psd_wrapper: entry of the noise-parameter search in the frequency
 * domain: picks one of the two searches and hands it the whole problem.
 * Given:
 *   nm          noise_model* the models to fit, n_models entries
 *   n_models    int          their number
 *   ts          time_series  the series record (by value)
 *   dk          data_kernel  the linear model of the series (by value)
 *   op          options      run options and output streams (by value)
 *   P           double*      spectrum powers, n_psd entries
 *   f           double*      spectrum frequencies, n_psd entries
 *   n_psd       int          number of spectrum points
 * Returned: nothing; what the search finds reaches the caller only through
 *   the arrays that nm, dk and op refer to and the streams of op.
 * Ownership: allocates nothing.
 * Notes:
 *   1) Counts the entries equal to 0 in nm[m].pvec_flag[0..n_pvec-1] over
 *      all models. None: calls whittle_inner_simplex(P, f, n_psd, ts.fs,
 *      dk, nm, n_models, op, 1). Some: calls whittle_outer_simplex(P, f,
 *      n_psd, ts, dk, nm, n_models, op). The search's result is discarded.
 *   2) n_models of 0 or less counts no zero: the inner search is called.
 */
void psd_wrapper(noise_model* nm, int n_models, time_series ts, data_kernel dk, options op,
                 double* P, double* f, int n_psd);

/*
 * avevar: mean and sample variance of a vector (corrected two-pass).
 * Given:
 *   data        double*      n values
 *   n           int          number of values, 2 or more for a variance
 * Returned:
 *   ave         double*      the mean (unit of data)
 *   var         double*      (sum s_j^2 - (sum s_j)^2/n) / (n-1), with
 *                            s_j = data[j] - mean (unit of data squared)
 * Ownership: allocates nothing.
 * Notes:
 *   1) The divisor is n-1. The term (sum s_j)^2/n removes the rounding
 *      error of the mean.
 *   2) n = 1: var is NaN (0/0). n of 0 or less: ave and var are NaN.
 */
void avevar(const double* data, int n, double* ave, double* var);

/*
 * cov_scale: covariance of white noise plus power-law noise,
 * C = params[1]^2 * C_unit + params[0]^2 * I.
 * Given:
 *   C_unit      double*      unit power-law covariance, nrow x nrow,
 *                            column-major
 *   nrow        int          order of the matrices
 *   params      double*      params[0] white-noise amplitude, params[1]
 *                            power-law amplitude (unit of the series)
 * Returned:
 *   C           double*      nrow x nrow, column-major; may be the same
 *                            array as C_unit (each entry is read before it
 *                            is written)
 * Ownership: allocates nothing.
 * Notes:
 *   1) nrow of 0 or less: nothing is written.
 */
void cov_scale(const double* C_unit, int nrow, const double* params, double* C);

/*
 * comp_double_asc: comparison of two doubles for an ascending qsort.
 * Given:
 *   p_1, p_2    const void*  each points to one double
 * Returned:
 *   (value)     int          -1 when *p_1 < *p_2, 1 when *p_1 > *p_2,
 *                            0 otherwise
 * Ownership: allocates nothing.
 * Notes:
 *   1) "Otherwise" covers equal values (0.0 and -0.0 are equal) and any
 *      NaN: a NaN compares equal to everything, so an array holding NaNs
 *      has no defined sorted order; qsort still returns a permutation of
 *      it. Remove NaNs first for a sorted result.
 */
int comp_double_asc(const void* p_1, const void* p_2);

/* ---------------------------------------------- supplied by the caller */

/*
 * sort_offsets: chooses the offsets that get a column in create_A_and_d.
 * Supplied by the caller: a program linking the library defines it.
 * Given:
 *   ts          time_series  the series record (by value); every field
 *                            and array it points to may be read
 *   component   int          the series being modelled
 *   timeIndex   int*         ts.n_offsets ints, zero-filled
 * Returned:
 *   timeIndex   int*         entries 0 .. used_off-1: for each offset
 *                            column in order, the first row (0 to
 *                            ts.n_data) at which its step is 1
 *   (value)     int          used_off, the number of offset columns, 0 to
 *                            ts.n_offsets
 * Ownership: timeIndex belongs to create_A_and_d, which frees it.
 * Notes:
 *   1) Which offsets get a column, and their order, are the caller's
 *      choice; the name says they come out sorted.
 */
int sort_offsets(time_series ts, int component, int* timeIndex);

/*
 * whittle_inner_simplex: the noise-parameter search used when no spectral
 * parameter carries a 0 flag.
 * Supplied by the caller: a program linking the library defines it.
 * Given:
 *   P, f        double*      spectrum powers and frequencies, n_psd each
 *   n_psd       int          number of spectrum points
 *   fs          double       ts.fs of the series record
 *   dk          data_kernel  the linear model (by value)
 *   nm          noise_model* the models, n_models entries
 *   n_models    int          their number
 *   op          options      run options and streams (by value)
 *   flag        int          psd_wrapper passes 1; its meaning is the
 *                            search's own
 * Returned:
 *   (value)     double       ignored by psd_wrapper
 * Ownership: results reach the caller only through the arrays that nm, dk
 *   and op refer to and the streams of op.
 */
double whittle_inner_simplex(double* P, double* f, int n_psd, double fs, data_kernel dk,
                             noise_model* nm, int n_models, options op, int flag);

/*
 * whittle_outer_simplex: the noise-parameter search used when some
 * spectral parameter carries a 0 flag.
 * Supplied by the caller: a program linking the library defines it.
 * Given:
 *   P, f        double*      spectrum powers and frequencies, n_psd each
 *   n_psd       int          number of spectrum points
 *   ts          time_series  the series record (by value)
 *   dk          data_kernel  the linear model (by value)
 *   nm          noise_model* the models, n_models entries
 *   n_models    int          their number
 *   op          options      run options and streams (by value)
 * Returned:
 *   (value)     double       ignored by psd_wrapper
 * Ownership: as for whittle_inner_simplex.
 */
double whittle_outer_simplex(double* P, double* f, int n_psd, time_series ts, data_kernel dk,
                             noise_model* nm, int n_models, options op);

/* ------------------------------------- CLAPACK type names, BLAS entries */

/*
 * For members and users that call BLAS next to the library. The library
 * itself calls none of these, so linking it needs no BLAS; a program that
 * calls them links BLAS itself (-lblas).
 *
 * The prototypes follow the Fortran interface of Debian's reference BLAS
 * exactly as its own cblas_f77.h declares it (void subroutines, const int
 * pointers, character lengths passed as trailing size_t values), so a
 * program may include <cblas.h>, <cblas_f77.h> or <lapack.h> as well, in
 * either order. integer is the 32-bit Fortran INTEGER of that build.
 *
 * A program with type names or BLAS prototypes of its own (f2c.h,
 * clapack.h, an ILP64 BLAS) defines NOISEMOD_NO_CLAPACK before including
 * this header to leave this section out. The names complex and
 * doublecomplex are left out where <complex.h> has made complex a macro.
 */
#ifndef NOISEMOD_NO_CLAPACK

typedef int integer;
typedef unsigned int uinteger;
typedef int logical;
typedef float real;
typedef double doublereal;
typedef size_t ftnlen; /* hidden length of a character argument */
#ifndef complex
typedef struct {
    real r, i;
} complex;
typedef struct {
    doublereal r, i;
} doublecomplex;
#endif

/* y = x */
void dcopy_(const integer* n, const doublereal* x, const integer* incx, doublereal* y,
            const integer* incy);
/* x = alpha x */
void dscal_(const integer* n, const doublereal* alpha, doublereal* x, const integer* incx);
/* y = alpha x + y */
void daxpy_(const integer* n, const doublereal* alpha, const doublereal* x, const integer* incx,
            doublereal* y, const integer* incy);
/* x . y */
doublereal ddot_(const integer* n, const doublereal* x, const integer* incx, const doublereal* y,
                 const integer* incy);
/* Euclidean norm of x */
doublereal dnrm2_(const integer* n, const doublereal* x, const integer* incx);
/* y = alpha op(A) x + beta y; trans "N" or "T", trans_len 1 */
void dgemv_(char* trans, const integer* m, const integer* n, const doublereal* alpha,
            const doublereal* a, const integer* lda, const doublereal* x, const integer* incx,
            const doublereal* beta, doublereal* y, const integer* incy, ftnlen trans_len);
/* C = alpha op(A) op(B) + beta C; transa, transb "N" or "T", lengths 1 */
void dgemm_(char* transa, char* transb, const integer* m, const integer* n, const integer* k,
            const doublereal* alpha, const doublereal* a, const integer* lda, const doublereal* b,
            const integer* ldb, const doublereal* beta, doublereal* c, const integer* ldc,
            ftnlen transa_len, ftnlen transb_len);

#endif /* NOISEMOD_NO_CLAPACK */

#ifdef __cplusplus
}
#endif

#endif /* NOISEMOD_TIMESERIES_H */
