// Internal text layer of every program of the toolbox (kelvor, kelvor-maps,
// yrday, duosig, noisefit and those added later): the free-form reader and
// fixed-format writer of kelvor's and duosig's files, the messages every
// program prints (expected_found(), quoted(), printable()), the result files
// replaced only when complete (OutFile), and the one top-level error path
// (run_program()). The command-line option layer is in command_line.h.
//
// Reading: free-form (list-directed) records. A record read takes the
// requested values in order, separated by blanks, commas or line ends, and
// continues onto following lines until it has them all; whatever follows the
// last value on its line is skipped, so the next record starts on a new line.
// Blank lines are skipped. Numbers may be integer, fixed or exponent form
// (E or D exponent), and must be finite: "nan" and "inf" are refused. A text
// value is quoted ('..' or "..", a doubled quote stands for one) or bare
// (ending at a blank, comma or line end), and is cut or blank-padded to its
// field width; a control character (NUL, tab, ...) inside it is refused.
// End of file ends a list: a record cut short by it is dropped. A reader
// asked to (skip_comments) also skips comment lines, whose first non-blank
// character is '#'.
//
// Text pasted from documents: a UTF-8 byte-order mark at the start of a file
// is skipped, and a no-break space (U+00A0 in UTF-8) separates values as a
// blank does.
//
// Writing: fixed-format lines from layout strings such as
// "(2F10.4,4F9.2,F8.2,A8,A4)" (Fw.d, Iw, Aw, nX, repeat counts, quoted
// texts), and free-form lines (one leading blank, then the items).
//
// Errors are reported by throwing textio::Error; the message already names
// the file and line and says what was expected and what was found, with the
// text found made printable (see quoted()). run_program() catches it at the
// top, prints "<program>: <message>" and returns 1.
#ifndef TOOLBOX_TEXTIO_H
#define TOOLBOX_TEXTIO_H

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

// An input or output failure; what() is the whole message without the
// program name, for example
//   vel.dat:12: expected a number (east velocity), found "12.3.4"
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A command line that cannot be used (see command_line.h); what() is the message
// without the program name, for example
//   --noise: expected white, flicker or powerlaw, found "pink"
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// ---------------------------------------------------------------- messages

// Every message about input has the form "expected <what>, found <what>",
// prefixed by "<file>:<line>: " where a line of a file is concerned.
std::string expected_found(std::string_view expected, std::string_view found);

// Longest rendering of a text in a message (characters, escapes included);
// a longer text is cut there and followed by "...".
constexpr std::size_t SHOWN_MAX = 40;

// A text from the input, made safe for a one-line message: printable ASCII
// stays, a backslash is doubled, and every other byte is written as an
// escape \xNN (so a NUL neither ends nor hides the message); the rendering
// is cut at SHOWN_MAX characters, followed by "...".
std::string printable(std::string_view text);

// printable(text) in double quotes (a double quote inside is written \"),
// followed by the name of the first invisible character it holds, if any:
//   "12\xc2\xa05" (a no-break space (U+00A0) at column 9)
// `column` is the column of the text's first byte in its line (from 1);
// 0 leaves the position out.
std::string quoted(std::string_view text, std::size_t column = 0);

// The name in words of the character that starts at text[i], when it is
// one that cannot be seen or that no terminal shows ("a NUL character
// (U+0000)", "a no-break space (U+00A0)", "a byte that is not UTF-8 text
// (\xa0)"); empty for a visible character. `len` receives its length in
// bytes (at least 1).
std::string invisible_name(std::string_view text, std::size_t i, std::size_t& len);

// ---------------------------------------------------------------- program

// Runs the body of a program's main() and returns its exit status.
//   - Before the body: SIGPIPE and SIGXFSZ are ignored, so that a write to a
//     closed pipe or beyond a file-size limit fails with an error that is
//     reported, instead of killing the program silently; a closed standard
//     stream gets /dev/null opened against its direction, so that no file
//     the program opens takes its number and every use of it still fails.
//   - Any exception from the body ends the run with status 1 and one line
//     "<program>: <message>" on standard error, written after standard
//     output has been flushed (out of memory: "out of memory").
//   - After the body, standard output is flushed and checked: a lost line
//     gives "<program>: cannot write to standard output: <reason>" and 1.
//   - A UsageError from the body ends the run with status 2: the line
//     "<program>: <message>", then `usage` (when not empty), on standard
//     error.
// Otherwise returns the body's own status.
int run_program(const char* program, const std::function<int()>& body);
int run_program(const char* program, const std::string& usage, const std::function<int()>& body);

