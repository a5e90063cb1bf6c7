/*
 * support.h: the routines a program linking noisemod supplies, made for the
 * tests: sort_offsets with a plain rule (or a scripted answer), and
 * whittle_inner_simplex / whittle_outer_simplex that record their calls.
 */
#ifndef NOISEMOD_TEST_SUPPORT_H
#define NOISEMOD_TEST_SUPPORT_H

#include "timeseries.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What sort_offsets received on its last call. */
typedef struct {
    int calls;
    time_series ts;
    int component;
    int* timeIndex;    /* the builder's array, as passed */
    int zero_on_entry; /* 1 when all ts.n_offsets entries were 0 */
} sort_offsets_call;

/* What a search received on its last call. */
typedef struct {
    int calls;
    double* P;
    double* f;
    int n_psd;
    double fs;      /* inner search only */
    time_series ts; /* outer search only */
    data_kernel dk;
    noise_model* nm;
    int n_models;
    options op;
    int flag; /* inner search only */
} search_call;

extern sort_offsets_call support_sort_offsets;
extern search_call support_inner;
extern search_call support_outer;

/* Forgets all recorded calls and any scripted answer. */
void support_reset(void);

/*
 * Makes sort_offsets answer with used_off and write rows[0 .. n_rows-1]
 * into timeIndex (at most ts.n_offsets of them), instead of its rule.
 */
void support_script_offsets(const int* rows, int n_rows, int used_off);

#ifdef __cplusplus
}
#endif

#endif
