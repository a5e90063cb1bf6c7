// The command-line option layer of every program: see command_line.h.
#include "command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace textio {

namespace {

bool is_help(const std::string& a) {
    return a == "--help" || a == "-h";
}
bool is_version(const std::string& a) {
    return a == "--version";
}

// "-5", "-1.5", "-.5e3": a negative number, which is an operand (a window of
// days, a coordinate), never an option.
bool negative_number(const std::string& a) {
    // A lone "-", and words such as "-x", fail here. The second character must be a digit, or a
    // dot followed by a digit, before strtod is tried.
    if (a.size() < 2 || a[0] != '-') return false;
    const char c = a[1];
    if (!(c >= '0' && c <= '9') && !(c == '.' && a.size() > 2 && a[2] >= '0' && a[2] <= '9'))
        return false;
    char* end = nullptr;
    // strtod must use up the whole argument: "-5" and "-1.5e3" are operands, while "-5x" stops at
    // 'x' and is then parsed as an option.
    std::strtod(a.c_str(), &end);
    return *end == '\0';
}

// "one folder", "2 folders", "at most one folder", "1 to 3 folders".
std::string count_of(std::size_t min, std::size_t max, const std::string& what) {
    // A count of 1 gives "one folder"; any other count gives the number and a plural made by
    // adding "s".
    auto n = [&](std::size_t k) {
        return k == 1 ? "one " + what : std::to_string(k) + " " + what + "s";
    };
    if (min == max) return n(min);
    // Example: (1, ANY) gives "at least one folder", (0, 2) gives "at most 2 folders", and (1, 3)
    // gives "1 to 3 folders".
    if (max == CommandLine::ANY) return "at least " + n(min);
    if (min == 0) return "at most " + n(max);
    return std::to_string(min) + " to " + std::to_string(max) + " " + what + "s";
}

// `found 2: "a", "b"` or `found none`.
std::string operands_found(const std::vector<std::string>& ops) {
    if (ops.empty()) return "none";
    std::string s = std::to_string(ops.size()) + ": " + quoted(ops[0]);
    // At most two operands are quoted, and "..." stands for the rest, so a long command line still
    // gives a short message.
    if (ops.size() > 1) s += ", " + quoted(ops[1]);
    if (ops.size() > 2) s += ", ...";
    return s;
}

}  // namespace

CommandLine::CommandLine(const char* program, const char* version, std::string head,
                         std::string foot)
    : program_(program), version_(version), head_(std::move(head)), foot_(std::move(foot)) {}

void CommandLine::flag(const char* name, char letter, const char* help, std::function<void()> set) {
    // A flag is stored with an empty metavar, which is how parse() tells flags from value options;
    // the wrapped setter ignores its string.
    options_.push_back(
        {name, letter, std::string(), help, [set = std::move(set)](const std::string&) { set(); }});
}

void CommandLine::flag(const char* name, char letter, const char* help, bool& target) {
    // `target` is captured by reference, so it must outlive every parse() call.
    flag(name, letter, help, [&target] { target = true; });
}

void CommandLine::value(const char* name, char letter, const char* metavar, const char* help,
                        std::function<void(const std::string&)> take) {
    options_.push_back({name, letter, metavar, help, std::move(take)});
}

void CommandLine::value(const char* name, char letter, const char* metavar, const char* help,
                        std::string& target) {
    const std::string what = metavar;
    value(name, letter, metavar, help, [&target, what](const std::string& v) {
        // Example: "--out=" gives "expected FILE, found an empty text", and parse() puts "--out: "
        // in front of it.
        if (v.empty()) throw UsageError(expected_found(what, "an empty text"));
        target = v;
    });
}

void CommandLine::refuse_choice(const std::vector<std::string>& words, const std::string& found) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Example: {"white", "flicker", "powerlaw"} becomes "white, flicker or powerlaw"; a single
        // word gets no separator.
        if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
        list += words[i];
    }
    throw UsageError(expected_found(list, quoted(found)));
}

void CommandLine::operands(std::size_t min, std::size_t max, const char* what) {
    min_operands_ = min;
    max_operands_ = max;
    operand_what_ = what;
}

void CommandLine::operands_only() {
    operands_only_ = true;
}

