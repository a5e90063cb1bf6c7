// Reading integers from command-line arguments without undefined behaviour:
// atoi and the %d conversion of sscanf leave an out-of-range number
// undefined, so the digits are gathered here with an explicit range test.
#include <cctype>
#include <climits>

#include "arguments.h"

// Reads white space, an optional sign and the digits that follow from *p,
// advancing *p past them. Returns 1 when at least one digit was read and the
// value fits in int, storing it in *pvalue; returns 0 otherwise (*p is then
// left past whatever was read).
int take_int(const char** p, int* pvalue) {
    const char* s = *p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = (*s == '-');
        ++s;
    }
    // The magnitude stops growing once past the largest one an int can hold
    // (2147483648, for INT_MIN), so it never overflows long long.
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    const char* digits = s;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (*s - '0');
        ++s;
    }
    *p = s;
    if (s == digits) return 0;
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN) return 0;
    *pvalue = static_cast<int>(value);
    return 1;
}

int read_int(const char* text, int* pvalue) {
    const char* p = text;
    int value = 0;
    if (take_int(&p, &value)) {
        *pvalue = value;
        return 1;
    }
    // No digits at all reads as 0, as atoi gives; digits out of range fail.
    const char* s = text;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '+' || *s == '-') ++s;
    if (!std::isdigit(static_cast<unsigned char>(*s))) {
        *pvalue = 0;
        return 1;
    }
    return 0;
}
