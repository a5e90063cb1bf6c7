/*
 * index_search.h: the debiased Whittle search of the spectral indices;
 * not installed.
 */
#ifndef NMS_INDEX_SEARCH_H
#define NMS_INDEX_SEARCH_H

#include "expected_periodogram.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NMS_MAX_COMP NMS_MAX_NOISE_RECORDS /* white first, then power laws */

typedef struct {
    nms_spectral* sp;
    int n_comp;            /* components, the white one first */
    double* unit;          /* unit expected periodograms (n_comp x nf) */
    int est[NMS_MAX_COMP]; /* components whose index is searched */
    int n_est;
    double sigma[NMS_MAX_COMP]; /* amplitudes at the last trial */
    /* The best trial so far, kept so that the final indices need no
     * expected periodogram of their own: */
    double* trial_S;   /* Q' C Q of each searched component at a trial (n_est p^2) */
    double* best_unit; /* unit spectra of the searched components (n_est nf) */
    double* best_S;    /* and their Q' C Q (n_est p^2) */
    double best_cost;
    int have_best;
} nms_index_search;

/* Searches the indices of the components est[0 .. n_est-1] from kappa[]
 * (written back); the unit spectra of the others must be in unit. On
 * return unit and the Q' C Q of the searched components (Sc, one p x p
 * block per component) hold their values at the final indices. */
void nms_search_indices(nms_index_search* st, double* kappa, double* Sc);

#ifdef __cplusplus
}
#endif

#endif
