// Free-form reading: separators, continuation lines, texts, numbers, errors.
#include "textio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport.h"

namespace {

// A scratch file holding `content`, removed at the end of the test.
class TempFile {
  public:
    // dir_ is declared before path_, so it is built first and path_ can be taken from it; the
    // content is written only after both exist.
    explicit TempFile(const std::string& content) : path_(dir_.file("input")) {
        dir_.write("input", content);
    }
    const std::string& path() const { return path_; }

  private:
    testsupport::ScratchDir dir_;
    std::string path_;
};

// One velocity-file record: seven numbers, then a name of width 4.
struct Site {
    double lon, lat, ve, vn, se, sn, rho;
    std::string name;
};

// Reads velocity-file records until the end of the file.
std::vector<Site> read_sites(const std::string& content) {
    // r is declared after f and so destroyed first, closing the file before the scratch file goes.
    TempFile f(content);
    textio::Reader r(f.path(), "velocity file");
    std::vector<Site> sites;
    Site s;
    // s is reused for every record; a record that the end of the file cuts short returns false and
    // is never pushed, though s may hold some of its values.
    while (r.record({textio::number(s.lon), textio::number(s.lat), textio::number(s.ve),
                     textio::number(s.vn), textio::number(s.se), textio::number(s.sn),
                     textio::number(s.rho), textio::text(s.name, 4)}))
        sites.push_back(s);
    return sites;
}

TEST(Reader, RecordForms) {
    struct Case {
        const char* label;
        const char* content;
        std::size_t count;
        double lon_last;
        const char* name_last;
    };
    // Names have width 4, so a shorter one is expected blank-padded, as with "A B " and "AB  ",
    // and a longer one is cut.
    const Case cases[] = {
        {"blanks", "1 2 3 4 5 6 0.1 ABCD\n", 1, 1.0, "ABCD"},
        {"commas and tabs", "1,2,\t3 , 4,5,6,0.1,ABCD\n", 1, 1.0, "ABCD"},
        {"continuation over lines and a blank line", "1 2 3\n\n4 5 6\n0.1 ABCD\n", 1, 1.0, "ABCD"},
        {"text after the last value skipped",
         "1 2 3 4 5 6 0.1 ABCD trailing words 9 9\n7 2 3 4 5 6 0 EFGH\n", 2, 7.0, "EFGH"},
        {"blank lines between records", "\n\n1 2 3 4 5 6 0 AAAA\n   \n\n2 2 3 4 5 6 0 BBBB\n", 2,
         2.0, "BBBB"},
        {"record cut short by the end of the file is dropped",
         "1 2 3 4 5 6 0 AAAA\n2 2 3 4 5 6 0\n", 1, 1.0, "AAAA"},
        {"no newline at the end", "1 2 3 4 5 6 0 AAAA", 1, 1.0, "AAAA"},
        {"exponent forms", "1.5E1 2d0 3.D+0 4e-1 .5 5. -0.1D0 ABCD\n", 1, 15.0, "ABCD"},
        {"quoted name with a blank", "1 2 3 4 5 6 0 'A B'\n", 1, 1.0, "A B "},
        {"double-quoted name, doubled quote", "1 2 3 4 5 6 0 \"O\"\"K\"\n", 1, 1.0, "O\"K "},
        {"name of digits is text", "1 2 3 4 5 6 0 7090\n", 1, 1.0, "7090"},
        {"name of 5 characters is cut to 4", "1 2 3 4 5 6 0 ABCDE\n", 1, 1.0, "ABCD"},
        {"short name is blank-padded", "1 2 3 4 5 6 0 AB\n", 1, 1.0, "AB  "},
        {"CRLF line ends", "1 2 3 4 5 6 0 ABCD\r\n8 2 3 4 5 6 0 WXYZ\r\n", 2, 8.0, "WXYZ"},
        {"empty file", "", 0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Site> sites = read_sites(c.content);
        // ASSERT ends the test on a wrong count, so back() is never taken on a vector shorter than
        // expected.
        ASSERT_EQ(sites.size(), c.count);
        if (c.count) {
            EXPECT_EQ(sites.back().lon, c.lon_last);
            EXPECT_EQ(sites.back().name, c.name_last);
        }
    }
    // Each D exponent is read as E, so "3.D+0" is 3; "4e-1" and "-0.1D0" are compared exactly
    // because both sides round to the same nearest double.
    std::vector<Site> e = read_sites("1.5E1 2d0 3.D+0 4e-1 .5 5. -0.1D0 ABCD\n");
    EXPECT_EQ(e[0].lat, 2.0);
    EXPECT_EQ(e[0].ve, 3.0);
    EXPECT_EQ(e[0].vn, 0.4);
    EXPECT_EQ(e[0].se, 0.5);
    EXPECT_EQ(e[0].sn, 5.0);
    EXPECT_EQ(e[0].rho, -0.1);
}

TEST(Reader, BadValuesNameFileLineAndValue) {
    struct Case {
        const char* label;
        std::string content;
        std::string message_tail;
    };
    // Each tail is matched from the line number on, since the path in front depends on the scratch
    // directory.
    const Case cases[] = {
        {"two decimal points", "1 2 3 4\n5 6 12.3.4 X\n",
         ":2: expected a number, found \"12.3.4\""},
        {"word for a number", "1 2 east 4 5 6 0 X\n", ":1: expected a number, found \"east\""},
        {"quoted number", "1 2 '3' 4 5 6 0 X\n",
         ":1: expected a number, found the quoted text \"3\""},
        {"not a number", "1 2 nan 4 5 6 0 X\n", ":1: expected a finite number, found \"nan\""},
        {"infinity", "1 2 3 -Inf 5 6 0 X\n", ":1: expected a finite number, found \"-Inf\""},
        {"NUL inside a number does not end the message", std::string("1 2 3\0009 4 5 6 0 X\n", 18),
         ":1: expected a number, found \"3\\x009\" (a NUL character (U+0000) at column 6)"},
        {"control character in a name", "1 2 3 4 5 6 0 'A\tB'\n",
         ":1: expected a text without control characters, found the quoted text \"A\\x09B\" "
         "(a tab (U+0009) at column 17)"},
        {"zero-width space named in words", "1 2 3\xe2\x80\x8b 4 5 6 0 X\n",
         ":1: expected a number, found \"3\\xe2\\x80\\x8b\" (a zero-width space (U+200B) at column "
         "6)"},
        {"Latin-1 no-break space",
         "1 2 3\xa0"
         "4 5 6 0 X\n",
         ":1: expected a number, found \"3\\xa04\" (a byte that is not UTF-8 text (\\xa0) at "
         "column 6)"},
        {"long binary value cut with an ellipsis",
         "1 2 " + std::string(30, '\x01') + " 4 5 6 0 X\n",
         ":1: expected a number, found \"\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\"... "
         "(a control character (U+0001) at column 5)"},
        {"overflow", "1 2 1e999 4 5 6 0 X\n",
         ":1: expected a number within the range of double precision, found \"1e999\""},
        {"error on a continuation line", "1 2 3\n4 5 6\n\nx ABCD\n",
         ":4: expected a number, found \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFile f(c.content);
        try {
            read_sites(c.content);
            FAIL() << "no error";
        } catch (const textio::Error& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.message_tail), std::string::npos) << msg;
            // Every byte of the message must be printable ASCII, whatever the input held.
            for (char ch : msg) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "unprintable in: " << msg;
        }
    }
}

TEST(Reader, IntegersAndLabels) {
    TempFile f("0 1\n 2, x\n3.5 1\n");
    textio::Reader r(f.path(), "driver");
    int a = -1, b = -1;
    ASSERT_TRUE(r.record({textio::integer(a), textio::integer(b)}));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    try {
        // "2" is read into a and "x" then fails for b, so the message carries b's label, not a's.
        r.record({textio::integer(a, "pole mode"), textio::integer(b, "covariance option")});
        FAIL();
    } catch (const textio::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  f.path() + ":2: expected an integer (covariance option), found \"x\"");
    }
    try {
        r.record({textio::integer(a, "pole mode"), textio::integer(b)});
        FAIL();
    } catch (const textio::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  f.path() + ":3: expected an integer (pole mode), found \"3.5\"");
    }
}

