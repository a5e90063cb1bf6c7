// scan_compact_date: year, month and day of a compact date such as 08jan05.
#include <cstring>

#include "arguments.h"

int scan_compact_date(const char* text, int* pyear, int* pmonth, int* pday) {
    static const char MONTHS[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    const char* p = text;
    int year = 0;
    int day = 0;
    if (!take_int(&p, &year)) return 0;
    // Exactly the next three characters, blanks included, as %3c takes them.
    char letters[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (*p == '\0') return 0;
        letters[i] = *p++;
    }
    if (!take_int(&p, &day)) return 0;
    const char* match = std::strstr(MONTHS, letters);
    if (match == nullptr) return 0;
    *pyear = year;
    *pmonth = static_cast<int>(match - MONTHS) / 3 + 1;
    *pday = day;
    return 1;
}
