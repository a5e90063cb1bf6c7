// The command line of every program of the toolbox: one option layer, one
// convention.
//
// A program declares its options, one line each, and hands its main() to
// CommandLine::run():
//
//   textio::CommandLine cl("noisefit", TOOLBOX_VERSION, HEAD);
//   cl.flag("json", 0, "print the results as one JSON object", opt.json);
//   cl.value("residuals", 0, "FILE", "write 'MJD residual_mm' lines", opt.residuals);
//   cl.choice("noise", 0, "MODEL", "noise model", opt.noise,
//             {{"white", NoiseModel::white}, {"flicker", NoiseModel::flicker}});
//   cl.operands(1, 1, "series file");
//   return cl.run(argc, argv, [&](const std::vector<std::string>& args) { ... });
//
// The convention:
//   - Long options "--name"; a value follows as the next argument or after
//     '=' ("--name value", "--name=value"). A short letter, where declared,
//     is "-x value" or "-xvalue". Names are matched whole, never abbreviated.
//   - "--" ends the options: every later argument is an operand. A lone "-"
//     and an argument that reads as a negative number ("-5", "-1.5e3") are
//     operands too.
//   - --help (or -h) prints the usage text on standard output and
//     --version "<program> <version>", both with exit status 0; each must be
//     the only argument ("--help extra" is a usage error).
//   - A usage error (an unknown option, a flag given a value, a value option
//     at the end of the line, a value its option cannot take, too few or too
//     many operands) ends the run before any file is read or written: one
//     line "<program>: <message>" and then the usage text on standard error,
//     exit status 2.
//   - Everything after the command line (input and output errors) keeps the
//     one error path of run_program(): one line, exit status 1.
#ifndef TOOLBOX_TEXTIO_COMMAND_LINE_H
#define TOOLBOX_TEXTIO_COMMAND_LINE_H

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "textio.h"

namespace textio {

class CommandLine {
  public:
    // `head`: the usage text above the list of options (synopsis and what
    // the program does), newlines included; `foot`: text after the list.
    CommandLine(const char* program, const char* version, std::string head,
                std::string foot = std::string());

    // ---- declarations: `name` without its dashes, `letter` 0 for none,
    // `help` the option's text in the usage (may hold newlines), `metavar`
    // what its value is called there ("FILE", "DAYS").

    // A flag: "--name" (no value). Calls `set` or sets `target` to true.
    void flag(const char* name, char letter, const char* help, std::function<void()> set);
    void flag(const char* name, char letter, const char* help, bool& target);

    // An option with a value. `take` receives the value as written and may
    // throw UsageError("expected ..., found ..."): the layer puts the option
    // as written in front ("--period: expected ...").
    void value(const char* name, char letter, const char* metavar, const char* help,
               std::function<void(const std::string&)> take);
    // The value stored as it stands; an empty value is refused.
    void value(const char* name, char letter, const char* metavar, const char* help,
               std::string& target);

    // A value that is one of fixed words, each standing for a value of
    // `target`:  --noise: expected white, flicker or powerlaw, found "pink"
    template <typename T>
    void choice(const char* name, char letter, const char* metavar, const char* help, T& target,
                std::initializer_list<std::pair<const char*, T>> words) {
        std::vector<std::pair<std::string, T>> list(words.begin(), words.end());
        std::vector<std::string> names;
        for (const auto& w : list) names.push_back(w.first);
        value(name, letter, metavar, help, [&target, list, names](const std::string& v) {
            for (const auto& w : list)
                if (w.first == v) {
                    target = w.second;
                    return;
                }
            refuse_choice(names, v);
        });
    }

    // The operands (arguments that are not options): at least `min`, at most
    // `max`; `what` names one in messages ("series file", "folder").
    // Without this declaration the program takes no operands.
    static constexpr std::size_t ANY = std::numeric_limits<std::size_t>::max();
    void operands(std::size_t min, std::size_t max, const char* what);

    // Every argument is an operand, whatever it looks like (a program whose
    // arguments are numbers or words read leniently, such as yrday), and
    // --help, -h and --version are recognised only as the sole argument. No
    // count is checked: the program judges its operands itself.
    void operands_only();

    // ---- use

    // The whole usage text: head, "Options:" and one entry per declared
    // option (with -h, --help and --version), then foot. A program without
    // declared options gets its head (and foot) alone.
    std::string usage() const;

    // Reads the command line: calls the declarations' setters in the order
    // of the arguments and returns the operands. Throws UsageError. Does not
    // handle --help and --version (see run()); they are usage errors here
    // unless alone.
    std::vector<std::string> parse(int argc, const char* const* argv) const;

    // The whole main(): answers --help and --version, parses the line, and
    // runs `body` with the operands under run_program(), which turns a
    // UsageError (from the parse or from the body) into the message, the
    // usage on standard error and status 2. Returns the exit status.
    int run(int argc, const char* const* argv,
            const std::function<int(const std::vector<std::string>&)>& body) const;

    // The message of a value that is none of `words` (for choice()).
    [[noreturn]] static void refuse_choice(const std::vector<std::string>& words,
                                           const std::string& found);

  private:
    struct Option {
        std::string name;
        char letter;
        std::string metavar;  // empty for a flag
        std::string help;
        std::function<void(const std::string&)> take;
    };
    const Option* find_long(const std::string& name) const;
    const Option* find_short(char letter) const;

    std::string program_;
    std::string version_;
    std::string head_, foot_;
    std::vector<Option> options_;
    std::size_t min_operands_ = 0, max_operands_ = 0;
    std::string operand_what_ = "argument";
    bool operands_only_ = false;
};

}  // namespace textio

#endif