// Text pasted from documents: a byte-order mark at the start, no-break
// spaces between values; both read as the plain form does.
TEST(Reader, ByteOrderMarkAndNoBreakSpaces) {
    const std::string plain = "1 2 3 4 5 6 0.1 ABCD\n7 8 9 10 11 12 0 EFGH\n";
    struct Case {
        const char* label;
        std::string content;
    };
    // Two no-break spaces in a row count as two separators, and one after the name before the
    // newline is ignored like a blank.
    const Case cases[] = {
        {"byte-order mark", "\xef\xbb\xbf" + plain},
        {"no-break spaces between values",
         "1\xc2\xa0"
         "2\xc2\xa0\xc2\xa0"
         "3 4 5 6 0.1\xc2\xa0"
         "ABCD\xc2\xa0\n7 8 9 10 11 12 0 EFGH\n"},
    };
    // The plain text is read first and each variant must give the same records.
    const std::vector<Site> want = read_sites(plain);
    ASSERT_EQ(want.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Site> got = read_sites(c.content);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].lon, want[i].lon);
            EXPECT_EQ(got[i].rho, want[i].rho);
            EXPECT_EQ(got[i].name, want[i].name);
        }
    }
    // A mark that is not at the start of the file is a character of the text.
    EXPECT_THROW(read_sites(plain + "\xef\xbb\xbf"
                                    "1 2 3 4 5 6 0 X\n"),
                 textio::Error);
    // Name lines: the mark skipped, a trailing no-break space dropped, a
    // control character refused.
    TempFile f("\xef\xbb\xbfvel.dat\xc2\xa0\nfix\x01.dat\n");
    textio::Reader r(f.path(), "driver");
    std::string name;
    // The byte-order mark at the start of the file is dropped before the name is taken, and the
    // trailing no-break space is cut.
    ASSERT_TRUE(r.name_line(name));
    EXPECT_EQ(name, "vel.dat");
    try {
        // The control byte is the fourth character of the name, so the message places it at column
        // 4.
        r.name_line(name);
        FAIL() << "a control character in a name was accepted";
    } catch (const textio::Error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            f.path() +
                ":2: expected a file name without control "
                "characters, found \"fix\\x01.dat\" (a control character (U+0001) at column 4)");
    }
}

