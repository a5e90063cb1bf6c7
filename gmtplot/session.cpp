// A GMT session: the work folder, the GMT and Ghostscript steps run in it,
// and the finished figures moved into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmtplot.h"
#include "textio.h"

// This is the process environment that the constructor copies into env_. POSIX requires the
// declaration to be written out by hand.
extern char** environ;

namespace gmtplot {

namespace {

using textio::quoted;

// Because it is [[noreturn]], callers can use it where the code must not continue, as inside
// absolute()'s loop.
[[noreturn]] void fail(const std::string& message) {
    throw textio::Error(message);
}

// A file that cannot be opened gives an empty string, so a missing log just adds no detail to a
// message.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Finished figures are checked with this whatever the exit status said.
bool non_empty_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The buffer doubles for as long as getcwd reports ERANGE, and any other error throws. For
// example, "out" run from /home/x gives "/home/x/out", while "" and "." give the folder itself.
std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE)
            fail(std::string("cannot read the current folder: ") + std::strerror(errno));
        cwd.resize(2 * cwd.size());
    }
    const std::string here = cwd.data();
    if (path.empty() || path == ".") return here;
    return here + (here.back() == '/' ? "" : "/") + path;
}

// The folder "." yields the bare name, as place() promises.
std::string join(const std::string& dir, const std::string& file) {
    if (dir.empty() || dir == ".") return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// For example, "a/b/c.png" gives "c.png", and a name without "/" comes back unchanged.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error of a failed step: the first line that GMT marked as an error,
// else the last line it wrote.
std::string error_line(const std::string& log) {
    std::istringstream in(log);
    std::string line, last, err;
    while (std::getline(in, line)) {
        // Lines holding only spaces, tabs or CRs are skipped, so they never become the last line.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        last = line;
        // Only the first line containing "ERROR" is kept.
        if (line.find("ERROR") != std::string::npos && err.empty()) err = line;
    }
    std::string m = err.empty() ? last : err;
    while (!m.empty() && (m.back() == '\r' || m.back() == ' ')) m.pop_back();
    return m;
}

// A child killed by a signal has no exit status, so the signal number is reported instead.
std::string how_it_ended(int status) {
    return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

bool succeeded(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder for the work folder: `dest` when its absolute path is safe, else
// $TMPDIR when that is, else /tmp.
std::string work_parent(const std::string& dest) {
    const std::string d = absolute(dest);
    // For example, a destination "my maps" is refused because of the space, so the work folder
    // goes to $TMPDIR or /tmp and place() copies the files.
    if (safe_path(d)) return d;
    const char* tmp = std::getenv("TMPDIR");
    // $TMPDIR is used only when it is absolute, safe and an existing folder.
    if (tmp && tmp[0] == '/' && safe_path(tmp)) {
        struct stat st;
        if (::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
    }
    return "/tmp";
}

// Copies `from` to `to` (a new file); false with errno on failure.
bool copy_file(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) return false;
    // With O_EXCL the copy fails if `to` already exists, which is why place() unlinks the .part
    // name before copying.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        // errno is saved around close(), which may change it, so the caller sees the error from
        // open.
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write() may write only part of the buffer, so this loop continues from `done` until all
        // n bytes are written, and it retries on EINTR.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // The first error is kept across the closes. If the data was copied but closing the output
    // fails, the result is still false, with close's own errno.
    const int e = errno;
    ::close(in);
    if (::close(out) != 0 && ok) return false;
    errno = e;
    return ok;
}

}  // namespace

// For example, "/home/x/maps" passes and "/home/x/my maps" does not; an empty path is refused.
bool safe_path(const std::string& path) {
    if (path.empty()) return false;
    for (char c : path) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '/' && c != '.' && c != '_' && c != '+' && c != '-')
            return false;
    }
    return true;
}

// png falls through to the final return, so any value not listed also gives "png".
const char* extension(Format format) {
    switch (format) {
        case Format::pdf:
            return "pdf";
        case Format::ppm:
            return "ppm";
        case Format::png:
            break;
    }
    return "png";
}

