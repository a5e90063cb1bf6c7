// The figure of a fitted series: three panels per component, the
// components side by side, one legend under them.
//
// Panels are placed by shifting GMT's plot origin: every component is a
// column of the series panel, the residual panel and the periodogram
// panel; the legend is centred under the whole figure. Fonts, frame and
// colours are those of the kelvor-maps maps (Helvetica, plain frame, the
// observed red and predicted blue, the same palette).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "seriesplot.h"
#include "gmtplot.h"
#include "textio.h"

namespace seriesplot {

namespace {

using gmtplot::look::MODEL;
using textio::Error;

// Colours (R/G/B); the model in the maps' model blue, dropped outliers in
// their observed red.
const char* const OBSERVATION = "110/110/110";
const char* const ERROR_BAR = "200/200/200";
const char* const OUTLIER = gmtplot::look::OBSERVED;
const char* const TRANSIENT = "255/233/200";
const char* const WARNING = "180/60/0";
const char* const PERIODOGRAM = gmtplot::look::NEUTRAL;
const char* const WHITE_PART = "44/160/44";
const char* const COLOURED_PART = "255/127/14";

const char* offset_colour(OffsetKind k) {
    switch (k) {
        case OffsetKind::equipment:
            return "0/150/150";
        case OffsetKind::earthquake:
            return "140/86/75";
        case OffsetKind::user:
            return "148/103/189";
    }
    return "0/0/0";
}

const char* offset_name(OffsetKind k) {
    switch (k) {
        case OffsetKind::equipment:
            return "equipment";
        case OffsetKind::earthquake:
            return "earthquake";
        case OffsetKind::user:
            return "user";
    }
    return "offset";
}

const OffsetKind KINDS[] = {OffsetKind::equipment, OffsetKind::earthquake, OffsetKind::user};

using gmtplot::num;

std::string cm(double v) {
    return num(v, 4) + "c";
}

std::string value(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Text for GMT: "@" starts GMT's escape sequences; control characters
// cannot be shown.
std::string gmt_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '@')
            out += "@@";
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string upper_first(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// Settings of the panels beyond the shared look (which every step gets):
// the subtitle and the secondary time annotations (years under months).
std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more = {}) {
    for (const char* s :
         {"--FONT_SUBTITLE=10p,Helvetica,black", "--FONT_ANNOT_SECONDARY=10p,Helvetica,black"})
        args.push_back(s);
    for (const std::string& s : more) args.push_back(s);
    return args;
}

// Sizes (cm).
struct Layout {
    double width = 16;      // panel width
    double column_gap = 0;  // from one column's right side to the next one's left side
    double series = 6, residual = 3.5, spectrum = 5;
    double below_residual = 0;  // residual panel bottom to periodogram top
    double axis_depth = 1.35;   // time annotations and label under the residual panel
    double series_gap = 0.35;   // series panel bottom to residual top
    double total_width = 16;
};

Layout layout_for(const Figure& f, std::size_t warning_lines, double axis_depth = 1.35) {
    Layout l;
    const std::size_t n = f.components.size();
    const PanelSize p = panel_size(n);
    l.width = p.width;
    l.series = p.series;
    l.residual = p.residual;
    l.spectrum = p.spectrum;
    l.column_gap = n > 1 ? 2.3 : 0;
    l.total_width = n * l.width + (n - 1) * l.column_gap;
    // Time annotations and label, the warnings, and a clear gap.
    l.axis_depth = axis_depth;
    l.below_residual = axis_depth + 0.42 * warning_lines + 0.45;
    return l;
}

// Characters of 8-point Helvetica that fit in `width_cm`.
std::size_t chars_in(double width_cm) {
    return static_cast<std::size_t>(width_cm / 0.15);
}

std::vector<std::string> warning_lines(const Component& c, double width_cm) {
    std::vector<std::string> lines;
    for (const std::string& w : c.warnings)
        for (const std::string& l : wrap("warning: " + w, chars_in(width_cm))) lines.push_back(l);
    return lines;
}

// The origin of GMT's plot, moved panel by panel.
class Origin {
  public:
    // Arguments that move the origin to (x, y) cm of the figure.
    std::vector<std::string> to(double x, double y) {
        std::vector<std::string> a = {"-X" + cm(x - x_), "-Y" + cm(y - y_)};
        x_ = x;
        y_ = y;
        return a;
    }

