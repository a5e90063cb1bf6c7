// The progress line of velfield: see progress.h.
#include "progress.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace velfield {

namespace {

// Rounds to whole seconds and writes m:ss, or h:mm:ss from one hour up: 75.4 s gives "1:15" and
// 3725 s gives "1:02:05".
std::string clock_text(double seconds) {
    const long s = static_cast<long>(std::lround(seconds));
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

// Whether the line is drawn is decided once, here, and every drawing call checks this flag.
Progress::Progress() : enabled_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    clear();
}

std::string Progress::line(const std::string& what, std::size_t done, std::size_t total,
                           double elapsed) {
    std::string s = "velfield: " + what + " " + std::to_string(done) + "/" + std::to_string(total) +
                    " stations, " + clock_text(elapsed) + " elapsed";
    // Time left is the mean time per station times the stations left: 40 s for 10 of 50 gives 4 s
    // × 40 = 160 s, "2:40". It is skipped at zero done, which would divide by zero, and once all
    // are done.
    if (done > 0 && done < total)
        s += ", about " + clock_text(elapsed / done * (total - done)) + " left";
    return s;
}

void Progress::stage(const std::string& what, std::size_t total) {
    what_ = what;
    total_ = total;
    start_ = std::chrono::steady_clock::now();
    update(0);
}

void Progress::update(std::size_t done) {
    if (!enabled_) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string s = line(what_, done, total_, elapsed);
    const std::size_t w = s.size();
    // A carriage return only moves the cursor, so a shorter line is padded with blanks to hide the
    // tail of the one before; width_ then holds this line's length.
    if (w < width_) s.append(width_ - w, ' ');
    width_ = w;
    std::fprintf(stderr, "\r%s", s.c_str());
    std::fflush(stderr);
}

void Progress::clear() {
    if (!enabled_ || width_ == 0) return;
    // The blanks cover the old line, and the second return puts the cursor back at its start.
    std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(stderr);
    width_ = 0;
}

}  // namespace velfield
