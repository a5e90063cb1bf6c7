// What the figure shows, measured on the drawn raster: synthetic fits of 25
// years of daily data and of 30 days, and a station's three components side
// by side. The panels are found as the figure's long dark lines; GMT's
// mapproject with each panel's region turns dates and millimetres into
// pixels, where the fitted line, an offset line, an outlier's marker and
// the fitted spectrum must be. Then every way the drawing can fail: each
// leaves an earlier figure of the same name as it was, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "seriesplot.h"
#include "testsupport.h"
#include "textio.h"

using namespace seriesplot;
using testsupport::find_panels;
using testsupport::Frame;
using testsupport::Image;
using testsupport::mapproject;
using testsupport::near_colour;
using testsupport::read_ppm;
using testsupport::Rgb;
using testsupport::ScratchDir;
using testsupport::slurp;
using testsupport::to_pixel;

namespace {

const double MJD_2000 = 51544;  // 2000-01-01
const double MJD_2020 = 58849;  // 2020-01-01
const int DPI = 150;
const Rgb MODEL_BLUE{0, 80, 220};
const Rgb OUTLIER_RED{200, 0, 0};
const Rgb EQUIPMENT{0, 150, 150};

// A fit of `days` daily epochs from `first`: a trend of `slope` mm/day, an
// equipment offset of 15 mm at 55 % of the span, observations scattered
// about the model, one dropped outlier 12 mm above the model at 25 % of
// the span, and a 1/f spectrum.
struct Synthetic {
    double first, slope, offset_at;
    double model(double t) const { return slope * (t - first) + (t >= offset_at ? 15 : 0); }
};

Component synthetic(const std::string& name, double first, int days, double slope,
                    Synthetic& truth) {
    truth = Synthetic{first, slope, first + std::floor(0.55 * days)};
    Component c;
    c.name = name;
    const double outlier = first + std::floor(0.25 * days);
    for (int i = 0; i < days; ++i) {
        const double t = first + i;
        if (t == outlier) {
            c.outlier_mjd.push_back(t);
            c.outlier_mm.push_back(truth.model(t) + 12);
            continue;
        }
        const double m = truth.model(t);
        c.mjd.push_back(t);
        c.model_mm.push_back(m);
        c.value_mm.push_back(m + ((i % 5) - 2) * 0.4);
        c.sigma_mm.push_back(0.8);
        c.residual_mm.push_back(c.value_mm.back() - m);
    }
    c.offsets = {{truth.offset_at, OffsetKind::equipment}};
    c.warnings = {
        "a test warning that is long enough to be wrapped onto a second line of the "
        "figure when the column is narrow, as three columns side by side are"};
    c.trend_mm_per_yr = slope * 365.25;
    c.trend_sigma_mm_per_yr = 0.1;
    c.noise_model = "white + flicker";
    const double years = days / 365.25;
    for (int k = 1; k <= days / 2; ++k) {
        const double f = k / years;
        c.frequency_cpy.push_back(f);
        c.spectrum_white.push_back(0.01);
        c.spectrum_coloured.push_back(1 / f);
        c.spectrum_total.push_back(0.01 + 1 / f);
        c.power.push_back(2 * (0.01 + 1 / f));
    }
    return c;
}

// Centre of the run of pixels of `colour` in column `x` between the rows
// `top` and `bottom` nearest to row `near`; false when there is none.
bool run_centre(const Image& im, int x, int top, int bottom, Rgb colour, double near,
                double& centre) {
    bool found = false;
    double best = 1e9;
    int start = -1;
    for (int y = top; y <= bottom + 1; ++y) {
        const bool on = y <= bottom && near_colour(im.at(x, y), colour);
        if (on && start < 0) start = y;
        if (!on && start >= 0) {
            const double c = (start + y - 1) / 2.0;
            if (std::fabs(c - near) < best) {
                best = std::fabs(c - near);
                centre = c;
                found = true;
            }
            start = -1;
        }
    }
    return found;
}

int count_in_column(const Image& im, int x, const Frame& f, Rgb colour) {
    int n = 0;
    for (int y = static_cast<int>(f.top) + 3; y < static_cast<int>(f.bottom) - 2; ++y)
        if (near_colour(im.at(x, y), colour, 30)) ++n;
    return n;
}

// Checks one component's panels of a drawn figure: the series panel
// `series`, the periodogram panel `spectrum`, panels `width` cm wide.
void expect_component_drawn(const ScratchDir& dir, const Image& im, const Component& c,
                            const Synthetic& truth, const Frame& series, const Frame& spectrum,
                            const PanelSize& size) {
    const Regions g = regions(c, size.width);
    const std::string region = region_arg(g.axis, g.values);
    const std::string projection =
        "-JX" + std::to_string(size.width) + "c/" + std::to_string(size.series) + "c";
    const double per_cm = (series.right - series.left) / size.width;
    EXPECT_NEAR(per_cm, DPI / 2.54, 0.5);
    EXPECT_NEAR(series.bottom - series.top, size.series * DPI / 2.54, 2.0);

    // The fitted line at 20 % and 80 % of the span, on either side of the
    // offset.
    const double span = c.mjd.back() - c.mjd.front();
    for (double share : {0.2, 0.8}) {
        const double t = std::floor(c.mjd.front() + share * span) + 0.5;
        SCOPED_TRACE("model at " + iso_time(t));
        double x, y, px, py;
        ASSERT_TRUE(
            mapproject(dir.path(), region, projection, time_x(g.axis, t), truth.model(t), x, y));
        to_pixel(series, size.width, x, y, px, py);
        double centre = 0;
        ASSERT_TRUE(run_centre(im, static_cast<int>(std::lround(px)),
                               static_cast<int>(series.top) + 3,
                               static_cast<int>(series.bottom) - 3, MODEL_BLUE, py, centre));
        EXPECT_NEAR(centre, py, 1.5);
    }

    // The offset: a dashed line of the equipment colour down the panel at
    // its date, and none beside it.
    {
        double x, y, px, py;
        ASSERT_TRUE(mapproject(dir.path(), region, projection, time_x(g.axis, truth.offset_at),
                               g.values.low, x, y));
        to_pixel(series, size.width, x, y, px, py);
        const int col = static_cast<int>(std::lround(px));
        int on = 0;
        for (int dx = -1; dx <= 1; ++dx)
            on = std::max(on, count_in_column(im, col + dx, series, EQUIPMENT));
        EXPECT_GT(on, 0.3 * (series.bottom - series.top)) << "offset line at column " << col;
        EXPECT_EQ(count_in_column(im, col - 8, series, EQUIPMENT), 0);
        EXPECT_EQ(count_in_column(im, col + 40, series, EQUIPMENT), 0);
    }

    // The outlier: an open red circle centred on its epoch and value.
    {
        double x, y, px, py;
        ASSERT_TRUE(mapproject(dir.path(), region, projection, time_x(g.axis, c.outlier_mjd[0]),
                               c.outlier_mm[0], x, y));
        to_pixel(series, size.width, x, y, px, py);
        const int reach = static_cast<int>(0.25 * per_cm);
        double sx = 0, sy = 0;
        int n = 0;
        for (int yy = static_cast<int>(py) - reach; yy <= static_cast<int>(py) + reach; ++yy)
            for (int xx = static_cast<int>(px) - reach; xx <= static_cast<int>(px) + reach; ++xx)
                if (near_colour(im.at(xx, yy), OUTLIER_RED)) {
                    sx += xx;
                    sy += yy;
                    ++n;
                }
        ASSERT_GT(n, 10) << "no marker at the outlier";
        EXPECT_NEAR(sx / n, px, 2.0);
        EXPECT_NEAR(sy / n, py, 2.0);
        // Open: its centre is not red.
        EXPECT_FALSE(
            near_colour(im.at(static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))),
                        OUTLIER_RED));
    }

    // The fitted spectrum at 1 and 10 cycles per year on log-log axes.
    {
        const std::string rs = "-R" + std::to_string(g.frequency.low) + "/" +
                               std::to_string(g.frequency.high) + "/" +
                               std::to_string(g.power.low) + "/" + std::to_string(g.power.high);
        const std::string js =
            "-JX" + std::to_string(size.width) + "cl/" + std::to_string(size.spectrum) + "cl";
        EXPECT_NEAR(spectrum.bottom - spectrum.top, size.spectrum * DPI / 2.54, 2.0);
        for (double f : {1.0, 10.0}) {
            if (f < c.frequency_cpy.front() || f > c.frequency_cpy.back()) continue;
            SCOPED_TRACE("spectrum at " + std::to_string(f) + " cpy");
            double x, y, px, py;
            ASSERT_TRUE(mapproject(dir.path(), rs, js, std::to_string(f), 0.01 + 1 / f, x, y));
            to_pixel(spectrum, size.width, x, y, px, py);
            double centre = 0;
            ASSERT_TRUE(run_centre(im, static_cast<int>(std::lround(px)),
                                   static_cast<int>(spectrum.top) + 3,
                                   static_cast<int>(spectrum.bottom) - 3, MODEL_BLUE, py, centre));
            EXPECT_NEAR(centre, py, 1.5);
        }
    }
}