  private:
    // GMT starts at the corner of its page, where nothing left of or below
    // the first panel could be drawn: the figure starts 6 cm inside.
    double x_ = -6, y_ = -6;
};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool finite(double v) {
    return std::isfinite(v);
}

// What to draw, checked before any GMT step.
void check(const Figure& f) {
    if (f.components.empty()) throw Error("nothing to draw: the figure has no component");
    if (f.components.size() > 3)
        throw Error("cannot draw " + std::to_string(f.components.size()) +
                    " components side by side (at most 3)");
    for (const Component& c : f.components) {
        const std::string what = c.name.empty() ? "the series" : "the " + c.name + " component";
        const std::size_t n = c.mjd.size();
        if (n == 0) throw Error("nothing to draw: " + what + " has no epoch");
        auto same = [&](const std::vector<double>& v, const char* name, bool may_be_empty) {
            if (v.size() != n && !(may_be_empty && v.empty()))
                throw Error("cannot draw " + what + ": " + std::to_string(v.size()) + " " + name +
                            " for " + std::to_string(n) + " epochs");
        };
        same(c.value_mm, "values", false);
        same(c.sigma_mm, "sigmas", true);
        same(c.model_mm, "model values", false);
        same(c.residual_mm, "residuals", true);
        if (c.outlier_mm.size() != c.outlier_mjd.size())
            throw Error("cannot draw " + what + ": " + std::to_string(c.outlier_mm.size()) +
                        " outlier values for " + std::to_string(c.outlier_mjd.size()) +
                        " outlier epochs");
        const std::size_t m = c.frequency_cpy.size();
        for (const std::vector<double>* v :
             {&c.power, &c.spectrum_total, &c.spectrum_white, &c.spectrum_coloured})
            if (v->size() != m && !(v != &c.power && v->empty()))
                throw Error("cannot draw " + what + ": " + std::to_string(v->size()) +
                            " spectrum values for " + std::to_string(m) + " frequencies");
    }
}

// Everything one component's panels need, written as GMT tables.
struct ComponentPlan {
    TimeAxis axis;
    Range values, residuals, frequency, power;
    std::vector<std::string> warnings;
    bool has_points = false, has_residuals = false, has_outliers = false, has_transients = false,
         has_text = false;
    bool has_spectrum = false;
};

double symbol_size(std::size_t n, double width_cm) {
    // About 60 % of the space per epoch, between 0.03 and 0.12 cm.
    return std::max(0.03, std::min(0.12, 0.6 * width_cm / std::max<std::size_t>(1, n)));
}

// Residuals as given, else observed minus model.
std::vector<double> residuals_of(const Component& c) {
    if (!c.residual_mm.empty()) return c.residual_mm;
    std::vector<double> r(std::min(c.value_mm.size(), c.model_mm.size()));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = c.value_mm[i] - c.model_mm[i];
    return r;
}

// Median spacing of the epochs (days).
double median_spacing(const std::vector<double>& t) {
    std::vector<double> d;
    for (std::size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    if (d.empty()) return 1;
    std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
    return std::max(1e-6, d[d.size() / 2]);
}

ComponentPlan plan_component(gmtplot::Session& s, const Component& c, std::size_t k,
                             const Layout& l) {
    ComponentPlan p;
    const std::string K = std::to_string(k);
    const Regions g = regions(c, l.width);
    p.axis = g.axis;
    p.values = g.values;
    p.residuals = g.residuals;
    p.frequency = g.frequency;
    p.power = g.power;
    const std::vector<double> res = residuals_of(c);

    // Observations, with sigmas as a third column.
    std::string obs, rtab, outliers;
    for (std::size_t i = 0; i < c.mjd.size(); ++i) {
        if (!finite(c.mjd[i])) continue;
        const std::string t = time_x(p.axis, c.mjd[i]);
        if (finite(c.value_mm[i])) {
            obs += t + " " + value(c.value_mm[i]);
            if (!c.sigma_mm.empty())
                obs += " " + value(finite(c.sigma_mm[i]) && c.sigma_mm[i] > 0 ? c.sigma_mm[i] : 0);
            obs += "\n";
        }
        if (finite(res[i])) rtab += t + " " + value(res[i]) + "\n";
    }
    p.has_points = !obs.empty();
    p.has_residuals = !rtab.empty();
    s.write("obs" + K + ".txt", obs);
    s.write("res" + K + ".txt", rtab);

    // Transients shaded under the observations, from each one's start to
    // the end of the axis (polygons: a table of their own, since GMT draws
    // every segment after a filled one as a polygon); offsets as dashed
    // lines across both time panels, drawn with the model line and the
    // residual panel's zero line.
    const std::string axis_end = time_x(p.axis, p.axis.end_mjd);
    std::string shade, rshade, lines, rlines;
    auto box = [&](const std::string& t, const Range& r) {
        return ">\n" + t + " " + value(r.low) + "\n" + axis_end + " " + value(r.low) + "\n" +
               axis_end + " " + value(r.high) + "\n" + t + " " + value(r.high) + "\n";
    };
    for (const Transient& tr : c.transients) {
        if (!finite(tr.mjd)) continue;
        const std::string t = time_x(p.axis, tr.mjd);
        shade += box(t, p.values);
        rshade += box(t, p.residuals);
    }
    p.has_transients = !shade.empty();
    if (p.has_transients) {
        s.write("shade" + K + ".txt", shade);
        s.write("rshade" + K + ".txt", rshade);
    }
    std::vector<double> offset_epochs;
    for (const Offset& o : c.offsets) {
        if (!finite(o.mjd)) continue;
        offset_epochs.push_back(o.mjd);
        const std::string t = time_x(p.axis, o.mjd);
        const std::string head = std::string("> -W0.9p,") + offset_colour(o.kind) + ",-\n";
        lines +=
            head + t + " " + value(p.values.low) + "\n" + t + " " + value(p.values.high) + "\n";
        rlines += head + t + " " + value(p.residuals.low) + "\n" + t + " " +
                  value(p.residuals.high) + "\n";
    }
    rlines += std::string("> -W0.6p,") + MODEL + "\n" + time_x(p.axis, p.axis.begin_mjd) + " 0\n" +
              axis_end + " 0\n";
    s.write("rlines" + K + ".txt", rlines);

    // Every text of the two time panels in one table, in cm from the
    // residual panel's lower left corner (font, angle, justification per
    // line): offsets labelled by kind at the top of the series panel, 0.06
    // cm right of their line; transients labelled at its bottom; the
    // warnings under the residual panel's time axis.
    const double series_bottom = l.residual + l.series_gap;
    auto cm_x = [&](double mjd) {
        const double a0 = axis_value(p.axis, p.axis.begin_mjd),
                     a1 = axis_value(p.axis, p.axis.end_mjd);
        return (axis_value(p.axis, mjd) - a0) / (a1 - a0) * l.width;
    };
    std::string text;
    for (const Offset& o : c.offsets)
        if (finite(o.mjd))
            text += num(cm_x(o.mjd) + 0.06, 4) + " " + num(series_bottom + l.series - 0.08, 4) +
                    " 7p,Helvetica," + offset_colour(o.kind) + " 90 TR " + offset_name(o.kind) +
                    "\n";
    for (const Transient& tr : c.transients)
        if (finite(tr.mjd) && !tr.label.empty())
            text += num(cm_x(tr.mjd) + 0.08, 4) + " " + num(series_bottom + 0.08, 4) +
                    " 7p,Helvetica," + offset_colour(OffsetKind::earthquake) + " 0 BL " +
                    gmt_text(tr.label) + "\n";
    p.warnings = warning_lines(c, l.width);
    for (std::size_t i = 0; i < p.warnings.size(); ++i)
        text += "0 " + num(-l.axis_depth - 0.42 * static_cast<double>(i), 3) + " 8p,Helvetica," +
                WARNING + " 0 TL " + gmt_text(p.warnings[i]) + "\n";
    p.has_text = !text.empty();
    if (p.has_text) s.write("text" + K + ".txt", text);

    // The model as a line, broken at offsets and at gaps of more than five
    // typical spacings, so that a jump or a gap is not drawn as a slope.
    std::sort(offset_epochs.begin(), offset_epochs.end());
    const double gap = 5 * median_spacing(c.mjd);
    std::string seg;
    double prev = 0;
    bool open = false;
    const std::string model_head = std::string("> -W1.3p,") + MODEL + "\n";
    for (std::size_t i = 0; i < c.mjd.size(); ++i) {
        if (!finite(c.mjd[i]) || !finite(c.model_mm[i])) {
            open = false;
            continue;
        }
        const double t = c.mjd[i];
        bool brk = !open || t - prev > gap;
        if (open && !brk) {
            auto it = std::upper_bound(offset_epochs.begin(), offset_epochs.end(), prev);
            brk = it != offset_epochs.end() && *it <= t;
        }
        if (brk) seg += model_head;
        seg += time_x(p.axis, t) + " " + value(c.model_mm[i]) + "\n";
        prev = t;
        open = true;
    }
    s.write("lines" + K + ".txt", lines + seg);

    for (std::size_t i = 0; i < c.outlier_mjd.size(); ++i)
        if (finite(c.outlier_mjd[i]) && finite(c.outlier_mm[i]))
            outliers += time_x(p.axis, c.outlier_mjd[i]) + " " + value(c.outlier_mm[i]) + "\n";
    p.has_outliers = !outliers.empty();
    if (p.has_outliers) s.write("outliers" + K + ".txt", outliers);

    // Spectra: the periodogram, then the fitted spectrum and its parts,
    // positive values only.
    std::string spectra;
    auto curve = [&](const std::vector<double>& v, const std::string& pen) {
        if (v.empty()) return;
        bool head = true;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double f = c.frequency_cpy[i];
            if (!(finite(f) && f > 0 && finite(v[i]) && v[i] > 0)) {
                head = true;
                continue;
            }
            if (head) spectra += "> -W" + pen + "\n";
            head = false;
            spectra += value(f) + " " + value(v[i]) + "\n";
        }
    };
    curve(c.power, std::string("0.4p,") + PERIODOGRAM);
    curve(c.spectrum_coloured, std::string("1p,") + COLOURED_PART + ",-");
    curve(c.spectrum_white, std::string("1p,") + WHITE_PART + ",-");
    curve(c.spectrum_total, std::string("1.4p,") + MODEL);
    p.has_spectrum = !spectra.empty();
    if (p.has_spectrum) s.write("spectrum" + K + ".txt", spectra);
    return p;
}

std::string title_of(const Figure& f, const Component& c) {
    std::string t = f.station;
    if (!c.name.empty()) t += (t.empty() ? "" : " ") + c.name;
    if (t.empty()) t = "Series";
    return gmt_text(t);
}

std::string subtitle_of(const Component& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "trend %.2f \261 %.2f mm/yr", c.trend_mm_per_yr,
                  c.trend_sigma_mm_per_yr);
    std::string s = buf;
    if (!c.noise_model.empty()) s += ", " + c.noise_model;
    return gmt_text(s);
}

// One panel's GMT steps: the first carries the panel's region, projection,
// frame and origin, the later ones draw on it.
class Panel {
  public:
    Panel(gmtplot::Session& s, std::vector<std::string> frame) : s_(s), frame_(std::move(frame)) {}
    void run(std::vector<std::string> args) {
        if (!drawn_) args.insert(args.begin() + 1, frame_.begin(), frame_.end());
        drawn_ = true;
        s_.run(with(args, more_));
    }
    // Steps after the first keep the time settings (GMT reads them per step).
    void settings(std::vector<std::string> more) { more_ = std::move(more); }
    // The frame alone, when nothing was drawn on it.
    void close() {
        if (!drawn_) run({"basemap"});
    }

