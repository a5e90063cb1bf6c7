// month_name: upper-case month abbreviation.
#include "datetool.h"

const char* month_name(int month) {
    static const char* const name[13] = {"xxx", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // The range test comes before the index, so any int, INT_MIN included, reads one of thirteen
    // entries.
    return (month < 1 || month > 12) ? name[0] : name[month];
}
