// The layout strings of the result records, formed from their fields.
#include "result_files.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvor {

// A line reaching exactly end() is long enough; a shorter one yields an empty field instead of
// letting substr throw.
std::string field_text(const std::string& line, const Field& f) {
    if (line.size() < static_cast<std::size_t>(f.end())) return std::string();
    return line.substr(static_cast<std::size_t>(f.first), static_cast<std::size_t>(f.width));
}

std::string layout_string(const std::vector<Field>& fields, const Tag& tag) {
    std::string s = "(";
    int at = 0;
    // s is just "(" before the first item, so every later item is preceded by a comma.
    auto item = [&](const std::string& d) { s += (s.size() > 1 ? "," : "") + d; };
    // A gap before a field becomes nX: in ENUPOLE rate_sigma ends at column 60 and code1 starts at
    // 62, giving "2X,A2". A field starting before the previous one ended throws.
    auto skip_to = [&](int column) {
        if (column < at) throw std::logic_error("result record fields overlap");
        if (column > at) item(std::to_string(column - at) + "X");
        at = column;
    };
    for (const Field& f : fields) {
        skip_to(f.first);
        item((f.text() ? "A" : "F") + std::to_string(f.width) +
             (f.text() ? "" : "." + std::to_string(f.decimals)));
        at = f.end();
    }
    // A tag with a null text adds nothing.
    if (tag.text) {
        skip_to(tag.first);
        item(std::string("'") + tag.text + "'");
    }
    return s + ")";
}

}  // namespace kelvor
