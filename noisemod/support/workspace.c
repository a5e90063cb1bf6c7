/*
 * workspace.c: the fit workspace. Each stage of a fit owns one block that
 * holds all its arrays; a block grows only when a fit needs more than it
 * holds, and FFT plans are kept by length, so a worker that fits series of
 * similar length allocates nothing after its first fit. A workspace asked
 * for several threads keeps a small pool that runs the independent
 * transforms of one fit side by side.
 */
#define _GNU_SOURCE /* madvise and MADV_HUGEPAGE */
#include "noisemod_support.h"
#include "nms_internal.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

/* Plans held at once: the periodogram grid L, the convolution grid M, the
 * preconditioner grid of the GLS solve and one spare, which covers a fit
 * and the periodogram of another length. When all are taken the one used
 * least recently is replaced, never one that the fit at hand has asked
 * for (a fit asks for at most three). */
#define N_PLANS 4
/* Arrays start at multiples of a cache line from the block's start, so
 * that no two arrays share a line. */
#define SLOT_ALIGN 64
/* Blocks of at least one huge page (2 MiB on x86-64 and most others) start
 * on a huge-page boundary, are rounded up to whole huge pages and are
 * marked for huge pages where the system offers them: a fit of 20 years
 * of days touches a few MiB of fresh memory, and with small pages its
 * first touches (thousands of page faults) cost a sixth of the whole fit. */
#define HUGE_PAGE ((size_t)2 << 20)

/* The threads that share a fit's independent transforms: the calling
 * thread (number 0) and n_workers more (numbers 1 ..), started at the
 * first parallel section and kept until the workspace is released.
 * Sections follow each other within a fraction of a millisecond, and waking a
 * sleeping thread can take longer than that (much longer on a virtual
 * machine), so a thread that waits first spins SPIN_ROUNDS times on the
 * shared counters and only then sleeps on a condition variable. */
#define SPIN_ROUNDS 20000

typedef struct nms_pool nms_pool;
typedef struct {
    nms_pool* pool;
    int thread;
} worker_start;

struct nms_pool {
    pthread_mutex_t lock;
    pthread_cond_t start, finished;
    pthread_t worker[NMS_MAX_THREADS];
    worker_start arg[NMS_MAX_THREADS];
    int n_workers;
    /* Read without the lock (atomically); changed under it: */
    unsigned long generation; /* one per parallel section */
    int stop;
    /* Under the lock: */
    int sleepers;       /* workers waiting on start */
    int caller_waiting; /* the caller waits on finished */
    /* Atomic: */
    int busy; /* workers still in the current section */
    /* The section: fn(ctx, task, thread) for task = 0 .. n_tasks-1, handed
     * out in order through next_task. */
    nms_task_fn fn;
    void* ctx;
    int n_tasks;
    int next_task;
};

static void cpu_relax(void) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

struct nms_workspace {
    void* block[NMS_N_STAGES];
    size_t size[NMS_N_STAGES];
    nms_fft* plan[N_PLANS];
    int plan_len[N_PLANS];
    unsigned long plan_used[N_PLANS]; /* when each was last asked for */
    unsigned long plan_clock;
    int threads;    /* asked for: 1 .. NMS_MAX_THREADS */
    int pool_tried; /* the pool was started, or could not be */
    nms_pool* pool; /* NULL while none runs */
};

void* nms_alloc(size_t count, size_t size) {
    return calloc(count > 0 ? count : 1, size > 0 ? size : 1);
}

/* A block of size bytes (not zeroed); NULL when out of memory. */
static void* block_alloc(size_t size) {
    void* block = NULL;
    size_t whole;
    if (size < HUGE_PAGE) return malloc(size);
    whole = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (whole < size || posix_memalign(&block, HUGE_PAGE, whole) != 0) return NULL;
#ifdef MADV_HUGEPAGE
    (void)madvise(block, whole, MADV_HUGEPAGE); /* advice only: small pages work too */
#endif
    return block;
}

