/*
 * workspace.c: the fit workspace. Each stage of a fit owns one block that
 * holds all its arrays; a block grows only when a fit needs more than it
 * holds, and FFT plans are kept by length, so a worker that fits series of
 * similar length allocates nothing after its first fit.
 */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <stdlib.h>
#include <string.h>

/* Plans held at once: the periodogram grid L, the convolution grid M, the
 * preconditioner grid of the GLS solve and one spare, which covers a fit
 * and the periodogram of another length. When all are taken the one used
 * least recently is replaced, never one that the fit at hand has asked
 * for (a fit asks for at most three). */
#define N_PLANS 4
/* Arrays start at multiples of a cache line from the block's start, so
 * that no two arrays share a line. */
#define SLOT_ALIGN 64

struct nms_workspace {
    void* block[NMS_N_STAGES];
    size_t size[NMS_N_STAGES];
    nms_fft* plan[N_PLANS];
    int plan_len[N_PLANS];
    unsigned long plan_used[N_PLANS]; /* when each was last asked for */
    unsigned long plan_clock;
};

void* nms_alloc(size_t count, size_t size) {
    return calloc(count > 0 ? count : 1, size > 0 ? size : 1);
}

nms_workspace* nms_workspace_new(void) {
    return (nms_workspace*)calloc(1, sizeof(nms_workspace));
}

void nms_workspace_release(nms_workspace* ws) {
    int i;
    if (ws == NULL) return;
    for (i = 0; i < NMS_N_STAGES; i++) {
        free(ws->block[i]);
        ws->block[i] = NULL;
        ws->size[i] = 0;
    }
    for (i = 0; i < N_PLANS; i++) {
        nms_fft_free(ws->plan[i]);
        ws->plan[i] = NULL;
        ws->plan_len[i] = 0;
        ws->plan_used[i] = 0;
    }
    ws->plan_clock = 0;
}

void nms_workspace_free(nms_workspace* ws) {
    nms_workspace_release(ws);
    free(ws);
}

void nms_layout_add(nms_layout* lay, void* dest, size_t count, size_t size) {
    if (lay->n >= NMS_MAX_SLOTS) { /* more arrays than a layout holds: refused by place */
        lay->n = NMS_MAX_SLOTS + 1;
        return;
    }
    lay->dest[lay->n] = (void**)dest;
    lay->bytes[lay->n] = (count > 0 ? count : 1) * size;
    lay->n++;
}

int nms_workspace_place(nms_workspace* ws, int stage, const nms_layout* lay) {
    size_t total = 0, at = 0;
    int i;
    char* base;
    if (lay->n > NMS_MAX_SLOTS) return NMS_ERR_MEMORY;
    for (i = 0; i < lay->n; i++)
        total += (lay->bytes[i] + SLOT_ALIGN - 1) / SLOT_ALIGN * SLOT_ALIGN;
    if (total > ws->size[stage]) {
        void* block;
        free(ws->block[stage]);
        ws->block[stage] = NULL;
        ws->size[stage] = 0;
        block = malloc(total);
        if (block == NULL) return NMS_ERR_MEMORY;
        ws->block[stage] = block;
        ws->size[stage] = total;
    }
    base = (char*)ws->block[stage];
    for (i = 0; i < lay->n; i++) {
        *lay->dest[i] = base + at;
        at += (lay->bytes[i] + SLOT_ALIGN - 1) / SLOT_ALIGN * SLOT_ALIGN;
    }
    return NMS_OK;
}

nms_fft* nms_workspace_plan(nms_workspace* ws, int n) {
    int i, slot = 0;
    ws->plan_clock++;
    for (i = 0; i < N_PLANS; i++)
        if (ws->plan[i] != NULL && ws->plan_len[i] == n) {
            ws->plan_used[i] = ws->plan_clock;
            return ws->plan[i];
        }
    for (i = 0; i < N_PLANS; i++) { /* an empty slot, else the least recently used */
        if (ws->plan[i] == NULL) {
            slot = i;
            break;
        }
        if (ws->plan_used[i] < ws->plan_used[slot]) slot = i;
    }
    nms_fft_free(ws->plan[slot]);
    ws->plan[slot] = nms_fft_new(n);
    ws->plan_len[slot] = ws->plan[slot] != NULL ? n : 0;
    ws->plan_used[slot] = ws->plan_clock;
    return ws->plan[slot];
}
