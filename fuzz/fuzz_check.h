// Checks shared by the fuzz targets: a finding ends the run with abort(),
// which libFuzzer reports with the input that caused it.
#ifndef TOOLBOX_FUZZ_CHECK_H
#define TOOLBOX_FUZZ_CHECK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

inline void require(bool ok, const char* what, const std::string& detail = "") {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// A message is one line of printable ASCII, whatever the input held, and
// its length is bounded: every quoted text is cut.
inline void check_message(const std::string& m, std::size_t max_length) {
    require(!m.empty(), "empty message");
    require(m.size() <= max_length, "message too long", m);
    for (char c : m) require(c >= 0x20 && c < 0x7f, "unprintable byte in a message", m);
}

// The input split at every 0xFF byte (a byte that UTF-8 text never holds),
// into at most `n` parts; the last part keeps the rest.
inline std::vector<std::string> split(const std::uint8_t* data, std::size_t size, std::size_t n) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xff && parts.size() < n) {
            parts.emplace_back();
            continue;
        }
        parts.back() += static_cast<char>(data[i]);
    }
    return parts;
}

}  // namespace fuzz

#endif
