/* tables.c: the constant tables of timeseries.h, defined once. */
#include "timeseries.h"

const char* const par_names[25] = {
    "INTER  : ", "SLOPE  : ",    "SIN    : ",      "COS    : ",      "OFFSET : ",
    "WH     : ", "PL     : ",    "FOGM   : ",      "BETA   : ",      "BP     : ",
    "INDEX  : ", "FCEN   : ",    "WIDTH  : ",      "NPOLE  : ",      "VWH_S  : ",
    "TIME   : ", "GGM    : ",    "Spectral_index", "Beta",           "Fcentral",
    "width",     "number_poles", "vwh_scale",      "wh_change_time", "NULL"};

const char* const comp_names[5] = {"NORT", "EAST", "VERT", "RLR ", "PSMSL"};

const char version[] = "3.1.1";

/* 365.24219 days of 86400 s: the tropical year, not the Julian 365.25. */
const double sec_per_year = 31556925.216;
