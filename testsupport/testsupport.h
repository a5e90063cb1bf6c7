// Test support shared by the tests of every subsystem: a scratch folder, a
// whole file read into a string, and a run of a built program with its
// standard streams captured. Internal; linked only by tests, not installed.
#ifndef TOOLBOX_TESTSUPPORT_H
#define TOOLBOX_TESTSUPPORT_H

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// `s` with every `from` replaced by `to`, left to right.
std::string replace_all(std::string s, const std::string& from, const std::string& to);

// Each line of `text` (without its newline) passed through `form`, and the
// results joined: the same input in another form (tabs, CRLF, commas, ...).
std::string each_line(const std::string& text, const std::function<std::string(std::string)>& form);

// The lines of `text`, without their newlines (a final line without one
// counts; a final newline adds no empty line).
std::vector<std::string> lines_of(const std::string& text);

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string slurp(const std::string& path);

// A fresh folder under the system temporary folder, removed with everything
// in it when the object goes. With Enter::yes the process works in the
// folder while the object lives and returns to its earlier working folder
// afterwards.
class ScratchDir {
  public:
    enum class Enter { no, yes };
    explicit ScratchDir(Enter enter = Enter::no);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `text` to the file `name` of the folder; throws when it cannot.
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const { return slurp(file(name)); }
    bool exists(const std::string& name) const;

  private:
    std::string path_;
    std::string old_;  // earlier working folder, when entered
};

// The built program `name` in the folder TOOLBOX_BIN_DIR names (the current
// folder when it is not set).
std::string program_path(const std::string& name);

// Where a run's standard output goes.
struct Output {
    enum Kind { capture, closed, file } kind = capture;
    std::string path;  // for `file`: opened for writing (e.g. /dev/full)
    static Output to_file(const std::string& p) { return {file, p}; }
    static Output shut() { return {closed, ""}; }
};

struct RunOptions {
    std::string folder;            // working folder of the program; empty: the test's own
    std::string input;             // the whole of standard input
    Output out;                    // standard output: captured by default
    long file_size_limit = 0;      // bytes a file may grow to (RLIMIT_FSIZE); 0: no limit
    long memory_limit = 0;         // bytes of address space (RLIMIT_AS); 0: no limit
    std::vector<std::string> env;  // "NAME=value" settings over the test's environment
};

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;  // standard output, when captured
    std::string err;  // standard error
};

// Runs `program` with `args` (fork and exec, no shell), waits for it, and
// returns its exit status and what it wrote on standard output and standard
// error. A failure to start is reported as status 127 with the reason on
// standard error.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

}  // namespace testsupport

#endif
