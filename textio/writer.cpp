// Fixed-format and free-form writing: see textio.h.
#include "textio.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace textio {

namespace {

void put_stars(std::string& out, int w) {
    if (w > 0) out.append(static_cast<std::size_t>(w), '*');
}

void put_right(std::string& out, const char* s, std::size_t n, int w) {
    if (n > static_cast<std::size_t>(w < 0 ? 0 : w)) {
        put_stars(out, w);
        return;
    }
    out.append(static_cast<std::size_t>(w) - n, ' ');
    out.append(s, n);
}

__extension__ typedef unsigned __int128 u128;

// Fast exact path of put_f for |v| < 1e9 and d <= 9: with v = m * 2^e
// (m an integer of at most 53 bits), v * 10^d = m * 10^d * 2^e is formed
// exactly in 128 bits and rounded to an integer, ties to even. Writes the
// digits, without sign, ending at `end`; returns where they start.
char* fixed_digits(char* end, double av, int d) {
    static const std::uint64_t P10[10] = {1,       10,       100,       1000,       10000,
                                          100000,  1000000,  10000000,  100000000,  1000000000};
    std::uint64_t bits;
    std::memcpy(&bits, &av, sizeof bits);
    int eb = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e;
    if (eb == 0) {
        e = -1074;  // subnormal
    } else {
        m |= std::uint64_t{1} << 52;
        e = eb - 1075;
    }
    u128 p = static_cast<u128>(m) * P10[d];
    std::uint64_t q;
    if (e >= 0) {
        q = static_cast<std::uint64_t>(p << e);
    } else if (-e >= 120) {
        q = 0;  // below 2^-37 after scaling: rounds to zero
    } else {
        int sh = -e;
        u128 one = 1;
        u128 r = p & ((one << sh) - 1);
        u128 half = one << (sh - 1);
        q = static_cast<std::uint64_t>(p >> sh);
        if (r > half || (r == half && (q & 1))) ++q;
    }
    std::uint64_t ip = q / P10[d];
    std::uint64_t fr = q % P10[d];
    char* s = end;
    if (d == 0) {
        *--s = '.';
    } else {
        for (int k = 0; k < d; ++k) {
            *--s = static_cast<char>('0' + fr % 10);
            fr /= 10;
        }
        *--s = '.';
    }
    do {
        *--s = static_cast<char>('0' + ip % 10);
        ip /= 10;
    } while (ip);
    return s;
}

}  // namespace

void put_f(std::string& out, double v, int w, int d) {
    if (std::isnan(v)) {
        put_right(out, "NaN", 3, w);
        return;
    }
    if (std::isinf(v)) {
        if (v > 0)
            put_right(out, "Inf", 3, w);
        else
            put_right(out, "-Inf", 4, w);
        return;
    }
    if (d < 0) d = 0;
    bool neg = std::signbit(v);
    double av = std::fabs(v);
    char buf[64];
    char* s;
    std::size_t n;
    if (av < 1e9 && d <= 9) {
        char* end = buf + sizeof buf;
        s = fixed_digits(end, av, d);
        n = static_cast<std::size_t>(end - s);
    } else {
        // General path: exact decimal expansion of the binary value,
        // correctly rounded to d decimals (ties to even, as printf).
        std::string big(static_cast<std::size_t>(d) + 330, '\0');
        auto r = std::to_chars(big.data(), big.data() + big.size(), av, std::chars_format::fixed, d);
        std::size_t bn = static_cast<std::size_t>(r.ptr - big.data());
        if (d == 0) big[bn++] = '.';
        if (bn + (neg ? 1 : 0) > static_cast<std::size_t>(w < 0 ? 0 : w)) {
            put_stars(out, w);
            return;
        }
        out.append(static_cast<std::size_t>(w) - bn - (neg ? 1 : 0), ' ');
        if (neg) out += '-';
        out.append(big.data(), bn);
        return;
    }
    // Too wide: drop the optional zero before the decimal point.
    if (n + (neg ? 1 : 0) > static_cast<std::size_t>(w) && n > 1 && s[0] == '0' && s[1] == '.') {
        ++s;
        --n;
    }
    if (neg) {
        *--s = '-';
        ++n;
    }
    put_right(out, s, n, w);
}

void put_i(std::string& out, long long v, int w) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    put_right(out, buf, static_cast<std::size_t>(r.ptr - buf), w);
}

void put_a(std::string& out, std::string_view s, int w) {
    if (w < 0) {
        out.append(s);
        return;
    }
    std::size_t uw = static_cast<std::size_t>(w);
    if (s.size() >= uw) {
        out.append(s.substr(0, uw));
    } else {
        out.append(uw - s.size(), ' ');
        out.append(s);
    }
}