nms_workspace* nms_workspace_new(void) {
    nms_workspace* ws = (nms_workspace*)calloc(1, sizeof(nms_workspace));
    if (ws != NULL) ws->threads = 1;
    return ws;
}

/* ------------------------------------------------------------ the pool */

/* Runs tasks of the current section until none is left. */
static void run_tasks(nms_pool* pool, int thread) {
    for (;;) {
        int task = __atomic_fetch_add(&pool->next_task, 1, __ATOMIC_RELAXED);
        if (task >= pool->n_tasks) return;
        pool->fn(pool->ctx, task, thread);
    }
}

/* 1 while no section newer than seen has started and the pool runs. */
static int idle(nms_pool* pool, unsigned long seen) {
    return __atomic_load_n(&pool->generation, __ATOMIC_ACQUIRE) == seen &&
           !__atomic_load_n(&pool->stop, __ATOMIC_ACQUIRE);
}

static void* worker_main(void* arg) {
    nms_pool* pool = ((worker_start*)arg)->pool;
    int thread = ((worker_start*)arg)->thread, k;
    unsigned long seen = 0;
    for (;;) {
        for (k = 0; k < SPIN_ROUNDS && idle(pool, seen); k++) cpu_relax();
        if (idle(pool, seen)) {
            pthread_mutex_lock(&pool->lock);
            pool->sleepers++;
            while (idle(pool, seen)) pthread_cond_wait(&pool->start, &pool->lock);
            pool->sleepers--;
            pthread_mutex_unlock(&pool->lock);
        }
        if (__atomic_load_n(&pool->stop, __ATOMIC_ACQUIRE)) return NULL;
        seen = __atomic_load_n(&pool->generation, __ATOMIC_ACQUIRE);
        run_tasks(pool, thread);
        if (__atomic_sub_fetch(&pool->busy, 1, __ATOMIC_ACQ_REL) == 0) {
            pthread_mutex_lock(&pool->lock);
            if (pool->caller_waiting) pthread_cond_signal(&pool->finished);
            pthread_mutex_unlock(&pool->lock);
        }
    }
}

static void pool_stop(nms_pool* pool) {
    int i;
    if (pool == NULL) return;
    pthread_mutex_lock(&pool->lock);
    __atomic_store_n(&pool->stop, 1, __ATOMIC_RELEASE);
    pthread_cond_broadcast(&pool->start);
    pthread_mutex_unlock(&pool->lock);
    for (i = 0; i < pool->n_workers; i++) pthread_join(pool->worker[i], NULL);
    pthread_cond_destroy(&pool->start);
    pthread_cond_destroy(&pool->finished);
    pthread_mutex_destroy(&pool->lock);
    free(pool);
}

/* Starts up to n_workers threads; NULL when not even one starts (memory,
 * a limit on threads): the sections then run on the calling thread. */
static nms_pool* pool_start(int n_workers) {
    nms_pool* pool = (nms_pool*)calloc(1, sizeof(nms_pool));
    int i;
    if (pool == NULL) return NULL;
    if (pthread_mutex_init(&pool->lock, NULL) != 0) {
        free(pool);
        return NULL;
    }
    if (pthread_cond_init(&pool->start, NULL) != 0) {
        pthread_mutex_destroy(&pool->lock);
        free(pool);
        return NULL;
    }
    if (pthread_cond_init(&pool->finished, NULL) != 0) {
        pthread_cond_destroy(&pool->start);
        pthread_mutex_destroy(&pool->lock);
        free(pool);
        return NULL;
    }
    for (i = 0; i < n_workers; i++) {
        pool->arg[i].pool = pool;
        pool->arg[i].thread = i + 1;
        if (pthread_create(&pool->worker[i], NULL, worker_main, &pool->arg[i]) != 0) break;
        pool->n_workers++;
    }
    if (pool->n_workers == 0) {
        pool_stop(pool);
        return NULL;
    }
    return pool;
}

