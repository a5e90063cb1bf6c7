// Records and constant tables of timeseries.h: field order and types, the
// label texts with their blanks, the version and the year length.
#include "timeseries.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Checks each of the 25 labels character for character; entries 0 to 16 must also be exactly 9
// characters, with ':' at index 7 and a blank at index 8, so printed values line up in one column.
TEST(NoisemodTables, ParNamesKeepTheirPadding) {
    // Texts as the library prints them in front of a value: 0..16 are the
    // word left-aligned in 7 columns, then ": ".
    static const char* const expected[25] = {
        "INTER  : ", "SLOPE  : ",    "SIN    : ",      "COS    : ",      "OFFSET : ",
        "WH     : ", "PL     : ",    "FOGM   : ",      "BETA   : ",      "BP     : ",
        "INDEX  : ", "FCEN   : ",    "WIDTH  : ",      "NPOLE  : ",      "VWH_S  : ",
        "TIME   : ", "GGM    : ",    "Spectral_index", "Beta",           "Fcentral",
        "width",     "number_poles", "vwh_scale",      "wh_change_time", "NULL"};
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE("par_names[" + std::to_string(i) + "]");
        EXPECT_STREQ(par_names[i], expected[i]);
        // Only the padded print labels have a fixed width; entries 17 to 24 are plain names of
        // varying length.
        if (i <= 16) {
            ASSERT_EQ(std::strlen(par_names[i]), 9u);
            EXPECT_EQ(par_names[i][7], ':');
            EXPECT_EQ(par_names[i][8], ' ');
        }
    }
}

TEST(NoisemodTables, CompNamesVersionAndYear) {
    // Component labels in table order; index 3 keeps a trailing blank, so it is 4 characters long
    // like the first three.
    static const char* const expected[5] = {"NORT", "EAST", "VERT", "RLR ", "PSMSL"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(comp_names[i], expected[i]);
    }
    EXPECT_EQ(std::strlen(comp_names[3]), 4u);  // "RLR " keeps its blank
    // The library's own version text, which differs from the NOISEMOD_TOOLBOX_VERSION macro of the
    // header.
    EXPECT_STREQ(version, "3.1.1");
    // 365.24219 days of 86400 s, not the Julian 365.25 days.
    EXPECT_DOUBLE_EQ(sec_per_year, 365.24219 * 86400.0);
    // Exact comparison: 365.24219 * 86400 = 31556925.216, and the stored constant must be the very
    // double of that literal, not merely within the few units in the last place that
    // EXPECT_DOUBLE_EQ above allows.
    EXPECT_EQ(sec_per_year, 31556925.216);
    // The Julian length 365.25 * 86400 = 31557600 is ruled out.
    EXPECT_NE(sec_per_year, 365.25 * 86400.0);
}