void put_x(std::string& out, int n) {
    if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

Layout::Layout(std::string_view layout) {
    std::string_view s = layout;
    auto bad = [&](const char* why) {
        throw std::invalid_argument("bad layout \"" + std::string(layout) + "\": " + why);
    };
    if (!s.empty() && s.front() == '(') {
        if (s.back() != ')') bad("no closing parenthesis");
        s = s.substr(1, s.size() - 2);
    }
    std::size_t i = 0;
    auto number = [&]() {
        int v = 0;
        bool any = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i] - '0');
            ++i;
            any = true;
        }
        return any ? v : -1;
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == ',') {
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            std::size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) bad("unterminated text");
            descs_.push_back({'\'', 0, 0, std::string(s.substr(i + 1, end - i - 1))});
            i = end + 1;
            continue;
        }
        int count = number();
        if (i >= s.size()) bad("descriptor missing");
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
        if (kind == 'X') {
            descs_.push_back({'X', count < 0 ? 1 : count, 0, {}});
            continue;
        }
        if (count < 0) count = 1;
        Desc d{kind, 0, 0, {}};
        if (kind == 'F') {
            d.w = number();
            if (i >= s.size() || s[i] != '.') bad("F needs w.d");
            ++i;
            d.d = number();
            if (d.w < 0 || d.d < 0) bad("F needs w.d");
        } else if (kind == 'I') {
            d.w = number();
            if (d.w < 0) bad("I needs a width");
        } else if (kind == 'A') {
            d.w = number();  // -1: the text's own length
        } else {
            bad("unknown descriptor");
        }
        for (int k = 0; k < count; ++k) descs_.push_back(d);
    }
}

void Layout::format(std::string& out, std::initializer_list<Item> items) const {
    auto it = items.begin();
    for (const Desc& d : descs_) {
        if (d.kind == 'X') {
            put_x(out, d.w);
            continue;
        }
        if (d.kind == '\'') {
            out.append(d.literal);
            continue;
        }
        if (it == items.end()) throw std::invalid_argument("layout has more fields than items");
        const Item& item = *it++;
        switch (d.kind) {
        case 'F':
            if (item.kind == Item::TEXT) throw std::invalid_argument("F field given a text");
            put_f(out, item.kind == Item::INTEGER ? static_cast<double>(item.i) : item.d, d.w, d.d);
            break;
        case 'I':
            if (item.kind != Item::INTEGER) throw std::invalid_argument("I field given a non-integer");
            put_i(out, item.i, d.w);
            break;
        case 'A':
            if (item.kind != Item::TEXT) throw std::invalid_argument("A field given a number");
            put_a(out, item.s, d.w);
            break;
        }
    }
    if (it != items.end()) throw std::invalid_argument("more items than layout fields");
}

std::string Layout::line(std::initializer_list<Item> items) const {
    std::string s;
    format(s, items);
    return s;
}

namespace {

template <typename T>
std::string shortest(T v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string free_number(double v) { return shortest(v); }
std::string free_number(float v) { return shortest(v); }

std::string free_line(std::initializer_list<Item> items) {
    std::string out = " ";
    bool first = true;
    for (const Item& item : items) {
        std::string piece;
        switch (item.kind) {
        case Item::NUMBER:
            piece = item.single ? free_number(static_cast<float>(item.d)) : free_number(item.d);
            break;
        case Item::INTEGER: piece = std::to_string(item.i); break;
        case Item::TEXT: piece.assign(item.s); break;
        }
        if (!first && !piece.empty() && out.back() != ' ' && piece.front() != ' ') out += ' ';
        out += piece;
        first = false;
    }
    return out;
}

// ---------------------------------------------------------------- files

OutFile::~OutFile() {
    if (fp_) std::fclose(fp_);
}

void OutFile::open(const std::string& path) {
    path_ = path;
    failed_ = false;
    fp_ = std::fopen(path.c_str(), "w");
    if (!fp_) throw Error("cannot create \"" + path + "\": " + std::strerror(errno));
    std::setvbuf(fp_, nullptr, _IOFBF, 1 << 16);
}

void OutFile::check(bool ok) {
    if (!ok && !failed_) {
        failed_ = true;
        saved_errno_ = errno ? errno : EIO;
    }
}

void OutFile::line(std::string_view line) {
    check(std::fwrite(line.data(), 1, line.size(), fp_) == line.size());
    check(std::fputc('\n', fp_) != EOF);
}

void OutFile::write(std::string_view text) {
    check(std::fwrite(text.data(), 1, text.size(), fp_) == text.size());
}

void OutFile::close() {
    if (!fp_) return;
    errno = 0;
    check(std::fflush(fp_) == 0);
    check(!std::ferror(fp_));
    int rc = std::fclose(fp_);
    fp_ = nullptr;
    check(rc == 0);
    if (failed_) throw Error("cannot write \"" + path_ + "\": " + std::strerror(saved_errno_));
}

void print_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (std::ferror(stdout)) throw Error(std::string("cannot write standard output: ") + std::strerror(errno));
}

void finish_stdout() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        int e = errno ? errno : EIO;
        throw Error(std::string("cannot write standard output: ") + std::strerror(e));
    }
}

}  // namespace textio
