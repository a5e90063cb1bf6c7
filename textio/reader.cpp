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

// Length of the separator that starts at buf[i] (i < len): 1 for a blank,
// tab, comma or line-end character, 2 for a no-break space in UTF-8
// (C2 A0), 0 for anything else.
std::size_t separator_at(const char* buf, std::size_t i, std::size_t len) {
    if (is_separator(buf[i])) return 1;
    if (buf[i] == '\xc2' && i + 1 < len && buf[i + 1] == '\xa0') return 2;
    return 0;
}

bool has_control(std::string_view s) {
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Quotes a found value for a message.
std::string quoted_value(std::string_view v, bool was_quoted, std::size_t column) {
    if (was_quoted) return "the quoted text " + quoted(v, column);
    return quoted(v, column);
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

// Outcome of reading a token as a number.
enum class Parse { OK, NOT_A_NUMBER, OUT_OF_RANGE, NOT_FINITE };

// Parses a whole token as a floating-point number of type T: integer, fixed
// or exponent form, with an E or D exponent and an optional sign; also NaN
// and Inf, which are reported as not finite. The decimal text is rounded
// once, directly to T. A value beyond the range of T is refused; one below
// it reads as a tiny or zero value.
template <typename T>
Parse parse_real(std::string_view tok, T& value) {
    std::size_t i = 0;
    if (!tok.empty() && tok[0] == '+') i = 1;  // from_chars takes no plus sign
    if (i == 1 && tok.size() > 1 && (tok[1] == '+' || tok[1] == '-')) return Parse::NOT_A_NUMBER;
    if (i >= tok.size()) return Parse::NOT_A_NUMBER;
    std::string text(tok.substr(i));
    for (char& c : text)
        if (c == 'd' || c == 'D') c = 'e';  // D exponent of double precision
    const char* first = text.data();
    const char* last = first + text.size();
    T v{};
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ptr != last) return Parse::NOT_A_NUMBER;
    if (ec == std::errc::result_out_of_range) {
        errno = 0;
        char* end = nullptr;
        const double d = std::strtod(first, &end);
        if (end != last) return Parse::NOT_A_NUMBER;
        v = static_cast<T>(d);
        if (std::isinf(v)) return Parse::OUT_OF_RANGE;
    } else if (ec != std::errc()) {
        return Parse::NOT_A_NUMBER;
    }
    if (!std::isfinite(v)) return Parse::NOT_FINITE;
    value = v;
    return Parse::OK;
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
        throw Error("cannot open " + what + " " + quoted(path) + ": " + std::strerror(errno));
    }
}

Reader::Reader(std::FILE* stream, const std::string& name)
    : fp_(stream), owned_(false), name_(name) {}

Reader::~Reader() {
    if (owned_ && fp_) std::fclose(fp_);
    std::free(buf_);
}

bool Reader::next_line() {
    do {
        errno = 0;
        ssize_t n = ::getline(&buf_, &cap_, fp_);
        if (n < 0) {
            have_line_ = false;
            if (std::ferror(fp_)) {
                int e = errno ? errno : EIO;
                throw Error("cannot read " + quoted(name_) + ": " + std::strerror(e));
            }
            return false;
        }
        len_ = static_cast<std::size_t>(n);
        // A byte-order mark at the start of the file is not part of its
        // text (and must go before a comment mark is looked for).
        if (line_no_ == 0 && len_ >= 3 && std::memcmp(buf_, "\xef\xbb\xbf", 3) == 0) {
            std::memmove(buf_, buf_ + 3, len_ - 3);
            len_ -= 3;
        }
        while (len_ > 0 && (buf_[len_ - 1] == '\n' || buf_[len_ - 1] == '\r')) --len_;
        pos_ = 0;
        ++line_no_;
    } while (is_comment_line());
    have_line_ = true;
    return true;
}

bool Reader::is_comment_line() const {
    if (comment_ == '\0') return false;
    std::size_t i = 0;
    while (i < len_ && (buf_[i] == ' ' || buf_[i] == '\t')) ++i;
    return i < len_ && buf_[i] == comment_;
}