TEST(SeriesplotFigure, OneComponentOverTwentyFiveYearsAndThirtyDays) {
    struct Case {
        const char* what;
        double first;
        int days;
        double slope;  // mm/day
    };
    const Case cases[] = {
        {"25 years of daily data", MJD_2000, 9131, 0.01},
        {"30 days", MJD_2020 + 40, 30, 0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScratchDir dir;
        Synthetic truth{};
        Figure f;
        f.station = "SYNT";
        f.components.push_back(synthetic("east", k.first, k.days, k.slope, truth));
        Options opt;
        opt.dpi = DPI;
        ASSERT_NO_THROW(draw(f, dir.file("fit.ppm"), opt));
        const Image im = read_ppm(dir.file("fit.ppm"));

        // Three panels in one column, the figure just wider than them.
        const PanelSize size = panel_size(1);
        const std::vector<Frame> panels = find_panels(im);
        ASSERT_EQ(panels.size(), 3u);
        const double panel_px = size.width * DPI / 2.54;
        EXPECT_GE(im.width, panel_px);
        EXPECT_LE(im.width, 1.3 * panel_px);
        EXPECT_NEAR(panels[1].bottom - panels[1].top, size.residual * DPI / 2.54, 2.0);
        // Only the figure is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
        expect_component_drawn(dir, im, f.components[0], truth, panels[0], panels[2], size);
    }
}

TEST(SeriesplotFigure, ThreeComponentsSideBySide) {
    ScratchDir dir;
    Figure f;
    f.station = "SYNT";
    Synthetic truth[3];
    const char* names[] = {"east", "north", "up"};
    const double slopes[] = {0.01, -0.005, 0.002};
    for (int k = 0; k < 3; ++k)
        f.components.push_back(synthetic(names[k], MJD_2000, 3650, slopes[k], truth[k]));
    f.components[1].warnings.clear();
    f.components[2].transients = {{truth[2].offset_at, "log, 30 d"}};
    Options opt;
    opt.dpi = DPI;
    ASSERT_NO_THROW(draw(f, dir.file("site.ppm"), opt));
    const Image im = read_ppm(dir.file("site.ppm"));

    const PanelSize size = panel_size(3);
    const std::vector<Frame> panels = find_panels(im);
    ASSERT_EQ(panels.size(), 9u);
    const double column_px = size.width * DPI / 2.54;
    EXPECT_GE(im.width, 3 * column_px);
    EXPECT_LE(im.width, 3.9 * column_px);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_NEAR(panels[k].right - panels[k].left, column_px, 2.0);
        expect_component_drawn(dir, im, f.components[k], truth[k], panels[k], panels[6 + k], size);
    }
}

