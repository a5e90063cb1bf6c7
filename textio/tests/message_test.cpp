// Message texts: input made printable, cut, and invisible characters named.
#include "textio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Message, QuotedTextIsPrintableCutAndNamed) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t column;
        std::string expected;
    };
    // A column of 0 adds no position; otherwise a named character is placed at the given column
    // plus its byte offset, for example 7 + 3 = 10 for the no-break space at offset 3 and 1 + 2 =
    // 3 for the NUL.
    const Case cases[] = {
        {"plain text", "12.3.4", 0, "\"12.3.4\""},
        {"backslash and quote escaped", "a\\b\"c", 0, "\"a\\\\b\\\"c\""},
        {"no-break space named with its column",
         "1.5\xc2\xa0"
         "2",
         7, "\"1.5\\xc2\\xa02\" (a no-break space (U+00A0) at column 10)"},
        {"byte-order mark inside a text",
         "\xef\xbb\xbf"
         "ABCD",
         0, "\"\\xef\\xbb\\xbfABCD\" (a byte-order mark (U+FEFF))"},
        {"NUL does not end the text", std::string("AB\0CD", 5), 1,
         "\"AB\\x00CD\" (a NUL character (U+0000) at column 3)"},
        {"visible UTF-8 is escaped but not named", "Z\xc3\xbcrich", 0, "\"Z\\xc3\\xbcrich\""},
        {"overlong UTF-8 is not UTF-8", "\xc0\xa0", 0,
         "\"\\xc0\\xa0\" (a byte that is not UTF-8 text (\\xc0))"},
        {"40 characters kept whole", std::string(40, 'x'), 0, "\"" + std::string(40, 'x') + "\""},
        {"41 characters cut", std::string(41, 'x'), 0, "\"" + std::string(40, 'x') + "\"..."},
        {"an escape is never split", std::string(38, 'x') + "\x01", 0,
         "\"" + std::string(38, 'x') + "\"... (a control character (U+0001))"},
    };
    // In the last case the "\x01" escape would take the quoted text from 38 to 42 characters, over
    // the limit of 40, so it is left out whole, and the control character is still named after the
    // ellipsis.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(textio::quoted(c.text, c.column), c.expected);
    }
    // printable escapes the same bytes as quoted but adds no quotes, cut or names.
    EXPECT_EQ(textio::printable("dir/\x7f"
                                "file"),
              "dir/\\x7ffile");
    EXPECT_EQ(textio::expected_found("a number (epoch)", "\"x\""),
              "expected a number (epoch), found \"x\"");
}

}  // namespace
