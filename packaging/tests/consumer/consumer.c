/* A program outside the toolbox that uses both installed libraries: built
 * once through the CMake package and once through pkg-config. Prints the
 * version macros of the two headers, the noisemod version table, and a few
 * results whose values are known. */
#include <stdio.h>

#include "timeconv.h"
#include "timeseries.h"

int main(void) {
    int year, month, day, hour, minute;
    double second, scale, loglik;
    const double P[3] = {2.0, 4.0, 8.0}, model[3] = {1.0, 2.0, 4.0};
    time_record r = time_from_yrday_gregorian(2008, 5, 12, 0, 0.0);

    /* sec85_to_gregorian calls julian_to_gregorian of the companion library. */
    sec85_to_gregorian(&year, &month, &day, &hour, &minute, &second, 726148800.0);
    /* Observed powers twice the model: scale sqrt(2), log-likelihood -(6 ln 2 + 3). */
    loglik = whittle_MLE(P, model, 3, &scale, 0);

    printf("versions %s %s %s\n", TIMECONV_VERSION, NOISEMOD_TOOLBOX_VERSION, version);
    printf("gps %d %d mjd %.2f\n", r.gps_week, r.gps_day, r.mjd);
    printf("date %04d-%02d-%02d %02d:%02d:%06.3f\n", year, month, day, hour, minute, second);
    printf("whittle %.6f %.6f\n", loglik, scale);
    return 0;
}