bool Reader::next_token(std::string_view& tok, bool& quoted) {
    for (;;) {
        if (!have_line_ && !next_line()) return false;
        while (pos_ < len_) {
            const std::size_t n = separator_at(buf_, pos_, len_);
            if (n == 0) break;
            pos_ += n;
        }
        if (pos_ >= len_) {
            have_line_ = false;  // value continues on the next line
            continue;
        }
        column_ = pos_ + 1;
        char c = buf_[pos_];
        if (c == '\'' || c == '"') {
            ++column_;  // the text starts after the quote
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
        while (pos_ < len_ && separator_at(buf_, pos_, len_) == 0) ++pos_;
        tok = std::string_view(buf_ + start, pos_ - start);
        quoted = false;
        return true;
    }
}

template <typename T>
void Reader::read_real(const Field& f, std::string_view tok, bool quoted, T& target,
                       const char* precision) {
    const Parse r = quoted ? Parse::NOT_A_NUMBER : parse_real(tok, target);
    if (r == Parse::OK) return;
    const std::string found = quoted_value(tok, quoted, column_);
    if (r == Parse::NOT_A_NUMBER) fail(expected_found(describe("a number", f.label), found));
    if (r == Parse::NOT_FINITE) fail(expected_found(describe("a finite number", f.label), found));
    fail(expected_found(
        describe("a number", f.label) + " within the range of " + precision + " precision", found));
}

void Reader::read_field(const Field& f, std::string_view tok, bool quoted) {
    switch (f.kind) {
        case Field::INTEGER:
            if (quoted || !parse_int(tok, *static_cast<int*>(f.target)))
                fail(expected_found(describe("an integer", f.label),
                                    quoted_value(tok, quoted, column_)));
            break;
        case Field::DOUBLE:
            read_real(f, tok, quoted, *static_cast<double*>(f.target), "double");
            break;
        case Field::FLOAT:
            read_real(f, tok, quoted, *static_cast<float*>(f.target), "single");
            break;
        case Field::TEXT: {
            if (has_control(tok))
                fail(expected_found(describe("a text", f.label) + " without control characters",
                                    quoted_value(tok, quoted, column_)));
            std::string& s = *static_cast<std::string*>(f.target);
            std::size_t w = static_cast<std::size_t>(f.width);
            s.assign(tok.substr(0, w));
            s.resize(w, ' ');
            break;
        }
    }
}

bool Reader::record(std::initializer_list<Field> fields) {
    found_.resize(fields.size());
    found_text_.clear();
    std::size_t i = 0;
    for (const Field& f : fields) {
        std::string_view tok;
        bool quoted = false;
        if (!next_token(tok, quoted)) return false;
        Found& where = found_[i++];
        where.start = found_text_.size();
        where.size = tok.size();
        found_text_.append(tok);
        where.line = line_no_;
        where.column = column_;
        read_field(f, tok, quoted);
    }
    have_line_ = false;  // the rest of the last line is skipped
    return true;
}

bool Reader::name_line(std::string& name, std::size_t width) {
    if (!next_line()) return false;
    std::size_t n = len_ < width ? len_ : width;
    for (;;) {
        if (n > 0 && (buf_[n - 1] == ' ' || buf_[n - 1] == '\t'))
            --n;
        else if (n > 1 && buf_[n - 2] == '\xc2' && buf_[n - 1] == '\xa0')
            n -= 2;  // a trailing no-break space is a trailing blank
        else
            break;
    }
    name.assign(buf_, n);
    have_line_ = false;
    if (has_control(name))
        fail(expected_found("a file name without control characters", quoted(name, 1)));
    return true;
}

void Reader::fail(const std::string& message) const {
    throw Error(printable(name_) + ":" + std::to_string(line_no_) + ": " + message);
}

std::string_view Reader::found(std::size_t i) const {
    const Found& f = found_.at(i);
    return std::string_view(found_text_).substr(f.start, f.size);
}

long Reader::found_line(std::size_t i) const {
    return found_.at(i).line;
}

void Reader::refuse(std::size_t i, std::string_view expected) const {
    const Found& f = found_.at(i);
    throw Error(
        printable(name_) + ":" + std::to_string(f.line) + ": " +
        expected_found(expected,
                       quoted(std::string_view(found_text_).substr(f.start, f.size), f.column)));
}

void Reader::fail_end(const std::string& expected) const {
    if (line_no_ == 0)
        throw Error(printable(name_) + ": " + expected_found(expected, "an empty file"));
    throw Error(printable(name_) + ": " +
                expected_found(expected + " after line " + std::to_string(line_no_),
                               "the end of the file"));
}

}  // namespace textio
