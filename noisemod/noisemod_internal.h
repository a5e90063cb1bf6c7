/*
 * noisemod_internal.h: helpers shared by the members of the noisemod
 * library; not installed, not part of the library's interface.
 */
#ifndef NOISEMOD_INTERNAL_H
#define NOISEMOD_INTERNAL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Prints "noisemod: <func>: <message>" and a newline on standard error and
 * ends the program with abort(). For faults that the functions cannot
 * report (they have no error result) and must not continue past.
 */
#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
void noisemod_fail(const char *func, const char *format, ...);

/*
 * calloc of count elements of size bytes, at least one element so that the
 * result is never a null pointer for a zero count and can always be passed
 * to free(). On failure calls noisemod_fail naming func and what.
 */
void* noisemod_calloc(size_t count, size_t size, const char* func, const char* what);

#ifdef __cplusplus
}
#endif

#endif
