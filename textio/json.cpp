// JSON numbers and strings of the programs' reports: see textio.h.
#include <cmath>
#include <cstdio>
#include <string>

#include "textio.h"

namespace textio {

std::string json_number(double v) {
    // NaN and the infinities have no JSON form, so they become null; finite values take
    // free_number's text.
    return std::isfinite(v) ? free_number(v) : "null";
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace textio
