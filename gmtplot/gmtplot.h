// gmtplot: figures drawn with GMT 6 (modern mode) and Ghostscript, for every
// program of the toolbox that draws (kelvor-maps' maps, and any later plot).
//
// A Session owns a private work folder. Every GMT step runs there as its own
// process (fork and exec, no shell), with that folder as working folder and
// as GMT's session, temporary and user folder, so that no gmt.conf of the
// user changes the figures and a failed step leaves nothing behind. GMT's
// settings are passed in the child's environment only: the calling process's
// environment is never changed. Every step's exit status is checked, and a
// finished figure must be a non-empty file, whatever the status said.
// Rasters (PNG, PPM) are rendered from GMT's cropped PostScript by
// Ghostscript directly; PDF comes from GMT. Only when the caller has made
// every figure does it move them into place (place()), so that a failed run
// leaves no partial figure and never replaces an earlier one with half of a
// new set.
//
// The work folder has a name of safe characters only (letters, digits and
// "/._+-"): GMT hands its session folder to Ghostscript through a shell, so
// an apostrophe or a space in it breaks the figure. It lies inside the
// destination folder when that folder's absolute path is safe (the finished
// files are then renamed into place), otherwise in $TMPDIR (when safe) or
// /tmp, and the files are copied next to their destination and renamed.
//
// Errors throw textio::Error with one whole message (no program name), so
// that textio::run_program() reports them in the toolbox's usual form, e.g.
//   GMT could not draw velocities.png: "gmt velo" failed (exit status 1): ...
//   GMT is not installed (no program "gmt" on the PATH): install ...
//
// A figure, in outline:
//
//   gmtplot::Session s(out_folder);                  // finds gmt and gs
//   s.write("points.txt", rows);                    // input tables
//   s.begin("series", gmtplot::Format::png, 150);
//   s.run({"basemap", "-R0/10/0/5", "-JX15c/8c", "-Bafg", "-B+t" + gmtplot::text(title)});
//   s.run({"plot", "points.txt", "-Sc0.1c", std::string("-G") + gmtplot::look::OBSERVED});
//   s.legend(gmtplot::legend_symbol(...) + gmtplot::legend_text(...), 14);
//   const std::string made = s.end();               // path inside the work folder
//   ...                                             // more figures, same session
//   std::vector<std::string> paths = s.place({made, ...}, out_folder);
//
// Internal library, C++ only; not installed.
#ifndef TOOLBOX_GMTPLOT_H
#define TOOLBOX_GMTPLOT_H

#include <string>
#include <vector>

