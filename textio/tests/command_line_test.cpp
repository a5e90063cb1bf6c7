// The option layer: both value forms, short letters, "--", operands, and
// every usage error with its message; the generated usage text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

// The three values are offered to the choice option in this order, and that order is the one the
// refusal message lists: "red, green or blue".
enum class Colour { red, green, blue };

// A program with every kind of declaration, and what a parse left.
struct Parsed {
    // Each field starts at the value a parse must leave when its option is not given, so a case
    // that omits an option checks the default too.
    bool flag = false;
    std::string file;
    std::vector<std::string> values;
    Colour colour = Colour::red;
    std::vector<std::string> operands;
};

// Every test declares the same options through this function; min and max go to operands() and
// default to 0 and 2, matching "[A [B]]" in the usage text. The --value callback captures p by
// reference, so p must outlive the parse of the returned object.
textio::CommandLine make(Parsed& p, std::size_t min = 0, std::size_t max = 2) {
    textio::CommandLine cl("prog", "9.9", "Usage: prog [options] [A [B]]\n", "Footer.\n");
    cl.flag("flag", 'f', "a flag", p.flag);
    cl.value("file", 'o', "FILE", "a file\nover two lines", p.file);
    // A UsageError thrown from the callback is expected to come out of parse with the option's
    // name put in front, as "--value: expected good, found \"bad\"".
    cl.value("value", 0, "V", "repeatable; \"bad\" refused", [&p](const std::string& v) {
        if (v == "bad") throw textio::UsageError(textio::expected_found("good", textio::quoted(v)));
        p.values.push_back(v);
    });
    cl.choice("colour", 'c', "C", "a colour", p.colour,
              {{"red", Colour::red}, {"green", Colour::green}, {"blue", Colour::blue}});
    // The word "name" is what the count messages pluralise, as in "expected at most 2 names".
    cl.operands(min, max, "name");
    return cl;
}

Parsed parse(std::vector<const char*> args) {
    Parsed p;
    // parse takes argc and argv as main receives them, so the program name goes in front of the
    // test's arguments.
    args.insert(args.begin(), "prog");
    p.operands = make(p).parse(static_cast<int>(args.size()), args.data());
    return p;
}

// Returns the UsageError text, or "(no error)" when the parse succeeds, so a case that must not
// fail can be checked with the same helper.
std::string error_of(std::vector<const char*> args, std::size_t min = 0, std::size_t max = 2) {
    Parsed p;
    args.insert(args.begin(), "prog");
    try {
        make(p, min, max).parse(static_cast<int>(args.size()), args.data());
    } catch (const textio::UsageError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(CommandLine, ReadsEveryFormOfOption) {
    const Parsed p =
        parse({"a", "--flag", "--file", "x.txt", "--value=1", "--value", "-2", "-c", "blue", "-5"});
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.file, "x.txt");
    // "-2" right after --value is taken as its value, not as an option, while the trailing "-5"
    // stays an operand.
    EXPECT_EQ(p.values, (std::vector<std::string>{"1", "-2"}));  // a value may start with '-'
    EXPECT_EQ(p.colour, Colour::blue);
    // Operands in order: a negative number and anything after "--" included.
    EXPECT_EQ(parse({"a", "-5"}).operands, (std::vector<std::string>{"a", "-5"}));
    EXPECT_EQ(parse({"-", "--", "--flag"}).operands, (std::vector<std::string>{"-", "--flag"}));
    // A short option's value may be attached to its letter, so "-oy.txt" gives "y.txt" and the
    // following "-cgreen" is read separately.
    EXPECT_EQ(parse({"-oy.txt", "-cgreen"}).file, "y.txt");
    EXPECT_EQ(parse({"-cgreen"}).colour, Colour::green);
    EXPECT_EQ(parse({"--file=a=b"}).file, "a=b");
    // Text that looks like a number, even starting with a point, counts as an operand rather than
    // an option letter.
    EXPECT_EQ(parse({"-.5e3"}).operands, (std::vector<std::string>{"-.5e3"}));
}

TEST(CommandLine, UsageErrors) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--bogus=1"}, "unknown option \"--bogus\""},
        {{"--fla"}, "unknown option \"--fla\""},  // never abbreviated
        {{"-x"}, "unknown option \"-x\""},
        {{"-fx"}, "unknown option \"-fx\""},
        {{"-5x"}, "unknown option \"-5x\""},
        {{"--flag=yes"}, "--flag: expected no value, found \"yes\""},
        {{"--file"}, "--file: expected a value after it, found the end of the line"},
        {{"-o"}, "-o: expected a value after it, found the end of the line"},
        {{"--file="}, "--file: expected FILE, found an empty text"},
        {{"--value", "bad"}, "--value: expected good, found \"bad\""},
        {{"--colour", "pink"}, "--colour: expected red, green or blue, found \"pink\""},
        {{"-cpink"}, "-c: expected red, green or blue, found \"pink\""},
        {{"a", "b", "c"}, "expected at most 2 names, found 3: \"a\", \"b\", ..."},
        {{"--help", "a"}, "--help: expected no other argument, found \"a\""},
        {{"a", "-h"}, "-h: expected no other argument, found \"a\""},
        {{"--version", "--help"}, "--version: expected no other argument, found \"--help\""},
    };
    // The first argument is streamed into the failure report, so a failing row can be told apart.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.args), c.message) << c.args[0];
    // With min and max both 1 the messages say "one name" and "none" instead of a count.
    EXPECT_EQ(error_of({}, 1, 1), "expected one name, found none");
    EXPECT_EQ(error_of({"a", "b"}, 1, 1), "expected one name, found 2: \"a\", \"b\"");
    EXPECT_EQ(error_of({"a"}, 0, 0), "expected no arguments, found \"a\"");
    // ANY as the maximum leaves only the lower bound, so one operand fails against a minimum of 2.
    EXPECT_EQ(error_of({"a"}, 2, textio::CommandLine::ANY),
              "expected at least 2 names, found 1: \"a\"");
    // After "--", "--help" is an operand, and two operands stay within the maximum of 2.
    EXPECT_EQ(error_of({"--", "--help", "a"}), "(no error)");  // operands after "--"
}

TEST(CommandLine, OperandsOnlyTakesEveryArgumentAsItStands) {
    textio::CommandLine cl("prog", "9.9", "Usage: prog numbers\n");
    // After operands_only() nothing is read as an option; "--help", "--bogus" and "--" are all
    // returned unchanged.
    cl.operands_only();
    const char* argv[] = {"prog", "--help", "-5", "--bogus", "--"};
    EXPECT_EQ(cl.parse(5, argv), (std::vector<std::string>{"--help", "-5", "--bogus", "--"}));
    EXPECT_EQ(cl.usage(), "Usage: prog numbers\n");  // no options declared: the text alone
}

TEST(CommandLine, UsageListsTheDeclaredOptions) {
    Parsed p;
    // The help column starts where the longest entry, "-o, --file FILE", ends plus two blanks; a
    // newline in a help text continues under that column, and --help and --version are listed
    // after the declared options, with the footer after a blank line.
    EXPECT_EQ(make(p).usage(),
              "Usage: prog [options] [A [B]]\n"
              "\n"
              "Options:\n"
              "  -f, --flag       a flag\n"
              "  -o, --file FILE  a file\n"
              "                   over two lines\n"
              "      --value V    repeatable; \"bad\" refused\n"
              "  -c, --colour C   a colour\n"
              "  -h, --help       print this help and exit\n"
              "      --version    print the version and exit\n"
              "\n"
              "Footer.\n");
}

}  // namespace