// Fields in the declared order, each of its declared type.
#define FIELD_TYPE(rec, field, type) \
    static_assert(std::is_same<decltype(rec::field), type>::value, #rec "." #field)

// Compile-time checks: a field renamed or given another type stops the build, and the message
// names record and field. time_series holds eight ints, three int pointers, two doubles and six
// double pointers, listed in declaration order.
FIELD_TYPE(time_series, n_data, int);
FIELD_TYPE(time_series, n_full, int);
FIELD_TYPE(time_series, n_series, int);
FIELD_TYPE(time_series, n_offsets, int);
FIELD_TYPE(time_series, n_psd, int);
FIELD_TYPE(time_series, got_errors, int);
FIELD_TYPE(time_series, current_series, int);
FIELD_TYPE(time_series, count, int);
FIELD_TYPE(time_series, index, int*);
FIELD_TYPE(time_series, off_code, int*);
FIELD_TYPE(time_series, c_id, int*);
FIELD_TYPE(time_series, fs, double);
FIELD_TYPE(time_series, time_span, double);
FIELD_TYPE(time_series, f, double*);
FIELD_TYPE(time_series, P, double*);
FIELD_TYPE(time_series, t, double*);
FIELD_TYPE(time_series, data, double*);
FIELD_TYPE(time_series, formal_error, double*);
FIELD_TYPE(time_series, offsets, double*);
// data_kernel: two counts, two int arrays, then six double arrays.
FIELD_TYPE(data_kernel, n_par, int);
FIELD_TYPE(data_kernel, n_data, int);
FIELD_TYPE(data_kernel, name_id, int*);
FIELD_TYPE(data_kernel, alt_id, int*);
FIELD_TYPE(data_kernel, MLE, double*);
FIELD_TYPE(data_kernel, A, double*);
FIELD_TYPE(data_kernel, d, double*);
FIELD_TYPE(data_kernel, dd, double*);
FIELD_TYPE(data_kernel, params, double*);
FIELD_TYPE(data_kernel, covar, double*);
// noise_model begins with a char code; n_pvec sits among the pointers, just before names,
// pvec_flag, pvec and pvec_sigma.
FIELD_TYPE(noise_model, model, char);
FIELD_TYPE(noise_model, c_id, int);
FIELD_TYPE(noise_model, sigma_id, int);
FIELD_TYPE(noise_model, sigma_flag, int*);
FIELD_TYPE(noise_model, sigma, double*);
FIELD_TYPE(noise_model, dsigma, double*);
FIELD_TYPE(noise_model, n_pvec, int);
FIELD_TYPE(noise_model, names, int*);
FIELD_TYPE(noise_model, pvec_flag, int*);
FIELD_TYPE(noise_model, pvec, double*);
FIELD_TYPE(noise_model, pvec_sigma, double*);
FIELD_TYPE(options, est_method, int);
FIELD_TYPE(options, cov_method, int);
FIELD_TYPE(options, verbose, int);
FIELD_TYPE(options, speed, int);
FIELD_TYPE(options, input_method, int);
// tol is a pointer to doubles, while delta is a single double.
FIELD_TYPE(options, tol, double*);
FIELD_TYPE(options, delta, double);
// The three stream fields are C FILE pointers from <cstdio>.
FIELD_TYPE(options, fpout, FILE*);
FIELD_TYPE(options, fpsd, FILE*);
FIELD_TYPE(options, fpkernel, FILE*);

// Checks with offsetof that fields sit in memory in the declared order; their types are already
// fixed at compile time above.
TEST(NoisemodRecords, FieldsInDeclaredOrder) {
    struct Order {
        const char* record;
        // Sized for time_series, the longest record with 19 fields; shorter records leave the rest
        // zero and n says how many entries count.
        std::size_t offsets[19];
        int n;
    };
// Short local macro for the table, undefined right after it.
#define O(rec, f) offsetof(rec, f)
    const Order records[] = {
        {"time_series",
         {O(time_series, n_data), O(time_series, n_full), O(time_series, n_series),
          O(time_series, n_offsets), O(time_series, n_psd), O(time_series, got_errors),
          O(time_series, current_series), O(time_series, count), O(time_series, index),
          O(time_series, off_code), O(time_series, c_id), O(time_series, fs),
          O(time_series, time_span), O(time_series, f), O(time_series, P), O(time_series, t),
          O(time_series, data), O(time_series, formal_error), O(time_series, offsets)},
         19},
        {"data_kernel",
         {O(data_kernel, n_par), O(data_kernel, n_data), O(data_kernel, name_id),
          O(data_kernel, alt_id), O(data_kernel, MLE), O(data_kernel, A), O(data_kernel, d),
          O(data_kernel, dd), O(data_kernel, params), O(data_kernel, covar)},
         10},
        {"noise_model",
         {O(noise_model, model), O(noise_model, c_id), O(noise_model, sigma_id),
          O(noise_model, sigma_flag), O(noise_model, sigma), O(noise_model, dsigma),
          O(noise_model, n_pvec), O(noise_model, names), O(noise_model, pvec_flag),
          O(noise_model, pvec), O(noise_model, pvec_sigma)},
         11},
        {"options",
         {O(options, est_method), O(options, cov_method), O(options, verbose), O(options, speed),
          O(options, input_method), O(options, tol), O(options, delta), O(options, fpout),
          O(options, fpsd), O(options, fpkernel)},
         10},
    };
#undef O
    for (const Order& r : records) {
        SCOPED_TRACE(r.record);
        // The first listed field must start the record.
        EXPECT_EQ(r.offsets[0], 0u);
        // Strictly increasing offsets prove the order without fixing any padding or exact
        // positions; the zero-filled tail beyond n is never compared.
        for (int i = 1; i < r.n; ++i) EXPECT_LT(r.offsets[i - 1], r.offsets[i]) << "field " << i;
    }
    // Checked at compile time though written inside the test: the build stops on a platform where
    // int is not 4 bytes or double not 8.
    static_assert(sizeof(int) == 4 && sizeof(double) == 8, "int 32-bit, double 64-bit");
}

}  // namespace