namespace gmtplot {

// ------------------------------------------------------------ the shared look

// Fonts, pens and colours of every figure, as GMT writes them (pens
// "width,colour", colours "R/G/B"), so that later figures match the maps.
namespace look {
constexpr const char* FONT_TITLE = "15p,Helvetica,black";
constexpr const char* FONT_ANNOT = "9p,Helvetica,black";   // axis annotations, legend text
constexpr const char* FONT_LABEL = "10p,Helvetica,black";  // axis labels
constexpr const char* FONT_TAG = "10p,Helvetica-Bold";     // labels on the figure; add ",colour"
constexpr const char* TAG_BOX = "=~2p,white";              // white outline behind such labels
constexpr const char* FRAME_PEN = "1.2p,black";
constexpr const char* GRID_PEN = "0.25p,200/200/200";
constexpr const char* LAND = "245/240/228";
constexpr const char* SEA = "226/236/246";
constexpr const char* COAST_PEN = "0.25p,140/140/140";
constexpr const char* OBSERVED = "200/0/0";     // what was measured: arrows, points
constexpr const char* MODEL = "0/80/220";       // what a model predicts or fits
constexpr const char* NEUTRAL = "150/150/150";  // legend symbols standing for every colour
constexpr const char* ARROW_PEN = "1p";         // observed arrows
constexpr double ARROW_HEAD_CM = 0.22;
constexpr const char* MODEL_ARROW_PEN = "0.6p";  // predicted arrows, thinner, drawn on top
constexpr double MODEL_ARROW_HEAD_CM = 0.16;
constexpr const char* LEGEND_FRAME = "+p0.5p,120/120/120+gwhite";  // -F argument of gmt legend
constexpr double LEGEND_GAP_CM = 0.9;  // legend's distance below the frame
constexpr double MARGIN_CM = 0.2;      // white margin around a cropped figure

// Colour `i` of the 16 distinct colours for plates, series or components,
// repeating after the 16th.
const char* palette(int i);
constexpr int PALETTE_SIZE = 16;

// The GMT settings ("--NAME=value") given to every step that draws: plain
// frame, fonts, grid pen, ISOLatin1+ text encoding.
std::vector<std::string> settings();
}  // namespace look

// ------------------------------------------------------------ texts for GMT

// `s` as a GMT text: "@" (which starts GMT's escapes) is doubled.
std::string text(const std::string& s);

// `v` with `decimals` decimals ("%.*f"), for tables and arguments.
std::string num(double v, int decimals = 6);

// Lines of a gmt legend file, drawn in the shared look:
// a velocity arrow `length_cm` long with its head of `head_cm`;
std::string legend_arrow(double length_cm, const std::string& colour, const std::string& label,
                         double head_cm = look::ARROW_HEAD_CM, const char* pen = look::ARROW_PEN);
// an open ellipse; a symbol of any GMT code (`symbol` such as "a 0.42c",
// `fill` "-" for none, `pen` "-" for none); and a line of text.
std::string legend_ellipse(const std::string& colour, const std::string& label);
std::string legend_symbol(const std::string& symbol, const std::string& fill,
                          const std::string& pen, const std::string& label);
std::string legend_text(const std::string& label);

// ------------------------------------------------------------ programs and files

// Debian packages a figure needs, for messages.
extern const char* const PACKAGES_HINT;

// The first executable regular file `name` in the folders of `path_list`
// (":"-separated, as $PATH; an empty entry is the current folder); empty
// when there is none. A name holding "/" is taken as it is.
std::string find_program(const std::string& name, const std::string& path_list);

// Removes `path` and, for a folder, everything in it; a symbolic link is
// removed, never followed. Returns false when something could not be removed.
bool remove_tree(const std::string& path);

// True when every character of `path` is a letter, digit or one of "/._+-".
bool safe_path(const std::string& path);

// The programs that draw: gmt and gs (Ghostscript) found on $PATH.
struct Tools {
    std::string gmt, gs;
};
// Throws textio::Error naming the missing program and PACKAGES_HINT.
Tools find_tools();

// ------------------------------------------------------------ the session

enum class Format { png, pdf, ppm };
// "png", "pdf", "ppm".
const char* extension(Format format);

class Session {
  public:
    // Finds the tools and makes the work folder for figures that go to the
    // existing folder `dest_folder` (see above). Throws textio::Error.
    explicit Session(const std::string& dest_folder);
    Session(const std::string& dest_folder, const Tools& tools);
    // Removes the work folder and everything left in it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Absolute path of the work folder, and of a file in it.
    const std::string& work() const { return work_; }
    std::string file(const std::string& name) const { return work_ + "/" + name; }
    // Writes an input table (or any file) into the work folder; throws.
    void write(const std::string& name, const std::string& content) const;

    // A sentence added in parentheses to the message when "gmt <module>"
    // fails, such as what to install or which option avoids the step.
    void hint(const std::string& module, const std::string& sentence);

    // Starts the figure `name` (file name without extension): "gmt begin",
    // with the figure cropped to its content plus look::MARGIN_CM. `dpi` is
    // the resolution of a raster.
    void begin(const std::string& name, Format format, int dpi = 150);
    // Runs "gmt <args>" (the module first) in the work folder, followed by
    // look::settings() unless `with_look` is false; throws when it does not
    // end with status 0, naming the figure, the module and GMT's error line.
    void run(std::vector<std::string> args, bool with_look = true);
    // Runs "gmt <args>" as run() does, without the look's settings, and
    // returns what it wrote on standard output, e.g. the map coordinates of
    // points from "mapproject" (outside a figure, or inside one).
    std::string output(std::vector<std::string> args);
    // Draws a legend of the given lines, `width_cm` wide, centred below the
    // frame, boxed in the shared style.
    void legend(const std::string& lines, double width_cm);
    // Ends the figure: "gmt end", then Ghostscript for a raster. Returns the
    // path of the finished, non-empty file in the work folder; throws
    // otherwise.
    std::string end();

    // Moves finished figures into `dest_folder` under their own names
    // (rename, or copy next to the destination and rename when the work
    // folder is elsewhere); returns the new paths, each as
    // dest_folder + "/" + name ("name" alone for the folder "."). Throws.
    std::vector<std::string> place(const std::vector<std::string>& made,
                                   const std::string& dest_folder) const;

  private:
    int spawn(const std::string& exe, const char* name, const std::vector<std::string>& args,
              std::string& log, std::string* out = nullptr) const;
    void step(std::vector<std::string> args, bool with_look, std::string* out);
    void raster(const std::string& eps, const std::string& out) const;

    Tools tools_;
    std::string work_;
    std::vector<std::string> env_;  // the children's environment
    std::vector<std::pair<std::string, std::string>> hints_;
    std::string figure_;  // name of the figure being drawn, empty between figures
    Format format_ = Format::png;
    int dpi_ = 150;
};

}  // namespace gmtplot

#endif