void nms_workspace_set_threads(nms_workspace* ws, int threads) {
    if (ws == NULL) return;
    if (threads < 1) threads = 1;
    if (threads > NMS_MAX_THREADS) threads = NMS_MAX_THREADS;
    if (threads == ws->threads) return;
    pool_stop(ws->pool);
    ws->pool = NULL;
    ws->pool_tried = 0;
    ws->threads = threads;
}

int nms_workspace_threads(const nms_workspace* ws) {
    return ws->threads;
}

void nms_workspace_parallel(nms_workspace* ws, int n_tasks, nms_task_fn fn, void* ctx) {
    nms_pool* pool;
    int i;
    if (ws->threads > 1 && n_tasks > 1 && !ws->pool_tried) {
        ws->pool = pool_start(ws->threads - 1);
        ws->pool_tried = 1;
    }
    pool = ws->pool;
    if (pool == NULL || n_tasks <= 1) {
        for (i = 0; i < n_tasks; i++) fn(ctx, i, 0);
        return;
    }
    pool->fn = fn;
    pool->ctx = ctx;
    pool->n_tasks = n_tasks;
    __atomic_store_n(&pool->next_task, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&pool->busy, pool->n_workers, __ATOMIC_RELAXED);
    pthread_mutex_lock(&pool->lock);
    __atomic_store_n(&pool->generation, pool->generation + 1, __ATOMIC_RELEASE);
    if (pool->sleepers > 0) pthread_cond_broadcast(&pool->start);
    pthread_mutex_unlock(&pool->lock);
    run_tasks(pool, 0);
    for (i = 0; i < SPIN_ROUNDS && __atomic_load_n(&pool->busy, __ATOMIC_ACQUIRE) > 0; i++)
        cpu_relax();
    if (__atomic_load_n(&pool->busy, __ATOMIC_ACQUIRE) > 0) {
        pthread_mutex_lock(&pool->lock);
        pool->caller_waiting = 1;
        while (__atomic_load_n(&pool->busy, __ATOMIC_ACQUIRE) > 0)
            pthread_cond_wait(&pool->finished, &pool->lock);
        pool->caller_waiting = 0;
        pthread_mutex_unlock(&pool->lock);
    }
}

/* ---------------------------------------------------- blocks and plans */

void nms_workspace_release(nms_workspace* ws) {
    int i;
    if (ws == NULL) return;
    pool_stop(ws->pool);
    ws->pool = NULL;
    ws->pool_tried = 0;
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

size_t nms_layout_bytes(const nms_layout* lay) {
    size_t total = 0;
    int i;
    for (i = 0; i < lay->n && i < NMS_MAX_SLOTS; i++)
        total += (lay->bytes[i] + SLOT_ALIGN - 1) / SLOT_ALIGN * SLOT_ALIGN;
    return total;
}

int nms_workspace_reserve(nms_workspace* ws, int stage, size_t bytes) {
    void* block;
    if (bytes <= ws->size[stage]) return NMS_OK;
    free(ws->block[stage]);
    ws->block[stage] = NULL;
    ws->size[stage] = 0;
    block = block_alloc(bytes);
    if (block == NULL) return NMS_ERR_MEMORY;
    ws->block[stage] = block;
    ws->size[stage] = bytes;
    return NMS_OK;
}

int nms_workspace_place(nms_workspace* ws, int stage, const nms_layout* lay) {
    size_t total, at = 0;
    int i;
    char* base;
    if (lay->n > NMS_MAX_SLOTS) return NMS_ERR_MEMORY;
    total = nms_layout_bytes(lay);
    if (total > ws->size[stage]) {
        void* block;
        free(ws->block[stage]);
        ws->block[stage] = NULL;
        ws->size[stage] = 0;
        block = block_alloc(total);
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