// This delegates to the second constructor, which takes ready Tools and skips the PATH search.
Session::Session(const std::string& dest_folder) : Session(dest_folder, find_tools()) {}

Session::Session(const std::string& dest_folder, const Tools& tools) : tools_(tools) {
    const std::string parent = work_parent(dest_folder);
    // mkdtemp replaces the six X's with unique characters and creates the folder with mode 0700.
    // The leading dot hides it among the finished figures.
    const std::string tmpl = parent + (parent.back() == '/' ? "" : "/") + ".gmtplot-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        fail("cannot make a work folder for the figures in " + quoted(parent) + ": " +
             std::strerror(errno));
    // work_ is set only after mkdtemp has succeeded, and the destructor removes nothing while it
    // is empty.
    work_ = buf.data();

    // The children's environment: the caller's, with GMT's session,
    // temporary and user folders in the work folder and no viewer opened.
    const char* const OWN[] = {
        "GMT_SESSIONDIR=", "GMT_TMPDIR=", "GMT_USERDIR=", "GMT_END_SHOW=", "GMT_SESSION_NAME="};
    // Matching the prefix with "=" drops exactly these five variables, so the values appended
    // below are the only ones the children see.
    for (char** e = environ; e && *e; ++e) {
        const std::string s = *e;
        bool own = false;
        for (const char* o : OWN) own = own || s.rfind(o, 0) == 0;
        if (!own) env_.push_back(s);
    }
    env_.push_back("GMT_SESSIONDIR=" + work_);
    env_.push_back("GMT_TMPDIR=" + work_);
    env_.push_back("GMT_USERDIR=" + work_);
    env_.push_back("GMT_END_SHOW=off");
    env_.push_back("GMT_SESSION_NAME=gmtplot-" + std::to_string(::getpid()));
}

Session::~Session() {
    // The result is ignored, so cleanup never throws from a destructor.
    if (!work_.empty()) remove_tree(work_);
}

void Session::write(const std::string& name, const std::string& content) const {
    const std::string path = file(name);
    std::FILE* f = std::fopen(path.c_str(), "w");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
        // fclose runs whenever the file was opened, and a failure there also counts. errno in the
        // message comes from the last call that failed.
        ok = (std::fclose(f) == 0) && ok;
    }
    if (!ok) fail("cannot write " + quoted(path) + ": " + std::strerror(errno));
}

void Session::hint(const std::string& module, const std::string& sentence) {
    // Several hints may be given for one module; step() appends every matching hint in the order
    // given.
    hints_.emplace_back(module, sentence);
}

int Session::spawn(const std::string& exe, const char* name, const std::vector<std::string>& args,
                   std::string& log_text, std::string* out_text) const {
    // Every step uses these two names, so each spawn overwrites the log and output of the previous
    // one.
    const std::string log = file("step.log");
    const std::string out = file("step.out");
    // Everything the child needs is made before fork: after it, the child
    // only opens, duplicates, changes folder and executes.
    std::vector<char*> argv;
    // argv[0] is the short name, while execve gets the full path in `exe`.
    argv.push_back(const_cast<char*>(name));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env_) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The text contains "ERROR", so error_line() reports it when execve fails.
    static const char NOT_RUN[] = "ERROR: the program could not be started\n";

    // Pending output is flushed before fork, so the child cannot inherit buffers that were not yet
    // written.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) fail(std::string("cannot start ") + name + ": " + std::strerror(errno));
    if (pid == 0) {
        // These paths are absolute, because work_ lies under an absolute parent, so they open
        // before the chdir below.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Without out_text, standard output and standard error both go to the log.
        const int ofd = out_text ? ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : fd;
        // Setup failures exit with 126 and exec failures with 127; step() reports either as a
        // failed step.
        if (fd < 0 || ofd < 0 || ::chdir(work_.c_str()) != 0) ::_exit(126);
        ::dup2(ofd, 1);
        ::dup2(fd, 2);
        if (ofd != fd) ::close(ofd);
        ::close(fd);
        // Standard input comes from /dev/null, so a child can never wait on the terminal.
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) {
            ::dup2(in, 0);
            ::close(in);
        }
        ::execve(exe.c_str(), argv.data(), envp.data());
        // This is reached only when execve fails, and it puts the marker line in the log.
        if (::write(2, NOT_RUN, sizeof NOT_RUN - 1) < 0) ::_exit(127);
        ::_exit(127);
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; any other error throws.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail(std::string("cannot wait for ") + name + ": " + std::strerror(errno));
    // The log is read after every step, though step() and raster() use it only on failure.
    log_text = read_file(log);
    if (out_text) *out_text = read_file(out);
    return status;
}