  private:
    gmtplot::Session& s_;
    std::vector<std::string> frame_, more_;
    bool drawn_ = false;
};

void draw_component(gmtplot::Session& s, const Figure& f, const Component& c, std::size_t k,
                    const ComponentPlan& p, const Layout& l, Origin& o, double x, double y_series,
                    double y_residual, double y_spectrum) {
    const std::string K = std::to_string(k);
    const std::string unit = c.name.empty() ? "Value" : upper_first(c.name);
    const std::string dots = "-Sc" + cm(symbol_size(c.mjd.size(), l.width));

    // Series panel: transients, observations, offsets and model, outliers,
    // labels; the title above it.
    {
        std::vector<std::string> frame = {region_arg(p.axis, p.values),
                                          "-JX" + cm(l.width) + "/" + cm(l.series),
                                          "-Bya+l" + gmt_text(unit) + " (mm)",
                                          "-BWsne+t" + title_of(f, c) + "+s" + subtitle_of(c)};
        frame = plus(plus(frame, p.axis.frame), o.to(x, y_series));
        Panel panel(s, frame);
        panel.settings(p.axis.settings);
        if (p.has_transients)
            panel.run({"plot", "shade" + K + ".txt", std::string("-G") + TRANSIENT});
        if (p.has_points) {
            std::vector<std::string> a = {"plot", "obs" + K + ".txt", dots,
                                          std::string("-G") + OBSERVATION};
            if (!c.sigma_mm.empty()) a.push_back(std::string("-Ey+w0+p0.4p,") + ERROR_BAR);
            panel.run(a);
        }
        panel.run({"plot", "lines" + K + ".txt"});
        if (p.has_outliers)
            panel.run({"plot", "outliers" + K + ".txt",
                       "-Sc" + cm(std::min(
                                   0.22, std::max(0.16, 2.5 * symbol_size(c.mjd.size(), l.width)))),
                       std::string("-W0.8p,") + OUTLIER});
    }

    // Residual panel, the warnings under its time axis.
    {
        std::vector<std::string> tframe = p.axis.frame;
        tframe[0] += "+l" + gmt_text(p.axis.label);
        std::vector<std::string> frame = {region_arg(p.axis, p.residuals),
                                          "-JX" + cm(l.width) + "/" + cm(l.residual),
                                          "-Bya+lResidual (mm)", "-BWSne"};
        frame = plus(plus(frame, tframe), o.to(x, y_residual));
        Panel panel(s, frame);
        panel.settings(p.axis.settings);
        if (p.has_transients)
            panel.run({"plot", "rshade" + K + ".txt", std::string("-G") + TRANSIENT});
        panel.run({"plot", "rlines" + K + ".txt"});
        if (p.has_residuals)
            panel.run({"plot", "res" + K + ".txt", dots, std::string("-G") + OBSERVATION});
        if (p.has_text)
            s.run(with({"text", "text" + K + ".txt",
                        "-R0/" + num(l.width, 4) + "/0/" + num(l.residual, 4),
                        "-JX" + cm(l.width) + "/" + cm(l.residual), "-F+f+a+j", "-N"}));
    }

    // Periodogram panel.
    {
        const std::string rp = "-R" + value(p.frequency.low) + "/" + value(p.frequency.high) + "/" +
                               value(p.power.low) + "/" + value(p.power.high);
        const std::string jp = "-JX" + cm(l.width) + "l/" + cm(l.spectrum) + "l";
        Panel panel(s, plus({rp, jp, "-Bxa1pf3+lFrequency (cycles per year)",
                             "-Bya1pf3+lPower (mm@+2@+/cpy)", "-BWSne"},
                            o.to(x, y_spectrum)));
        if (p.has_spectrum) panel.run({"plot", "spectrum" + K + ".txt"});
        panel.close();
    }
}

}  // namespace

