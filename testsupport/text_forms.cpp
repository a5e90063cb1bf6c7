// Rewriting test inputs into other forms of the same text, and texts cut
// into lines: see testsupport.h.
#include <sstream>

#include "testsupport.h"

#include <sstream>

namespace testsupport {

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // Each new search starts after the inserted `to`, so replacement text is never searched again:
    // replacing "a" with "aa" in "aa" gives "aaaa".
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::string each_line(const std::string& text,
                      const std::function<std::string(std::string)>& form) {
    std::string out;
    std::size_t pos = 0;
    // An empty text calls `form` not at all and gives an empty result. After a final newline pos
    // equals the size, so no empty last line is passed on.
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        // Nothing is put between the results, so `form` must add any line ending itself. For the
        // last line without a newline, end is npos and substr clamps the length to the rest of the
        // text.
        out += form(text.substr(pos, end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace testsupport