// Runs draw() and returns its message, empty when it drew.
std::string failure(const Figure& f, const std::string& path) {
    try {
        draw(f, path);
    } catch (const textio::Error& e) {
        return e.what();
    }
    return std::string();
}

Figure small_figure() {
    Synthetic truth{};
    Figure f;
    f.station = "SYNT";
    f.components.push_back(synthetic("east", MJD_2020, 60, 0.1, truth));
    return f;
}

// A folder that holds only `file` with `content`.
void expect_only(const ScratchDir& dir, const std::string& file, const std::string& content) {
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left += e.path().filename().string() + "\n";
    EXPECT_EQ(left, file + "\n");
    EXPECT_EQ(slurp(dir.file(file)), content);
}

// Sets PATH for the life of the object.
class PathSetting {
  public:
    explicit PathSetting(const std::string& path) {
        const char* old = std::getenv("PATH");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathSetting() {
        if (had_)
            ::setenv("PATH", old_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }

  private:
    bool had_ = false;
    std::string old_;
};

std::string which(const char* program) {
    testsupport::RunOptions o;
    const auto r =
        testsupport::run_program("/bin/sh", {"-c", std::string("command -v ") + program}, o);
    std::string p = r.out;
    while (!p.empty() && p.back() == '\n') p.pop_back();
    return p;
}

TEST(SeriesplotFigure, GmtMissingOrFailingLeavesTheEarlierFigure) {
    ScratchDir dir;
    const std::string earlier = "an earlier figure\n";
    const std::string real_gmt = which("gmt"), real_gs = which("gs");
    ASSERT_FALSE(real_gmt.empty());
    ASSERT_FALSE(real_gs.empty());
    const std::string inherited = std::getenv("PATH") ? std::getenv("PATH") : "";
    const Figure f = small_figure();

    struct Case {
        const char* what;
        std::string gmt;  // script run before the real gmt; empty: no gmt at all
        std::string gs;   // script run before the real gs; empty: no gs at all
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"no gmt", "", "", {"GMT is not installed", "gmt"}},
        {"no ghostscript", "#", "", {"Ghostscript is not installed", "ghostscript"}},
        {"a plotting step fails",
         "case \"$1\" in plot) echo 'plot [ERROR]: simulated failure' >&2; exit 1;; esac",
         "#",
         {"GMT could not draw fig.png", "\"gmt plot\" failed (exit status 1)",
          "simulated failure"}},
        {"the periodogram's frame fails",
         "case \"$*\" in *cpy*) echo 'basemap [ERROR]: simulated' >&2; exit 3;; esac",
         "#",
         {"GMT could not draw fig.png", "failed (exit status 3)"}},
        {"gmt end writes nothing",
         "if [ \"$1\" = end ]; then " + real_gmt + " \"$@\"; rc=$?; rm -f *.eps; exit $rc; fi",
         "#",
         {"GMT did not write fig.png"}},
        {"Ghostscript fails",
         "#",
         "case \"$*\" in *png16m*) echo 'simulated failure' >&2; exit 3;; esac",
         {"Ghostscript could not write fig.png", "exit status 3"}},
        {"Ghostscript writes nothing",
         "#",
         "case \"$*\" in *png16m*) exit 0;; esac",
         {"Ghostscript did not write fig.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("fig.png", earlier);
        ScratchDir bin;
        if (!c.gmt.empty()) {
            bin.write("gmt", "#!/bin/sh\n" + c.gmt + "\nexec " + real_gmt + " \"$@\"\n");
            ASSERT_EQ(::chmod(bin.file("gmt").c_str(), 0755), 0);
        }
        if (!c.gs.empty()) {
            bin.write("gs", "#!/bin/sh\n" + c.gs + "\nexec " + real_gs + " \"$@\"\n");
            ASSERT_EQ(::chmod(bin.file("gs").c_str(), 0755), 0);
        }
        std::string message;
        {
            // Both stand-ins present: the rest of the PATH for the shell's
            // commands; otherwise nothing else, so that the missing one
            // stays missing.
            PathSetting path(bin.path() + ":" +
                             (!c.gmt.empty() && !c.gs.empty() ? inherited : "/nonexistent"));
            message = failure(f, dir.file("fig.png"));
        }
        for (const std::string& p : c.parts)
            EXPECT_NE(message.find(p), std::string::npos) << p << " in " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        expect_only(dir, "fig.png", earlier);
    }
    // With the real tools the same figure is drawn over the earlier one.
    EXPECT_EQ(failure(f, dir.file("fig.png")), "");
    EXPECT_EQ(slurp(dir.file("fig.png")).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

TEST(SeriesplotFigure, RefusesWhatCannotBeDrawn) {
    ScratchDir dir;
    const Figure good = small_figure();
    struct Case {
        const char* what;
        Figure figure;
        std::string file;
        std::vector<std::string> parts;
    };
    Figure none = good;
    none.components.clear();
    Figure four = good;
    four.components.assign(4, good.components[0]);
    Figure short_model = good;
    short_model.components[0].model_mm.pop_back();
    Figure short_sigma = good;
    short_sigma.components[0].sigma_mm.resize(3);
    Figure outliers = good;
    outliers.components[0].outlier_mm.clear();
    Figure spectrum = good;
    spectrum.components[0].spectrum_white.pop_back();
    Figure empty = good;
    empty.components[0] = Component();
    empty.components[0].name = "up";
    const Case cases[] = {
        {"another format",
         good,
         "fig.jpg",
         {"\"" + dir.file("fig.jpg") + "\"", ".png, .pdf or .ppm"}},
        {"no name", good, ".png", {"expected a name before its extension"}},
        {"no component", none, "fig.png", {"no component"}},
        {"four components", four, "fig.png", {"4 components", "at most 3"}},
        {"model shorter", short_model, "fig.png", {"east component", "model values"}},
        {"sigmas shorter", short_sigma, "fig.png", {"3 sigmas for 59 epochs"}},
        {"outliers unmatched", outliers, "fig.png", {"0 outlier values for 1 outlier epochs"}},
        {"spectrum unmatched", spectrum, "fig.png", {"spectrum values", "frequencies"}},
        {"no epoch", empty, "fig.png", {"the up component has no epoch"}},
        {"no such folder", good, "nowhere/fig.png", {"nowhere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = failure(c.figure, dir.file(c.file));
        for (const std::string& p : c.parts)
            EXPECT_NE(message.find(p), std::string::npos) << p << " in " << message;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    Options opt;
    opt.dpi = 5;
    EXPECT_THROW(draw(good, dir.file("fig.png"), opt), textio::Error);
}

}  // namespace