PanelSize panel_size(std::size_t components) {
    if (components > 1) return PanelSize{9, 5, 3.2, 4.5};
    return PanelSize{16, 6, 3.5, 5};
}

Regions regions(const Component& c, double width_cm) {
    Regions g;
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (const std::vector<double>* v : {&c.mjd, &c.outlier_mjd})
        for (double t : *v)
            if (finite(t)) {
                first = std::min(first, t);
                last = std::max(last, t);
            }
    if (!(first <= last)) first = last = 0;
    g.axis = time_axis(first, last, width_cm);

    // Values: observations with their sigmas, model and outliers.
    std::vector<double> low, high;
    for (std::size_t i = 0; i < c.value_mm.size() && i < c.sigma_mm.size(); ++i) {
        const double sg = c.sigma_mm[i];
        if (finite(sg) && sg > 0) {
            low.push_back(c.value_mm[i] - sg);
            high.push_back(c.value_mm[i] + sg);
        }
    }
    g.values = value_range({&c.value_mm, &c.model_mm, &c.outlier_mm, &low, &high});
    // Residuals: symmetric about zero.
    const std::vector<double> res = residuals_of(c);
    const Range r = value_range({&res});
    const double rmax = std::max(std::fabs(r.low), std::fabs(r.high));
    g.residuals = Range{-rmax, rmax};

    std::vector<double> freq;
    for (double f : c.frequency_cpy)
        if (finite(f) && f > 0) freq.push_back(f);
    g.frequency = log_range({&freq});
    if (!freq.empty()) {
        const auto mm = std::minmax_element(freq.begin(), freq.end());
        g.frequency = Range{*mm.first / 1.25, *mm.second * 1.25};
    }
    g.power = log_range({&c.power, &c.spectrum_total, &c.spectrum_white, &c.spectrum_coloured});
    return g;
}