// Flushes standard output; throws Error
//   cannot write to standard output: <reason>
// when anything written to it was lost.
void finish_stdout();
// Throws the Error of a failed write to standard output, with errno's reason.
[[noreturn]] void stdout_failed();

// ---------------------------------------------------------------- reading

// One value requested by a record read. Build them with integer(), number()
// and text() below; the label names the value in error messages.
struct Field {
    enum Kind { INTEGER, DOUBLE, FLOAT, TEXT };
    Kind kind;
    void* target;
    int width;          // text fields: characters kept, blank-padded
    const char* label;  // may be null
};

inline Field integer(int& v, const char* label = nullptr) {
    return {Field::INTEGER, &v, 0, label};
}
inline Field number(double& v, const char* label = nullptr) {
    return {Field::DOUBLE, &v, 0, label};
}
// Single precision: the decimal text is rounded once, directly to float.
inline Field number(float& v, const char* label = nullptr) {
    return {Field::FLOAT, &v, 0, label};
}
// The text is cut or blank-padded to exactly `width` characters.
inline Field text(std::string& v, int width, const char* label = nullptr) {
    return {Field::TEXT, &v, width, label};
}

// Sequential free-form reader of one text file.
class Reader {
  public:
    // Opens `path` for reading. `what` describes the file for messages
    // ("velocity file"). Throws Error when the file cannot be opened:
    //   cannot open velocity file "vel.dat": No such file or directory
    Reader(const std::string& path, const std::string& what);
    // Reads standard input; `name` stands for it in messages.
    explicit Reader(std::FILE* stream, const std::string& name);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads one record into the fields, in order. Returns true when every
    // field was read; false when the end of the file came first (the record
    // is then dropped: fields already read may have been assigned).
    // Throws Error for a value that cannot be read as its field's type.
    bool record(std::initializer_list<Field> fields);

    // Reads the next line whole (blank lines included) and returns its first
    // `width` characters with trailing blanks (and no-break spaces) removed:
    // the form of a file name line. Returns false at end of file. Refuses a
    // name that holds a control character: no file could be opened by it.
    bool name_line(std::string& name, std::size_t width = 35);

    // From now on, a line whose first non-blank character is `mark` is a
    // comment and is skipped like a blank line, also inside a record that
    // continues over lines (the convention of GMT and of most published
    // tables: "# Long. Lat. Ve Vn ..."). Line numbers still count it.
    void skip_comments(char mark = '#') { comment_ = mark; }

    // Throws Error located at the current line: "<file>:<line>: <message>".
    [[noreturn]] void fail(const std::string& message) const;
    // Refuses value i (from 0) of the last record read, located at the line
    // where it stood:
    //   "<file>:<line>: expected <expected>, found <the value as written>"
    [[noreturn]] void refuse(std::size_t i, std::string_view expected) const;
    // Throws the error for an end of file met where `expected` was due.
    [[noreturn]] void fail_end(const std::string& expected) const;

    // Value i (from 0) of the last record read as it was written (a quoted
    // text without its quotes, before any cut to its field's width), and the
    // line it stood on.
    std::string_view found(std::size_t i) const;
    long found_line(std::size_t i) const;

    const std::string& file() const { return name_; }
    long line_number() const { return line_no_; }

  private:
    bool next_line();              // loads the next line; false at end of file
    bool is_comment_line() const;  // the loaded line is a comment (skip_comments)
    bool next_token(std::string_view& tok, bool& quoted);
    void read_field(const Field& f, std::string_view tok, bool quoted);
    template <typename T>
    void read_real(const Field& f, std::string_view tok, bool quoted, T& target,
                   const char* precision);

    std::FILE* fp_ = nullptr;
    bool owned_ = false;
    std::string name_;
    long line_no_ = 0;
    char* buf_ = nullptr;  // current line (getline buffer)
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;     // scan position in the current line
    std::size_t column_ = 0;  // column of the last value read (from 1)
    bool have_line_ = false;  // a line is loaded and not yet finished
    std::string unquoted_;    // a quoted text with doubled quotes undone
    char comment_ = '\0';     // comment mark, '\0' when comments are not skipped
    // Where the values of the last record stood, for refuse().
    struct Found {
        std::size_t start, size;  // the value's text in found_text_
        long line;
        std::size_t column;
    };
    std::vector<Found> found_;
    std::string found_text_;
};

// ---------------------------------------------------------------- writing

