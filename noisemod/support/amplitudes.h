/*
 * amplitudes.h: maximum-likelihood noise amplitudes for fixed unit
 * spectra; not installed. See amplitudes.c for the method.
 */
#ifndef NMS_AMPLITUDES_H
#define NMS_AMPLITUDES_H

#include "nms_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Components of one amplitude fit: one white and up to three power laws. */
#define NMS_MAX_AMPLITUDES NMS_MAX_NOISE_RECORDS

/* The amplitudes sigma (n_comp of them, n_comp <= NMS_MAX_AMPLITUDES) that
 * maximise the Whittle log-likelihood -sum_j (ln E_j + P_j / E_j) of the
 * periodogram P against E_j = sum_c sigma_c^2 unit[c * nf + j]; returns
 * that maximum. warm: start from the amplitudes in sigma (a nearby
 * problem's), else from equal shares of the mean power. An amplitude may
 * come out exactly zero. */
double nms_amplitude_ml(const double* P, const double* unit, int nf, int n_comp, int warm,
                        double* sigma);

#ifdef __cplusplus
}
#endif

#endif
