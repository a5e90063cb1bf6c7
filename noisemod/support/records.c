/*
 * records.c: allocation and release of the noisemod records, and the
 * companion's own checked allocation.
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Out of memory, the helpers return a record whose arrays are all NULL
 * (the fit then refuses it as NMS_ERR_MODEL), never a half-made one. */
static noise_model new_model(char code, int n_pvec) {
    noise_model nm;
    /* Zeroing first leaves every pointer NULL, so the failure branch below can call
       nms_noise_model_free whatever was allocated: free(NULL) does nothing. */
    memset(&nm, 0, sizeof nm);
    nm.model = code;
    nm.sigma_flag = (int*)nms_alloc(1, sizeof(int));
    nm.sigma = (double*)nms_alloc(1, sizeof(double));
    nm.dsigma = (double*)nms_alloc(1, sizeof(double));
    nm.sigma_flag[0] = NMS_PARAM_ESTIMATED;
    nm.n_pvec = n_pvec;
    nm.names = (int*)nms_alloc((size_t)n_pvec, sizeof(int));
    nm.pvec_flag = (int*)nms_alloc((size_t)n_pvec, sizeof(int));
    nm.pvec = (double*)nms_alloc((size_t)n_pvec, sizeof(double));
    nm.pvec_sigma = (double*)nms_alloc((size_t)n_pvec, sizeof(double));
    if (!nm.sigma_flag || !nm.sigma || !nm.dsigma || !nm.names || !nm.pvec_flag || !nm.pvec ||
        !nm.pvec_sigma) {
        /* The free zeroes the whole record, model and n_pvec included; the code is put back so the
           caller still sees which kind of record failed, with every array NULL. */
        nms_noise_model_free(&nm);
        nm.model = code;
    }
    return nm;
}

noise_model nms_white_model(void) {
    return new_model('W', 0);
}

noise_model nms_power_law_model(double kappa, int flag) {
    /* A power-law record holds one parameter, the index kappa, in pvec[0]; the caller's flag goes
       only into pvec_flag, while sigma_flag is always set to estimated by new_model. */
    noise_model nm = new_model('P', 1);
    if (nm.pvec == NULL) return nm; /* out of memory */
    nm.names[0] = 17;               /* "Spectral_index" */
    nm.pvec[0] = kappa;
    nm.pvec_flag[0] = flag;
    return nm;
}

/* The record is zeroed afterwards, so freeing it a second time passes only NULL pointers to free. */
void nms_noise_model_free(noise_model* nm) {
    free(nm->sigma_flag);
    free(nm->sigma);
    free(nm->dsigma);
    free(nm->names);
    free(nm->pvec_flag);
    free(nm->pvec);
    free(nm->pvec_sigma);
    memset(nm, 0, sizeof *nm);
}

time_series nms_time_series_alloc(int n_data, int n_series, int n_offsets) {
    time_series ts;
    /* Negative counts are clamped to zero: n_data = -5 gives n = 0 and ts.n_data = 0. With n_data
       = 100 and n_series = 3, data and formal_error each get n * s = 300 doubles. */
    size_t n = n_data > 0 ? (size_t)n_data : 0;
    size_t s = n_series > 0 ? (size_t)n_series : 0;
    memset(&ts, 0, sizeof ts);
    ts.n_data = n_data > 0 ? n_data : 0;
    ts.n_series = n_series > 0 ? n_series : 0;
    ts.n_offsets = n_offsets > 0 ? n_offsets : 0;
    ts.t = (double*)nms_alloc(n, sizeof(double));
    ts.data = (double*)nms_alloc(n * s, sizeof(double));
    ts.formal_error = (double*)nms_alloc(n * s, sizeof(double));
    ts.offsets = (double*)nms_alloc((size_t)ts.n_offsets, sizeof(double));
    ts.f = (double*)nms_alloc(0, sizeof(double));
    ts.P = (double*)nms_alloc(0, sizeof(double));
    if (!ts.t || !ts.data || !ts.formal_error || !ts.offsets || !ts.f || !ts.P) {
        nms_time_series_free(&ts); /* out of memory: all arrays NULL, counts 0 */
    }
    return ts;
}

void nms_time_series_free(time_series* ts) {
    /* index, off_code and c_id are not allocated by nms_time_series_alloc and stay NULL from its
       memset unless set elsewhere. */
    free(ts->index);
    free(ts->off_code);
    free(ts->c_id);
    free(ts->f);
    free(ts->P);
    free(ts->t);
    free(ts->data);
    free(ts->formal_error);
    free(ts->offsets);
    memset(ts, 0, sizeof *ts);
}

void nms_data_kernel_free(data_kernel* dk) {
    free(dk->name_id);
    free(dk->alt_id);
    free(dk->MLE);
    free(dk->A);
    free(dk->d);
    free(dk->dd);
    free(dk->params);
    free(dk->covar);
    memset(dk, 0, sizeof *dk);
}

/* Returns string literals that the caller must not free or modify; any code not listed gives
   "unknown error". */
const char* nms_error_text(int code) {
    switch (code) {
        case NMS_OK:
            return "no error";
        case NMS_ERR_GRID:
            return "an epoch is off the sampling grid or two epochs share a grid point";
        case NMS_ERR_SHORT:
            return "too few epochs for the model";
        case NMS_ERR_SINGULAR:
            return "the design matrix has dependent columns";
        case NMS_ERR_MODEL:
            return "the noise model needs one white record and at most three power-law records";
        case NMS_ERR_MEMORY:
            return "out of memory";
        default:
            return "unknown error";
    }
}
