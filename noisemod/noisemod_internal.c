/* noisemod_internal.c: fatal-error report and checked allocation. */
#include "noisemod_internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

void noisemod_fail(const char* func, const char* format, ...) {
    va_list ap;

    fprintf(stderr, "noisemod: %s: ", func);
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
    fflush(stderr);
    abort();
}

void* noisemod_calloc(size_t count, size_t size, const char* func, const char* what) {
    void* p;

    if (count == 0) count = 1;
    /* calloc itself refuses a count*size that overflows size_t. */
    p = calloc(count, size);
    if (p == NULL)
        noisemod_fail(func, "cannot allocate %s (%zu elements of %zu bytes)", what, count, size);
    return p;
}