// Appends Fw.d: `v` rounded to d decimals (correctly rounded, as printf),
// right-justified in w characters. The zero before the decimal point is
// dropped when the field is too narrow for it (F4.3 of 0.5 is ".500"); a
// value that still does not fit gives w asterisks. NaN is written "NaN",
// infinities "Inf" and "-Inf", right-justified.
void put_f(std::string& out, double v, int w, int d);
// Appends Iw: the integer right-justified in w characters, or w asterisks.
void put_i(std::string& out, long long v, int w);
// Appends Aw: the text right-justified in w characters, blank-padded on the
// left; a longer text keeps its first w characters.
void put_a(std::string& out, std::string_view s, int w);
// Appends nX: n blanks.
void put_x(std::string& out, int n);

// A value handed to a layout: a number or a text.
struct Item {
    enum Kind { NUMBER, INTEGER, TEXT };
    Kind kind;
    double d;
    long long i;
    std::string_view s;
    bool single = false;  // a float: free-form lines render it at single precision
    Item(double v) : kind(NUMBER), d(v), i(0) {}
    Item(float v) : kind(NUMBER), d(v), i(0), single(true) {}
    Item(int v) : kind(INTEGER), d(0), i(v) {}
    Item(long v) : kind(INTEGER), d(0), i(v) {}
    Item(long long v) : kind(INTEGER), d(0), i(v) {}
    Item(std::string_view v) : kind(TEXT), d(0), i(0), s(v) {}
    Item(const char* v) : kind(TEXT), d(0), i(0), s(v) {}
    Item(const std::string& v) : kind(TEXT), d(0), i(0), s(v) {}
};

// A parsed layout string, for example "(4F12.2,A12,2X,F10.2,A6)" or
// "(A10,2F10.2,'  text')". Parse once, format many lines.
class Layout {
  public:
    // Throws std::invalid_argument for a malformed layout (a program bug).
    explicit Layout(std::string_view layout);
    // Appends one line (without newline) built from the items in order:
    // each F takes a number, I an integer, A a text.
    void format(std::string& out, std::initializer_list<Item> items) const;
    std::string line(std::initializer_list<Item> items) const;

  private:
    struct Desc {
        char kind;  // 'F', 'I', 'A', 'X' or '\'' (literal)
        int w, d;
        std::string literal;
    };
    std::vector<Desc> descs_;
    std::size_t nitems_ = 0;       // F, I and A fields
    std::size_t fixed_width_ = 0;  // characters of a line, but for A without width
};

// Renders a number for a free-form line: the shortest text that reads back
// as the same value ("6.371008", "0.1", "12"), NaN as "NaN", infinities as
// "Inf" / "-Inf". A float is rendered at single precision.
std::string free_number(double v);
std::string free_number(float v);

// JSON pieces of the programs' reports: a number as free_number renders it,
// null when it is not finite (JSON has no NaN); a string in double quotes
// with '"' and '\\' escaped and control characters as \u00XX.
std::string json_number(double v);
std::string json_string(const std::string& s);

// A free-form line: one leading blank, then the items in order. Numbers are
// rendered by free_number; a blank is put between two items only where
// neither has one at that side ("found ", 3, " plates" gives
// " found 3 plates"; "Read fixed sites =", 12 gives " Read fixed sites = 12").
std::string free_line(std::initializer_list<Item> items);

// A buffered output text file that replaces its target only when asked to.
//
// open() creates a temporary file beside the target (beside the final
// target of a symbolic link, so that the link keeps pointing at the new
// file), named "<target>.tmpXXXXXX", with the mode of the file it will
// replace (new files: 0666 less the umask). Nothing at the target changes
// until commit() renames the complete, closed file onto it; a file that is
// destroyed without commit() removes its temporary file. A target that is
// a device or a pipe (for example /dev/null) is written directly.
class OutFile {
  public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Starts the replacement of `path`. Throws Error when it cannot:
    //   cannot create "rescalc.out": Is a directory
    void open(const std::string& path);
    // Writes `line` and a newline.
    void line(std::string_view line);
    // Writes `text` as it stands.
    void write(std::string_view text);
    // Flushes and closes; throws Error if anything could not be written
    //   cannot write "velcalc.out": No space left on device
    void close();
    // Moves the closed file into place; throws Error if it cannot.
    void commit();
    bool is_open() const { return fp_ != nullptr; }

  private:
    void check(bool ok);
    void discard();
    std::FILE* fp_ = nullptr;
    std::string path_;    // the name given
    std::string target_;  // what it names, symbolic links followed
    std::string temp_;    // the temporary file; empty when writing directly
    bool failed_ = false;
    int saved_errno_ = 0;
};

// Writes text to standard output; throws Error if standard output fails
// (checked again by finish_stdout()).
void print_line(std::string_view line);

}  // namespace textio

#endif
