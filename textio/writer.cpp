// Fixed-format and free-form writing: see textio.h.
#include "textio.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace textio {

namespace {

__extension__ typedef unsigned __int128 u128;

const std::uint64_t P10[10] = {1,      10,      100,      1000,      10000,
                               100000, 1000000, 10000000, 100000000, 1000000000};

// Writes s[0..n) right-justified in exactly w characters at p, or w
// asterisks when it does not fit; returns p + w.
char* right(char* p, const char* s, std::size_t n, std::size_t w) {
    if (n > w) {
        std::memset(p, '*', w);
    } else {
        std::memset(p, ' ', w - n);
        std::memcpy(p + (w - n), s, n);
    }
    return p + w;
}

// Rounds av * 10^d to an integer, exactly and ties to even, for
// 0 <= av < 1e9 and d <= 9. With av = m * 2^e (m an integer of at most 53
// bits), av * 10^d = m * 10^d * 2^e is formed exactly: in 64 bits for
// d <= 3 (m * 1000 < 2^63), in 128 bits otherwise.
std::uint64_t scaled_round(double av, int d) {
    std::uint64_t bits;
    std::memcpy(&bits, &av, sizeof bits);
    const int eb = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e;
    if (eb == 0) {
        e = -1074;  // subnormal
    } else {
        m |= std::uint64_t{1} << 52;
        e = eb - 1075;
    }
    if (d <= 3) {
        const std::uint64_t p = m * P10[d];
        if (e >= 0) return p << e;  // av < 1e9 keeps this below 1e12
        const int sh = -e;
        if (sh >= 64) return 0;  // p < 2^63 <= half: rounds to zero
        const std::uint64_t one = 1;
        const std::uint64_t r = p & ((one << sh) - 1), half = one << (sh - 1);
        std::uint64_t q = p >> sh;
        if (r > half || (r == half && (q & 1))) ++q;
        return q;
    }
    const u128 p = static_cast<u128>(m) * P10[d];
    if (e >= 0) return static_cast<std::uint64_t>(p << e);
    const int sh = -e;
    if (sh >= 120) return 0;  // p < 2^83: below 2^-37, rounds to zero
    const u128 one = 1;
    const u128 r = p & ((one << sh) - 1), half = one << (sh - 1);
    std::uint64_t q = static_cast<std::uint64_t>(p >> sh);
    if (r > half || (r == half && (q & 1))) ++q;
    return q;
}

// Writes Fw.d of v at p (w >= 0); returns p + w.
char* field_f(char* p, double v, int w, int d) {
    const std::size_t uw = static_cast<std::size_t>(w);
    if (std::isnan(v)) return right(p, "NaN", 3, uw);
    if (std::isinf(v)) return v > 0 ? right(p, "Inf", 3, uw) : right(p, "-Inf", 4, uw);
    if (d < 0) d = 0;
    const bool neg = std::signbit(v);
    const double av = std::fabs(v);
    char buf[400];
    std::string big;  // for more decimals than buf holds
    char* s;
    std::size_t n;
    if (av < 1e9 && d <= 9) {
        // Digits of the rounded av * 10^d, the point placed d from the right.
        std::uint64_t q = scaled_round(av, d);
        char* end = buf + sizeof buf;
        s = end;
        for (int k = 0; k < d; ++k) {
            *--s = static_cast<char>('0' + q % 10);
            q /= 10;
        }
        *--s = '.';  // a fixed-point field always shows its point
        do {
            *--s = static_cast<char>('0' + q % 10);
            q /= 10;
        } while (q);
        n = static_cast<std::size_t>(end - s);
    } else {
        // Exact decimal expansion of the binary value, correctly rounded to
        // d decimals (ties to even, as printf); the largest double has 309
        // integer digits. One character is kept free in front for the sign.
        const std::size_t need = static_cast<std::size_t>(d) + 312;
        char* b = buf + 1;
        if (need > sizeof buf - 1) {
            big.resize(need + 1);
            b = &big[1];
        }
        auto r = std::to_chars(b, b + need - 1, av, std::chars_format::fixed, d);
        s = b;
        n = static_cast<std::size_t>(r.ptr - b);
        if (d == 0) s[n++] = '.';
    }
    // Too wide: drop the optional zero before the decimal point.
    if (n + (neg ? 1 : 0) > uw && n > 1 && s[0] == '0' && s[1] == '.') {
        ++s;
        --n;
    }
    if (neg) {
        *--s = '-';
        ++n;
    }
    return right(p, s, n, uw);
}

char* field_i(char* p, long long v, int w) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return right(p, buf, static_cast<std::size_t>(r.ptr - buf), static_cast<std::size_t>(w));
}

char* field_a(char* p, std::string_view s, int w) {
    const std::size_t uw = static_cast<std::size_t>(w);
    // An empty view may hold a null pointer, which memcpy must not be given
    // even for zero bytes.
    if (s.empty()) {
        std::memset(p, ' ', uw);
    } else if (s.size() >= uw) {
        std::memcpy(p, s.data(), uw);
    } else {
        std::memset(p, ' ', uw - s.size());
        std::memcpy(p + (uw - s.size()), s.data(), s.size());
    }
    return p + uw;
}

// Appends a field of width w written by `write` (a callable taking the
// destination pointer).
template <typename Write>
void append_field(std::string& out, int w, Write write) {
    if (w <= 0) return;
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(w));
    write(&out[old]);
}

}  // namespace