std::string region_arg(const TimeAxis& a, const Range& r) {
    return "-R" + time_x(a, a.begin_mjd) + "/" + time_x(a, a.end_mjd) + "/" + value(r.low) + "/" +
           value(r.high);
}

void draw(const Figure& figure, const std::string& path, const Options& options) {
    const std::string format = format_of(path);
    if (format.empty())
        throw Error("cannot tell the figure's format from " + textio::quoted(path) +
                    ": expected a name ending in .png, .pdf or .ppm");
    if (options.dpi < 10 || options.dpi > 2400)
        throw Error("expected a resolution from 10 to 2400 dpi, found " +
                    std::to_string(options.dpi));
    check(figure);
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string name = file.substr(0, file.size() - 4);
    if (name.empty() || name[0] == '.')
        throw Error("cannot draw a figure named " + textio::quoted(file) +
                    ": expected a name before its extension, not starting with a dot");

    gmtplot::Session s(folder);
    // Room under the residual panels for the deepest time axis (months with
    // the years under them take a second row) and the most warnings.
    std::size_t most_lines = 0;
    double axis_depth = 1.35;
    {
        const Layout l0 = layout_for(figure, 0);
        for (const Component& c : figure.components) {
            most_lines = std::max(most_lines, warning_lines(c, l0.width).size());
            if (regions(c, l0.width).axis.frame.size() > 1) axis_depth = 1.8;
        }
    }
    const Layout l = layout_for(figure, most_lines, axis_depth);
    std::vector<ComponentPlan> plans;
    for (std::size_t k = 0; k < figure.components.size(); ++k)
        plans.push_back(plan_component(s, figure.components[k], k, l));

    const double y_spectrum = 0;
    const double y_residual = y_spectrum + l.spectrum + l.below_residual;
    const double y_series = y_residual + l.residual + l.series_gap;

    s.begin(name,
            format == "pdf" ? gmtplot::Format::pdf
                            : (format == "png" ? gmtplot::Format::png : gmtplot::Format::ppm),
            options.dpi);
    Origin o;
    for (std::size_t k = 0; k < figure.components.size(); ++k)
        draw_component(s, figure, figure.components[k], k, plans[k], l, o,
                       static_cast<double>(k) * (l.width + l.column_gap), y_series, y_residual,
                       y_spectrum);

    // The legend, centred under the figure: only what some panel shows.
    bool sigmas = false, outliers = false, transients = false, white = false, coloured = false,
         spectrum = false, kinds[3] = {false, false, false};
    for (std::size_t k = 0; k < figure.components.size(); ++k) {
        const Component& c = figure.components[k];
        sigmas = sigmas || !c.sigma_mm.empty();
        outliers = outliers || plans[k].has_outliers;
        transients = transients || plans[k].has_transients;
        white = white || !c.spectrum_white.empty();
        coloured = coloured || !c.spectrum_coloured.empty();
        spectrum = spectrum || !c.spectrum_total.empty();
        for (const Offset& off : c.offsets) kinds[static_cast<int>(off.kind)] = true;
    }
    using gmtplot::legend_symbol;
    std::string leg = "N " + std::string(figure.components.size() > 1 ? "5" : "3") + "\n";
    leg += legend_symbol("c 0.12c", OBSERVATION, "-",
                         std::string("observations") + (sigmas ? " (bars: 1-@~s@~)" : ""));
    leg += legend_symbol("- 0.5c", "-", std::string("1.3p,") + MODEL, "fitted model");
    if (outliers)
        leg += legend_symbol("c 0.2c", "-", std::string("0.8p,") + OUTLIER, "dropped outliers");
    for (OffsetKind kind : KINDS)
        if (kinds[static_cast<int>(kind)])
            leg += legend_symbol("y 0.45c", "-", std::string("0.9p,") + offset_colour(kind) + ",-",
                                 std::string(offset_name(kind)) + " offset");
    if (transients) leg += legend_symbol("s 0.35c", TRANSIENT, "-", "transient (from its start)");
    leg += legend_symbol("- 0.5c", "-", std::string("0.6p,") + PERIODOGRAM, "residual periodogram");
    if (spectrum)
        leg += legend_symbol("- 0.5c", "-", std::string("1.4p,") + MODEL, "fitted spectrum");
    if (white)
        leg += legend_symbol("- 0.5c", "-", std::string("1p,") + WHITE_PART + ",-", "white part");
    if (coloured)
        leg += legend_symbol("- 0.5c", "-", std::string("1p,") + COLOURED_PART + ",-",
                             "coloured part");
    s.write("legend.txt", leg);
    const double lw = std::max(10.0, std::min(l.total_width - 1.0, 24.0));
    s.run(with(
        plus({"legend", "legend.txt",
              "-Dx" + cm(l.total_width / 2) + "/" + cm(-gmtplot::look::LEGEND_GAP_CM - 0.6) + "+w" +
                  cm(lw) + "+jTC",
              std::string("-F") + gmtplot::look::LEGEND_FRAME, "-R0/1/0/1", "-JX" + cm(l.width)},
             o.to(0, 0))));

    const std::string made = s.end();
    s.place({made}, folder);
}

}  // namespace seriesplot
