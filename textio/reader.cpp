// Free-form (list-directed) reading of text files: see textio.h.
#include "textio.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace textio {

namespace {

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\f' || c == '\v';
}

// Quotes a found value for a message, shortening a very long one.
std::string quoted_value(std::string_view v, bool was_quoted) {
    constexpr std::size_t MAXSHOWN = 40;
    std::string s(v.substr(0, MAXSHOWN));
    if (v.size() > MAXSHOWN) s += "...";
    if (was_quoted) return "the quoted text '" + s + "'";
    return "\"" + s + "\"";
}

std::string describe(const char* what, const char* label) {
    std::string s = what;
    if (label && *label) {
        s += " (";
        s += label;
        s += ")";
    }
    return s;
}

// Parses a whole token as a floating-point number of type T: integer, fixed
// or exponent form, with an E or D exponent and an optional sign; also NaN
// and Inf. Returns false when the token is not such a number or overflows.
template <typename T>
bool parse_real(std::string_view tok, T& value) {
    char buf[128];
    if (tok.empty() || tok.size() >= sizeof buf) return false;
    std::size_t n = 0;
    std::size_t i = 0;
    if (tok[0] == '+') i = 1;  // from_chars takes no plus sign
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-') && i == 1) return false;
    for (; i < tok.size(); ++i) {
        char c = tok[i];
        buf[n++] = (c == 'd' || c == 'D') ? 'e' : c;  // D exponent of double precision
    }
    if (n == 0) return false;
    T v{};
    auto [ptr, ec] = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (ptr != buf + n) return false;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as a tiny or zero value; overflow is refused.
        buf[n] = '\0';
        char* end = nullptr;
        errno = 0;
        double d = std::strtod(buf, &end);
        if (end != buf + n) return false;
        v = static_cast<T>(d);
        if (std::isinf(v)) return false;
    } else if (ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

bool parse_int(std::string_view tok, int& value) {
    std::size_t i = (!tok.empty() && tok[0] == '+') ? 1 : 0;
    if (i < tok.size() && tok[i] == '-' && i == 1) return false;
    const char* first = tok.data() + i;
    const char* last = tok.data() + tok.size();
    if (first == last) return false;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last) return false;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

Reader::Reader(const std::string& path, const std::string& what) : owned_(true), name_(path) {
    fp_ = std::fopen(path.c_str(), "r");
    if (!fp_) {
        throw Error("cannot open " + what + " \"" + path + "\": " + std::strerror(errno));
    }
}

Reader::Reader(std::FILE* stream, const std::string& name) : fp_(stream), owned_(false), name_(name) {}

Reader::~Reader() {
    if (owned_ && fp_) std::fclose(fp_);
    std::free(buf_);
}

bool Reader::next_line() {
    errno = 0;
    ssize_t n = ::getline(&buf_, &cap_, fp_);
    if (n < 0) {
        have_line_ = false;
        if (std::ferror(fp_)) {
            int e = errno ? errno : EIO;
            throw Error("cannot read \"" + name_ + "\": " + std::strerror(e));
        }
        return false;
    }
    len_ = static_cast<std::size_t>(n);
    while (len_ > 0 && (buf_[len_ - 1] == '\n' || buf_[len_ - 1] == '\r')) --len_;
    pos_ = 0;
    ++line_no_;
    have_line_ = true;
    return true;
}

bool Reader::next_token(std::string_view& tok, bool& quoted) {
    for (;;) {
        if (!have_line_ && !next_line()) return false;
        while (pos_ < len_ && is_separator(buf_[pos_])) ++pos_;
        if (pos_ >= len_) {
            have_line_ = false;  // value continues on the next line
            continue;
        }
        char c = buf_[pos_];
        if (c == '\'' || c == '"') {
            // Quoted text: runs to the matching quote; a doubled quote stands
            // for one. An unclosed quote runs to the end of the line.
            unquoted_.clear();
            std::size_t i = pos_ + 1;
            while (i < len_) {
                if (buf_[i] == c) {
                    if (i + 1 < len_ && buf_[i + 1] == c) {
                        unquoted_ += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                unquoted_ += buf_[i++];
            }
            pos_ = i;
            tok = unquoted_;
            quoted = true;
            return true;
        }
        std::size_t start = pos_;
        while (pos_ < len_ && !is_separator(buf_[pos_])) ++pos_;
        tok = std::string_view(buf_ + start, pos_ - start);
        quoted = false;
        return true;
    }
}

void Reader::read_field(const Field& f, std::string_view tok, bool quoted) {
    switch (f.kind) {
    case Field::INTEGER:
        if (quoted || !parse_int(tok, *static_cast<int*>(f.target)))
            fail("expected " + describe("an integer", f.label) + ", found " + quoted_value(tok, quoted));
        break;
    case Field::DOUBLE:
        if (quoted || !parse_real(tok, *static_cast<double*>(f.target)))
            fail("expected " + describe("a number", f.label) + ", found " + quoted_value(tok, quoted));
        break;
    case Field::FLOAT:
        if (quoted || !parse_real(tok, *static_cast<float*>(f.target)))
            fail("expected " + describe("a number", f.label) + ", found " + quoted_value(tok, quoted));
        break;
    case Field::TEXT: {
        std::string& s = *static_cast<std::string*>(f.target);
        std::size_t w = static_cast<std::size_t>(f.width);
        s.assign(tok.substr(0, w));
        s.resize(w, ' ');
        break;
    }
    }
}

bool Reader::record(std::initializer_list<Field> fields) {
    for (const Field& f : fields) {
        std::string_view tok;
        bool quoted = false;
        if (!next_token(tok, quoted)) return false;
        read_field(f, tok, quoted);
    }
    have_line_ = false;  // the rest of the last line is skipped
    return true;
}

bool Reader::name_line(std::string& name, std::size_t width) {
    if (!next_line()) return false;
    std::size_t n = len_ < width ? len_ : width;
    while (n > 0 && (buf_[n - 1] == ' ' || buf_[n - 1] == '\t')) --n;
    name.assign(buf_, n);
    have_line_ = false;
    return true;
}

void Reader::fail(const std::string& message) const {
    throw Error(name_ + ":" + std::to_string(line_no_) + ": " + message);
}

void Reader::fail_end(const std::string& expected) const {
    if (line_no_ == 0) throw Error(name_ + ": file is empty, expected " + expected);
    throw Error(name_ + ": unexpected end of file after line " + std::to_string(line_no_) +
                ", expected " + expected);
}

}  // namespace textio