// The figure is cropped with option "A+m0.20c", from MARGIN_CM 0.2; png and ppm both ask GMT for
// eps.
void Session::begin(const std::string& name, Format format, int dpi) {
    // These fields hold the name, format and resolution that end() and the error messages use.
    figure_ = name;
    format_ = format;
    dpi_ = dpi;
    // Rasters come from the cropped PostScript (see raster()).
    run({"begin", name, format == Format::pdf ? "pdf" : "eps",
         "A+m" + num(look::MARGIN_CM, 2) + "c"},
        false);
}

void Session::run(std::vector<std::string> args, bool with_look) {
    step(std::move(args), with_look, nullptr);
}

std::string Session::output(std::vector<std::string> args) {
    std::string out;
    step(std::move(args), false, &out);
    return out;
}

void Session::step(std::vector<std::string> args, bool with_look, std::string* out) {
    // args.front() names the module in messages and hints, so an empty list is refused first.
    if (args.empty()) fail("gmtplot: a GMT step without a module");
    if (with_look)
        for (const std::string& s : look::settings()) args.push_back(s);
    std::string log;
    const int status = spawn(tools_.gmt, "gmt", args, log, out);
    if (succeeded(status)) return;
    // For example, the figure "series" as png gives "series.png"; between figures the message says
    // "the figure".
    const std::string shown =
        figure_.empty() ? std::string("the figure") : figure_ + "." + extension(format_);
    std::string m = "GMT could not draw " + shown + ": \"gmt " + args.front() + "\" failed (" +
                    how_it_ended(status) + ")";
    const std::string detail = error_line(log);
    if (!detail.empty()) m += ": " + detail;
    for (const auto& h : hints_)
        if (h.first == args.front()) m += " (" + h.second + ")";
    // Whenever "gmt end" fails, the message also carries the Ghostscript hint.
    if (args.front() == "end")
        m += " (GMT needs Ghostscript, Debian package ghostscript, to write the figure)";
    fail(m);
}

void Session::legend(const std::string& lines, double width_cm) {
    // For example, the figure "series" writes "series-legend.txt", and outside a figure the file
    // is "figure-legend.txt".
    const std::string name = (figure_.empty() ? std::string("figure") : figure_) + "-legend.txt";
    write(name, lines);
    // For example, a width of 14 gives "-DJBC+w14.00c+o0/0.90c": the legend is placed at the
    // bottom centre of the frame, LEGEND_GAP_CM below it.
    run({"legend", name, "-DJBC+w" + num(width_cm, 2) + "c+o0/" + num(look::LEGEND_GAP_CM, 2) + "c",
         std::string("-F") + look::LEGEND_FRAME});
}

std::string Session::end() {
    const std::string out = figure_ + "." + extension(format_);
    const bool is_raster = format_ != Format::pdf;
    // For png and ppm, GMT writes name.eps, which raster() converts and which is then deleted.
    const std::string gmt_file = is_raster ? figure_ + ".eps" : out;
    run({"end"}, false);
    // The file is checked even after status 0, because the status alone does not prove the figure
    // was written.
    if (!non_empty_file(file(gmt_file)))
        fail("GMT did not write " + out +
             " (\"gmt end\" ended with status 0 but left no figure; GMT needs Ghostscript, "
             "Debian package ghostscript)");
    if (is_raster) {
        raster(gmt_file, out);
        if (!non_empty_file(file(out)))
            fail("Ghostscript did not write " + out + " (it ended with status 0)");
        ::unlink(file(gmt_file).c_str());
    }
    // figure_ is cleared only on success, so after a throw later messages still name the failed
    // figure.
    figure_.clear();
    return file(out);
}

