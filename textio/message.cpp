// Message texts: "expected ..., found ..." and input text made printable.
#include "textio.h"

#include <cstdint>
#include <cstdio>

namespace textio {

namespace {

// Code point of the UTF-8 sequence at text[i] and its length; false for a
// byte that does not start a well-formed sequence (overlong forms and
// surrogates included).
bool decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp, std::size_t& len) {
    // b(k) reads byte k of the sequence as unsigned, so the masks below compare correctly for
    // bytes from 0x80 up.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        cp = c;
        len = 1;
        return true;
    }
    std::size_t n;
    std::uint32_t min;
    // The lead byte's high bits give the length and leave only its payload bits: 110xxxxx for two
    // bytes, 1110xxxx for three, 11110xxx for four. A continuation byte, or 0xf8 and above, starts
    // no sequence.
    if ((c & 0xe0) == 0xc0) {
        n = 2;
        cp = c & 0x1f;
        min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3;
        cp = c & 0x0f;
        min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is refused before any continuation byte past the
    // end is read.
    if (i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xc0) != 0x80) return false;
        cp = (cp << 6) | (b(k) & 0x3f);
    }
    // Example: C0 80 decodes to 0, below the two-byte minimum 0x80, so the overlong form is
    // refused; ED A0 80 gives 0xD800, a surrogate, and is refused too.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    len = n;
    return true;
}

std::string code_point(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Words for the characters that show as nothing, or as a blank that is not
// one, on a terminal.
const char* invisible_words(std::uint32_t cp) {
    switch (cp) {
        case 0x00:
            return "a NUL character";
        case 0x09:
            return "a tab";
        case 0x0a:
            return "a line feed";
        case 0x0d:
            return "a carriage return";
        case 0x1b:
            return "an escape character";
        case 0x7f:
            return "a delete character";
        case 0xa0:
            return "a no-break space";
        case 0xad:
            return "a soft hyphen";
        case 0x2007:
            return "a figure space";
        case 0x200b:
            return "a zero-width space";
        case 0x200c:
            return "a zero-width non-joiner";
        case 0x200d:
            return "a zero-width joiner";
        case 0x200e:
            return "a left-to-right mark";
        case 0x200f:
            return "a right-to-left mark";
        case 0x2028:
            return "a line separator";
        case 0x2029:
            return "a paragraph separator";
        case 0x202f:
            return "a narrow no-break space";
        case 0x2060:
            return "a word joiner";
        case 0x3000:
            return "an ideographic space";
        case 0xfeff:
            return "a byte-order mark";
        default:
            break;
    }
    // Controls not named above share one description: C0 below 0x20 and C1 from 0x80 to 0x9f.
    if (cp < 0x20 || (cp >= 0x80 && cp < 0xa0)) return "a control character";
    if (cp >= 0x2000 && cp <= 0x200a) return "a typographic space";
    if (cp >= 0x202a && cp <= 0x202e) return "a text-direction mark";
    if (cp >= 0x2066 && cp <= 0x2069) return "a text-direction mark";
    if (cp >= 0xfff0 && cp <= 0xffff) return "a special character";
    return nullptr;
}

// Appends the escaped form of one byte.
void escape(std::string& out, unsigned char c) {
    static const char HEX[] = "0123456789abcdef";
    out += "\\x";
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

// The rendering of text for a message, cut at SHOWN_MAX characters (`cut`
// tells whether it was); `quote` is escaped as well when it is not 0.
std::string render(std::string_view text, char quote, bool& cut) {
    std::string out;
    cut = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::string piece;
        // Backslash and the given quote are preceded by a backslash so the text stays readable
        // inside its quotes. Other printable ASCII stays as it is, and every other byte, UTF-8
        // included, becomes \xHH.
        if (c == '\\' || (quote && c == static_cast<unsigned char>(quote))) {
            piece = {'\\', static_cast<char>(c)};
        } else if (c >= 0x20 && c < 0x7f) {
            piece = static_cast<char>(c);
        } else {
            escape(piece, c);
        }
        // The limit counts output bytes, not input characters, and a piece is never split: an
        // escape that would pass SHOWN_MAX is left out whole.
        if (out.size() + piece.size() > SHOWN_MAX) {
            cut = true;
            return out;
        }
        out += piece;
    }
    return out;
}

}  // namespace

std::string expected_found(std::string_view expected, std::string_view found) {
    std::string s = "expected ";
    s += expected;
    s += ", found ";
    s += found;
    return s;
}

std::string printable(std::string_view text) {
    bool cut = false;
    std::string s = render(text, 0, cut);
    // The "..." goes after the limit, so a cut text can be up to three bytes longer than
    // SHOWN_MAX.
    if (cut) s += "...";
    return s;
}

std::string invisible_name(std::string_view text, std::size_t i, std::size_t& len) {
    std::uint32_t cp = 0;
    // A byte that starts no well-formed sequence is named by itself with len 1, so the caller's
    // scan moves on by one byte.
    if (!decode_utf8(text, i, cp, len)) {
        len = 1;
        std::string s = "a byte that is not UTF-8 text (";
        escape(s, static_cast<unsigned char>(text[i]));
        return s + ")";
    }
    const char* words = invisible_words(cp);
    // An empty result means the character shows normally, and quoted() relies on this to go on to
    // the next one.
    if (!words) return {};
    return std::string(words) + " (" + code_point(cp) + ")";
}

std::string quoted(std::string_view text, std::size_t column) {
    bool cut = false;
    std::string s = "\"" + render(text, '"', cut) + "\"";
    if (cut) s += "...";
    // The scan steps by whole UTF-8 characters and names only the first invisible or malformed
    // one. The byte offset i is added to `column`: column 5 and offset 3 give "at column 8", while
    // column 0 names no column.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const std::string name = invisible_name(text, i, len);
        if (!name.empty()) {
            s += " (" + name;
            if (column > 0) s += " at column " + std::to_string(column + i);
            s += ")";
            break;
        }
        i += len;
    }
    return s;
}

}  // namespace textio