const CommandLine::Option* CommandLine::find_long(const std::string& name) const {
    // A linear search where the first declared option of a name wins over any later duplicate.
    for (const Option& o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

const CommandLine::Option* CommandLine::find_short(char letter) const {
    for (const Option& o : options_)
        if (o.letter != 0 && o.letter == letter) return &o;
    return nullptr;
}

std::string CommandLine::usage() const {
    // Without declared options there is no "Options:" section at all, and so no lines for --help
    // and --version either.
    if (options_.empty()) return head_ + foot_;
    struct Entry {
        std::string left, help;
    };
    std::vector<Entry> entries;
    for (const Option& o : options_) {
        std::string left = o.letter ? std::string("  -") + o.letter + ", --" : "      --";
        left += o.name;
        if (!o.metavar.empty()) left += " " + o.metavar;
        entries.push_back({left, o.help});
    }
    entries.push_back({"  -h, --help", "print this help and exit"});
    entries.push_back({"      --version", "print the version and exit"});
    std::size_t column = 0;
    // The help column is two spaces past the widest left part, the built-in entries included, so
    // every help text starts in the same column.
    for (const Entry& e : entries) column = std::max(column, e.left.size() + 2);
    std::string s = head_;
    if (!s.empty() && s.back() != '\n') s += '\n';
    if (!s.empty()) s += '\n';
    s += "Options:\n";
    for (const Entry& e : entries) {
        s += e.left + std::string(column - e.left.size(), ' ');
        for (char c : e.help) {
            s += c;
            // Each newline inside a help text is followed by `column` spaces, so its later lines
            // line up under the first.
            if (c == '\n') s += std::string(column, ' ');
        }
        s += '\n';
    }
    if (!foot_.empty()) s += "\n" + foot_;
    return s;
}

std::vector<std::string> CommandLine::parse(int argc, const char* const* argv) const {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> ops;
    // Every argument is returned unchanged, "--" included, and no count is checked.
    if (operands_only_) return args;
    // --help and --version stand alone: the first other argument is named.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (is_help(args[i]) || is_version(args[i])) {
            // A lone --help or --version reaches here only when parse() is called directly rather
            // than through run().
            if (args.size() == 1)  // answered by run() before the parse
                throw UsageError(args[i] + ": " +
                                 expected_found("an answer from run()", "parse()"));
            // Names the first other argument: args[1] when the help word is first, otherwise
            // args[0].
            const std::string& other = args[i == 0 ? 1 : 0];
            throw UsageError(args[i] + ": " + expected_found("no other argument", quoted(other)));
        }
    }
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Operands are everything after "--", any argument shorter than two characters (a lone
        // "-"), anything not starting with '-', and negative numbers.
        if (options_end || a.size() < 2 || a[0] != '-' || negative_number(a)) {
            ops.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        const Option* o = nullptr;
        std::string written;  // the option as written, for messages
        std::string value;
        bool has_value = false;
        if (a[1] == '-') {  // --name or --name=value
            const std::size_t eq = a.find('=');
            written = a.substr(0, eq);
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                has_value = true;
            }
            // The name after "--" must match whole. The message quotes only the part before '=',
            // so a value is never echoed for an unknown option.
            o = find_long(written.substr(2));
            if (o == nullptr) throw UsageError("unknown option " + quoted(written));
        } else {  // -x, or -xvalue for an option with a value
            written = a.substr(0, 2);
            o = find_short(a[1]);
            // With -xvalue the rest is the value. A flag letter followed by more characters is
            // reported as unknown, so flags cannot be bundled ("-ab").
            if (o != nullptr && a.size() > 2) {
                if (o->metavar.empty()) o = nullptr;
                value = a.substr(2);
                has_value = true;
            }
            if (o == nullptr) throw UsageError("unknown option " + quoted(a));
        }
        // Only a long flag written with "=value" gets here, because a short flag with a suffix was
        // already refused above.
        if (o->metavar.empty() && has_value)
            throw UsageError(written + ": " + expected_found("no value", quoted(value)));
        if (!o->metavar.empty() && !has_value) {
            if (i + 1 >= args.size())
                throw UsageError(written + ": " +
                                 expected_found("a value after it", "the end of the line"));
            // The next argument is the value even when it starts with '-', so "--shift -3" works
            // and "--out --json" takes "--json" as the file.
            value = args[++i];
        }
        try {
            o->take(value);
        } catch (const UsageError& e) {
            // Puts the option as written in front of the setter's "expected ..., found ...", so
            // the message reads "--period: expected ...".
            throw UsageError(written + ": " + e.what());
        }
    }
    // Too many is checked before too few. With max 0, the default when operands() is never called,
    // the message quotes the first stray operand.
    if (ops.size() > max_operands_) {
        if (max_operands_ == 0) throw UsageError(expected_found("no arguments", quoted(ops[0])));
        throw UsageError(expected_found(count_of(min_operands_, max_operands_, operand_what_),
                                        operands_found(ops)));
    }
    if (ops.size() < min_operands_)
        throw UsageError(expected_found(count_of(min_operands_, max_operands_, operand_what_),
                                        operands_found(ops)));
    return ops;
}

int CommandLine::run(int argc, const char* const* argv,
                     const std::function<int(const std::vector<std::string>&)>& body) const {
    // The usage text is built once and handed to run_program for each of the three paths, so a
    // usage error can print it after the message.
    const std::string text = usage();
    // Printed through the one error path, which checks standard output at
    // the end: a failed write gets the same message as in a run.
    if (argc == 2 && is_help(argv[1]))
        return run_program(program_.c_str(), text, [&] {
            std::fputs(text.c_str(), stdout);
            return 0;
        });
    // argc must be exactly 2, so a help or version word next to any other argument goes on to
    // parse(), which refuses it.
    if (argc == 2 && is_version(argv[1]))
        return run_program(program_.c_str(), text, [&] {
            std::printf("%s %s\n", program_.c_str(), version_.c_str());
            return 0;
        });
    return run_program(program_.c_str(), text, [&] { return body(parse(argc, argv)); });
}

}  // namespace textio
