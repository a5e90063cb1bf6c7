// lmonth_name: lower-case month abbreviation.
#include "datetool.h"

// Months outside 1 to 12 get entry 0, "xxx", so the index never leaves the table.
const char* lmonth_name(int month) {
    static const char* const name[13] = {"xxx", "jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    return (month < 1 || month > 12) ? name[0] : name[month];
}