// 2026-12-17: a number written with 128 characters or more was refused.
TEST(Reader, LongNumbersAreRead) {
    // The first number has 132 characters and the second 204; the trailing digit of the second is
    // far below double precision, so it reads as 2.0.
    const std::string one = "1." + std::string(130, '0');
    TempFile f(one + " 2." + std::string(200, '0') + "1E-0\n3.5e38 1\n");
    textio::Reader r(f.path(), "residual file");
    double a = 0, b = 0;
    ASSERT_TRUE(r.record({textio::number(a), textio::number(b)}));
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    float t = 0, y = 0;
    try {
        // 3.5e38 is above the largest float, about 3.40e38, and the label "epoch" appears in the
        // message.
        r.record({textio::number(t, "epoch"), textio::number(y)});
        FAIL() << "3.5e38 is beyond single precision";
    } catch (const textio::Error& e) {
        EXPECT_EQ(std::string(e.what()), f.path() +
                                             ":2: expected a number (epoch) within the range of "
                                             "single precision, found \"3.5e38\"");
    }
}

TEST(Reader, SinglePrecisionIsRoundedOnceFromDecimal) {
    // 1.00000005960464477539062500001 lies just above the midpoint between
    // two floats: rounding through double first would land on the midpoint
    // and then round to even (1.0f); the direct rounding gives the float above.
    TempFile f("1.00000005960464477539062500001 7.5\n7.50 -0\n");
    textio::Reader r(f.path(), "residual file");
    float t = 0, y = 0;
    ASSERT_TRUE(r.record({textio::number(t), textio::number(y)}));
    EXPECT_EQ(t, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(y, 7.5f);
    ASSERT_TRUE(r.record({textio::number(t), textio::number(y)}));
    // "-0" keeps its sign, which an equality test against 0 could not tell, hence signbit.
    EXPECT_EQ(t, 7.5f);
    EXPECT_TRUE(std::signbit(y));
}

TEST(Reader, NameLinesAndEndOfFile) {
    TempFile f("0 0\nvelocities.dat   \n\n" + std::string(40, 'a') + "\n");
    textio::Reader r(f.path(), "driver");
    int a, b;
    ASSERT_TRUE(r.record({textio::integer(a), textio::integer(b)}));
    std::string n1, n2, n3, n4;
    ASSERT_TRUE(r.name_line(n1));
    ASSERT_TRUE(r.name_line(n2));
    ASSERT_TRUE(r.name_line(n3));
    EXPECT_EQ(n1, "velocities.dat");
    EXPECT_EQ(n2, "") << "a blank name line is a blank name";
    // The default width is 35, so the 40-character line is cut to 35.
    EXPECT_EQ(n3, std::string(35, 'a')) << "names are cut to 35 characters";
    EXPECT_FALSE(r.name_line(n4));
    try {
        r.fail_end("the fixed-site list name");
        FAIL();
    } catch (const textio::Error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            f.path() +
                ": expected the fixed-site list name after line 4, found the end of the file");
    }
}