void put_f(std::string& out, double v, int w, int d) {
    append_field(out, w, [&](char* p) { field_f(p, v, w, d); });
}

void put_i(std::string& out, long long v, int w) {
    append_field(out, w, [&](char* p) { field_i(p, v, w); });
}

void put_a(std::string& out, std::string_view s, int w) {
    if (w < 0) {
        out.append(s);
        return;
    }
    append_field(out, w, [&](char* p) { field_a(p, s, w); });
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
    for (const Desc& d : descs_) {
        if (d.kind == '\'') {
            fixed_width_ += d.literal.size();
        } else {
            if (d.w > 0) fixed_width_ += static_cast<std::size_t>(d.w);
            if (d.kind != 'X') ++nitems_;
        }
    }
}

void Layout::format(std::string& out, std::initializer_list<Item> items) const {
    if (items.size() != nitems_)
        throw std::invalid_argument(items.size() < nitems_ ? "layout has more fields than items"
                                                           : "more items than layout fields");
    // The line's width is known from the layout but for A fields without a
    // width: size the text once, then write every field in place.
    std::size_t width = fixed_width_;
    auto it = items.begin();
    for (const Desc& d : descs_) {
        if (d.kind == 'X' || d.kind == '\'') continue;
        if (d.kind == 'A' && d.w < 0 && it->kind == Item::TEXT) width += it->s.size();
        ++it;
    }
    const std::size_t old = out.size();
    out.resize(old + width);
    char* p = &out[old];
    it = items.begin();
    for (const Desc& d : descs_) {
        switch (d.kind) {
            case 'X':
                std::memset(p, ' ', static_cast<std::size_t>(d.w));
                p += d.w;
                continue;
            case '\'':
                std::memcpy(p, d.literal.data(), d.literal.size());
                p += d.literal.size();
                continue;
            default:
                break;
        }
        const Item& item = *it++;
        switch (d.kind) {
            case 'F':
                if (item.kind == Item::TEXT) {
                    out.resize(old);
                    throw std::invalid_argument("F field given a text");
                }
                p = field_f(p, item.kind == Item::INTEGER ? static_cast<double>(item.i) : item.d,
                            d.w, d.d);
                break;
            case 'I':
                if (item.kind != Item::INTEGER) {
                    out.resize(old);
                    throw std::invalid_argument("I field given a non-integer");
                }
                p = field_i(p, item.i, d.w);
                break;
            case 'A':
                if (item.kind != Item::TEXT) {
                    out.resize(old);
                    throw std::invalid_argument("A field given a number");
                }
                p = field_a(p, item.s, d.w < 0 ? static_cast<int>(item.s.size()) : d.w);
                break;
        }
    }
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

std::string free_number(double v) {
    return shortest(v);
}
std::string free_number(float v) {
    return shortest(v);
}

std::string free_line(std::initializer_list<Item> items) {
    std::string out = " ";
    bool first = true;
    for (const Item& item : items) {
        std::string piece;
        switch (item.kind) {
            case Item::NUMBER:
                piece = item.single ? free_number(static_cast<float>(item.d)) : free_number(item.d);
                break;
            case Item::INTEGER:
                piece = std::to_string(item.i);
                break;
            case Item::TEXT:
                piece.assign(item.s);
                break;
        }
        if (!first && !piece.empty() && out.back() != ' ' && piece.front() != ' ') out += ' ';
        out += piece;
        first = false;
    }
    return out;
}

// ---------------------------------------------------------------- files

namespace {

[[noreturn]] void cannot(const char* what, const std::string& path, int err) {
    throw Error(std::string("cannot ") + what + " " + quoted(path) + ": " + std::strerror(err));
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file that `path` names, its symbolic links followed (a relative link
// is relative to the link's folder). A dangling link gives the name that
// writing through it would create.
std::string final_target(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0) cannot("create", path, errno);
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        p = (link[0] == '/' || p.find('/') == std::string::npos) ? link : folder_of(p) + "/" + link;
    }
    cannot("create", path, ELOOP);
}

}  // namespace

OutFile::~OutFile() {
    discard();
}

void OutFile::discard() {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

void OutFile::open(const std::string& path) {
    discard();
    path_ = path;
    failed_ = false;
    saved_errno_ = 0;
    target_ = final_target(path);
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) cannot("create", path, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe has no content to keep: write to it directly.
        fp_ = std::fopen(target_.c_str(), "w");
        if (!fp_) cannot("create", path, errno);
    } else {
        std::string tmpl = target_ + ".tmpXXXXXX";
        const int fd = ::mkstemp(&tmpl[0]);
        if (fd < 0) cannot("create", path, errno);
        temp_ = tmpl;
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        fp_ = ::fdopen(fd, "w");
        if (!fp_) {
            const int e = errno;
            ::close(fd);
            discard();
            cannot("create", path, e);
        }
    }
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
    if (failed_) {
        discard();
        cannot("write", path_, saved_errno_);
    }
}

void OutFile::commit() {
    if (fp_) close();
    if (temp_.empty()) return;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        discard();
        cannot("replace", path_, e);
    }
    temp_.clear();
}

void print_line(std::string_view line) {
    errno = 0;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (std::ferror(stdout)) stdout_failed();
}

}  // namespace textio
