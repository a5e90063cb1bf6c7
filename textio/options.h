// Standard command-line options shared by the toolbox's programs.
//
//   <program> --help      the usage text on standard output, exit status 0
//   <program> --version   "<program> <toolbox version>" on standard output,
//                         exit status 0
//
// Either is recognised only as the sole argument, so it never takes the
// place of a program argument. A program that takes no arguments answers
// anything else on its command line with a message naming the first
// argument and the usage text on standard error, and exit status 2, before
// it reads or writes any file.
#ifndef TOOLBOX_TEXTIO_OPTIONS_H
#define TOOLBOX_TEXTIO_OPTIONS_H

namespace textio {

// Whether the program has arguments of its own besides the standard options.
enum class Arguments { NONE, OWN };

// Handles the standard options at the top of main(). `usage` is the whole
// usage text, newlines included; `version` the toolbox version (the
// TOOLBOX_VERSION definition). Returns -1 when the program is to go on with
// its normal run, otherwise the exit status to return at once: 0 after
// --help or --version, 2 after an argument that a program without arguments
// does not take, 1 when standard output cannot be written (with a message
// on standard error).
int handle_standard_options(int argc, char** argv, const char* program, const char* usage,
                            const char* version, Arguments arguments);

}  // namespace textio

#endif
