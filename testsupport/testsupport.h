// Test support shared by the tests of every subsystem: a scratch folder, a
// whole file read into a string, a run of a built program with its standard
// streams captured, and the rasters of drawn figures and maps measured in
// pixels. Internal; linked only by tests, not installed.
#ifndef TOOLBOX_TESTSUPPORT_H
#define TOOLBOX_TESTSUPPORT_H

#include <cstddef>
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

// ------------------------------------------------------------ rasters
// Figures and maps drawn by GMT are checked on their rasters: their frames
// are found as the long dark lines, and GMT's own projection of a point
// turns data coordinates into pixels.

struct Rgb {
    int r, g, b;
};

// A binary PPM (P6, 8 bits) raster.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> px;  // r, g, b per pixel, rows from the top
    Rgb at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {px[i], px[i + 1], px[i + 2]};
    }
};

// Reads a binary PPM; throws std::runtime_error for anything else.
Image read_ppm(const std::string& path);

// Width and height of a PNG from its header; false when it is no PNG.
bool png_size(const std::string& path, int& w, int& h);

// Each channel within `tol` of the other colour's.
bool near_colour(Rgb a, Rgb b, int tol = 40);

// A frame: pixel coordinates of the centre lines of its left, right, top
// and bottom sides.
struct Frame {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// The frame of a map, the only rectangle: the rows and columns whose dark
// pixels number at least 90 % of the most any has, each side the mean of
// those in its half. Throws std::runtime_error when there is none.
Frame find_frame(const Image& im);

// The panels of a figure, row by row from the top, left to right: each run
// of rows (or columns) whose dark pixels number at least 80 % of the most
// any has is a side, taken in pairs. Throws std::runtime_error when the
// sides do not pair.
std::vector<Frame> find_panels(const Image& im);

// Map coordinates (cm from the lower left corner of the frame) of the point
// `x` `y`, from GMT's mapproject with the same region and projection; `x`
// may be an ISO time. GMT runs in `folder`, where it leaves its history.
bool mapproject(const std::string& folder, const std::string& region, const std::string& projection,
                const std::string& x, double y, double& cx, double& cy);

// Pixel of the point `x_cm`, `y_cm` of a frame `width_cm` wide.
void to_pixel(const Frame& f, double width_cm, double x_cm, double y_cm, double& px, double& py);

}  // namespace testsupport

#endif
