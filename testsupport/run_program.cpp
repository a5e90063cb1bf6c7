// run_program: a built program run with fork and exec, its standard streams
// held in unlinked temporary files, so that no shell quotes the arguments
// and nothing is left in the program's folder.
#include "testsupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// `environment_with` copies the process's variables from here.
extern char** environ;

namespace testsupport {

namespace {

// An unlinked temporary file holding `text`, positioned at its start.
std::FILE* temp_with(const std::string& text) {
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    // Empty text writes nothing; a short write closes the file and returns null, which
    // `run_program` reports as status 127.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        std::fclose(f);
        return nullptr;
    }
    // The child inherits this file offset through `dup2`, so the rewind makes it read from the
    // first byte.
    std::fflush(f);
    std::rewind(f);
    return f;
}

std::string read_back(std::FILE* f) {
    std::string text;
    if (!f) return text;
    // The child's writes left the shared offset at the end, so it is rewound before reading.
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

void set_limit(int resource, long value) {
    // Zero or less leaves the resource as it is; soft and hard limits are set alike, so the
    // program cannot raise them. A failure ends the child with status 127.
    if (value <= 0) return;
    struct rlimit r;
    r.rlim_cur = r.rlim_max = static_cast<rlim_t>(value);
    if (::setrlimit(resource, &r) != 0) ::_exit(127);
}

// The test's environment with the settings of `env` in place of, or added
// to, the variables of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        const std::string name = var.substr(0, var.find('='));
        bool replaced = false;
        // Names are compared up to the first '='; an inherited variable named in `env` is dropped
        // and `env`'s entry is appended, so {"PATH=/x"} replaces PATH.
        for (const std::string& s : env) replaced = replaced || s.substr(0, s.find('=')) == name;
        if (!replaced) all.push_back(var);
    }
    all.insert(all.end(), env.begin(), env.end());
    return all;
}

}  // namespace

std::string program_path(const std::string& name) {
    const char* bin = std::getenv("TOOLBOX_BIN_DIR");
    // With TOOLBOX_BIN_DIR unset, the name is looked up in the current directory.
    return std::string(bin ? bin : ".") + "/" + name;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    RunResult r;
    std::FILE* in = temp_with(options.input);
    // Standard output gets a file only for `Output::capture`; standard error is always captured.
    std::FILE* out = options.out.kind == Output::capture ? std::tmpfile() : nullptr;
    std::FILE* err = std::tmpfile();
    // Any temporary file that could not be made gives status 127 with the reason in `err`, and no
    // process is started.
    if (!in || !err || (options.out.kind == Output::capture && !out)) {
        r.status = 127;
        r.err = std::string("cannot make a temporary file: ") + std::strerror(errno);
        for (std::FILE* f : {in, out, err})
            if (f) std::fclose(f);
        return r;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = environment_with(options.env);
    std::vector<char*> envp;
    // `envp` points into `env`'s strings, which must stay alive until `execve`.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // All stdio buffers are flushed first, so that output still buffered is not written twice,
    // once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls up to exec.
        if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(127);
        // Standard input comes from the input file, standard error goes to the `err` file.
        if (::dup2(::fileno(in), 0) < 0 || ::dup2(::fileno(err), 2) < 0) ::_exit(127);
        switch (options.out.kind) {
            case Output::capture:
                if (::dup2(::fileno(out), 1) < 0) ::_exit(127);
                break;
            case Output::closed:
                ::close(1);
                break;
            case Output::file: {
                // The output file is created with mode 0600, or truncated if it exists.
                const int fd = ::open(options.out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
                if (fd != 1) ::close(fd);
                break;
            }
        }
        // The temporary files reach the program only as its standard streams.
        for (std::FILE* f : {in, out, err})
            if (f && ::fileno(f) > 2) ::close(::fileno(f));
        // The limits are set only in the child, after the redirections, so the test process keeps
        // its own limits.
        set_limit(RLIMIT_FSIZE, options.file_size_limit);
        set_limit(RLIMIT_AS, options.memory_limit);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        r.status = 127;
        r.err = std::string("fork: ") + std::strerror(errno);
    } else {
        int wstatus = 0;
        pid_t w;
        do w = ::waitpid(pid, &wstatus, 0);
        while (w < 0 && errno == EINTR);
        // A child ended by a signal, or a failed wait, gives -1; status 127 may come from setup, a
        // failed exec or the program itself.
        r.status = (w == pid && WIFEXITED(wstatus)) ? WEXITSTATUS(wstatus) : -1;
        r.out = read_back(out);
        r.err = read_back(err);
    }
    for (std::FILE* f : {in, out, err})
        if (f) std::fclose(f);
    return r;
}

}  // namespace testsupport