TEST(Reader, CommentLinesOnlyWhenAsked) {
    // The lines are "# x y", " 1 2", "\t# note", "3", "  #" and "4 name"; the comment mark may
    // follow blanks or a tab.
    const std::string text = "# x y\n 1 2\n\t# note\n3\n  #\n4 name\n";
    {
        // A reader asked to skips every comment line, also inside a record,
        // and still counts it in its line numbers.
        TempFile f(text);
        textio::Reader r(f.path(), "table");
        r.skip_comments();
        double a, b;
        ASSERT_TRUE(r.record({textio::number(a), textio::number(b)}));
        EXPECT_EQ(r.line_number(), 2);
        ASSERT_TRUE(r.record({textio::number(a), textio::number(b)}));
        EXPECT_EQ(a, 3.0);
        EXPECT_EQ(b, 4.0);
        EXPECT_EQ(r.line_number(), 6);
        EXPECT_FALSE(r.record({textio::number(a)}));
    }
    {
        // Otherwise "#" is a value like any other.
        TempFile f(text);
        textio::Reader r(f.path(), "table");
        std::string word;
        ASSERT_TRUE(r.record({textio::text(word, 4)}));
        EXPECT_EQ(word, "#   ");
        double a;
        try {
            r.record({textio::number(a)});
            r.record({textio::number(a)});
            FAIL() << "a comment line was skipped";
        } catch (const textio::Error& e) {
            EXPECT_EQ(std::string(e.what()), f.path() + ":3: expected a number, found \"#\"");
        }
    }
}

TEST(Reader, MissingFileIsAnError) {
    try {
        textio::Reader r("/nonexistent/vel.dat", "velocity file");
        FAIL();
    } catch (const textio::Error& e) {
        // The text after the colon is strerror for the open failure, here a missing directory.
        EXPECT_EQ(std::string(e.what()),
                  "cannot open velocity file \"/nonexistent/vel.dat\": No such file or directory");
    }
}

TEST(Reader, DirectoryIsAnError) {
    try {
        // Opening a directory may succeed or fail depending on the system, so the record call is
        // in the try as well; the test only asks that the path be quoted in the message.
        textio::Reader r("/tmp", "velocity file");
        double x;
        r.record({textio::number(x)});
        FAIL();
    } catch (const textio::Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"/tmp\""), std::string::npos) << e.what();
    }
}

}  // namespace
