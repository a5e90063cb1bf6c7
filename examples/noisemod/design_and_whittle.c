#include <stdio.h>
#include <stdlib.h>
#include "timeseries.h"
/* The library asks the program which offsets get a column: none here. */
int sort_offsets(time_series ts, int component, int* timeIndex) {
    (void)ts;
    (void)component;
    (void)timeIndex;
    return 0;
}
int main(void) {
    double t[4] = {2020.0, 2020.125, 2020.375, 2020.625}, y[4] = {1.0, 3.5, 2.0, 7.5},
           e[4] = {1, 1, 1, 1};
    time_series ts = {0};
    ts.n_data = 4;
    ts.n_series = 1;
    ts.t = t;
    ts.data = y;
    ts.formal_error = e;
    double year = 1.0, P[3] = {2.0, 4.0, 8.0}, model[3] = {1.0, 2.0, 4.0}, scale;
    data_kernel dk =
        create_A_and_d(ts, &year, 1, 0, 1); /* intercept, slope, annual sine and cosine */
    for (int c = 0; c < dk.n_par; ++c) printf("%s", par_names[dk.name_id[c]]); /* column labels */
    for (int i = 0; i < dk.n_data; ++i) {
        printf("\n");
        for (int c = 0; c < dk.n_par; ++c)
            printf("%9.4f", dk.A[i + dk.n_data * c]); /* column by column */
        printf("   d = %.1f", dk.d[i]);
    }
    printf("\n");
    double loglik = whittle_MLE(P, model, 3, &scale, 0); /* observed powers against a 1/f model */
    printf("Whittle log-likelihood %.6f, scale %.6f\n", loglik, scale);
    free(dk.name_id);
    free(dk.alt_id);
    free(dk.MLE);
    free(dk.A);
    free(dk.d);
    free(dk.dd);
    free(dk.params);
    free(dk.covar);
    return 0;
}