// Renders the cropped PostScript `eps` as the raster `out` with
// Ghostscript, on a page of its bounding box: several times faster on dense
// figures than GMT's own way through an intermediate PDF.
void Session::raster(const std::string& eps, const std::string& out) const {
    // The box stays all zero unless a valid line is found, and the check below then throws; this
    // also covers a file that cannot be read.
    double llx = 0, lly = 0, urx = 0, ury = 0;
    {
        std::ifstream in(file(eps));
        std::string line;
        // Only the first 40 lines are scanned, and the numbers are read from just past the 14
        // characters of "%%BoundingBox:".
        for (int n = 0; n < 40 && std::getline(in, line); ++n)
            if (line.rfind("%%BoundingBox:", 0) == 0 &&
                std::sscanf(line.c_str() + 14, "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) == 4)
                break;
    }
    if (!(urx > llx && ury > lly)) fail("GMT wrote " + eps + " without a bounding box");
    // The page is exactly the box size in points, and -dFIXEDMEDIA keeps it that size. For
    // example, the box 10 20 410 320 gives 400 by 300 points, which at 150 dpi is about 833 by 625
    // pixels.
    std::vector<std::string> args = {
        "-q",
        "-dSAFER",
        "-dBATCH",
        "-dNOPAUSE",
        std::string("-sDEVICE=") + (format_ == Format::png ? "png16m" : "ppmraw"),
        "-r" + std::to_string(dpi_),
        "-dGraphicsAlphaBits=4",
        "-dTextAlphaBits=4",
        "-dDEVICEWIDTHPOINTS=" + num(urx - llx, 0),
        "-dDEVICEHEIGHTPOINTS=" + num(ury - lly, 0),
        "-dFIXEDMEDIA",
        "-sOutputFile=" + out};
    // A box that does not start at the origin is shifted by its negated corner so the drawing
    // lands on the page; "-f" then marks the eps as the file to run after the -c code.
    if (llx != 0 || lly != 0) {
        args.push_back("-c");
        args.push_back("<</PageOffset [" + num(-llx, 0) + " " + num(-lly, 0) + "]>> setpagedevice");
        args.push_back("-f");
    }
    args.push_back(eps);
    std::string log;
    const int status = spawn(tools_.gs, "gs", args, log);
    if (!succeeded(status)) {
        std::string m = "Ghostscript could not write " + out + " (" + how_it_ended(status) + ")";
        const std::string detail = error_line(log);
        if (!detail.empty()) m += ": " + detail;
        fail(m);
    }
}

std::vector<std::string> Session::place(const std::vector<std::string>& made,
                                        const std::string& dest_folder) const {
    std::vector<std::string> paths;
    for (const std::string& from : made) {
        const std::string to = join(dest_folder, base_name(from));
        // Any error other than EXDEV throws at once, and figures moved by earlier iterations stay
        // in place.
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            if (errno != EXDEV) fail("cannot write " + quoted(to) + ": " + std::strerror(errno));
            // Another file system: a copy next to the destination, renamed
            // over it once complete.
            const std::string part = join(dest_folder, "." + base_name(from) + ".part");
            ::unlink(part.c_str());
            // A leftover .part was unlinked just before, because copy_file refuses to overwrite an
            // existing file.
            if (!copy_file(from, part)) {
                const int e = errno;
                ::unlink(part.c_str());
                fail("cannot write " + quoted(to) + ": " + std::strerror(e));
            }
            // The rename happens inside the destination folder, so `to` is replaced only by a
            // complete copy.
            if (std::rename(part.c_str(), to.c_str()) != 0) {
                const int e = errno;
                ::unlink(part.c_str());
                fail("cannot write " + quoted(to) + ": " + std::strerror(e));
            }
            ::unlink(from.c_str());
        }
        // Returned paths are built by join(), so the folder "." gives bare names.
        paths.push_back(to);
    }
    return paths;
}

}  // namespace gmtplot
