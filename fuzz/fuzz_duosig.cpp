// Fuzz target: duosig's reader and matching. The input holds two residual
// files separated by a 0xFF byte. The matched points must be exactly those
// of comparing every pair of epochs, in that order; errors and refused
// statistics must be one printable line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "pairstats.h"
#include "textio.h"

namespace {

bool read_part(const std::string& text, const char* name, pairstats::ResidualSeries& s) {
    std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!f) return false;
    bool ok = true;
    try {
        textio::Reader in(f, name);
        s = pairstats::read_series(in);
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 300);
        ok = false;
    }
    std::fclose(f);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzz::split(data, size, 2);
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return 0;
    pairstats::ResidualSeries a, b;
    if (!read_part(parts[0], "a.res", a) || !read_part(parts[1], "b.res", b)) return 0;
    fuzz::require(a.t.size() == a.y.size() && b.t.size() == b.y.size(), "pairs out of step");

    const pairstats::CommonPoints p = pairstats::match_epochs(a, b);
    // The plain comparison of every pair of epochs.
    std::size_t k = 0;
    for (std::size_t i = 0; i < a.t.size(); ++i)
        for (std::size_t j = 0; j < b.t.size(); ++j) {
            if (!(a.t[i] == b.t[j])) continue;
            fuzz::require(k < p.s1.size(), "a common point missing");
            fuzz::require(p.s1[k] == a.y[i] || (p.s1[k] != p.s1[k] && a.y[i] != a.y[i]),
                          "wrong first residual at a common point");
            fuzz::require(p.s2[k] == b.y[j] || (p.s2[k] != p.s2[k] && b.y[j] != b.y[j]),
                          "wrong second residual at a common point");
            ++k;
        }
    fuzz::require(k == p.s1.size() && k == p.s2.size(), "extra common points");

    const pairstats::PairStats st = pairstats::pair_statistics(p);
    try {
        pairstats::check_statistics(st, p.s1.size());
        const auto lines = pairstats::report_lines(static_cast<long long>(a.t.size()),
                                                   static_cast<long long>(b.t.size()),
                                                   static_cast<long long>(p.s1.size()), st);
        fuzz::require(lines.size() == 6, "not six report lines");
    } catch (const textio::Error& e) {
        fuzz::check_message(e.what(), 200);
    }
    return 0;
}
