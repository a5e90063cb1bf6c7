/* The version macros of the installed headers equal the toolbox version
 * (EXPECTED_VERSION, the project version), and noisemod's version table
 * keeps its own value. */
#include <stdio.h>
#include <string.h>

#include "timeconv.h"
#include "timeseries.h"

static int check(const char* what, const char* got, const char* expected) {
    if (strcmp(got, expected) == 0) return 0;
    fprintf(stderr, "%s is \"%s\", expected \"%s\"\n", what, got, expected);
    return 1;
}

int main(void) {
    int bad = 0;
    bad |= check("TIMECONV_VERSION in timeconv.h", TIMECONV_VERSION, EXPECTED_VERSION);
    bad |= check("NOISEMOD_TOOLBOX_VERSION in timeseries.h", NOISEMOD_TOOLBOX_VERSION,
                 EXPECTED_VERSION);
    bad |= check("the noisemod version table", version, "3.1.1");
    return bad;
}
