// Figures of a fitted position series, drawn with GMT.
//
// A figure shows, for each component side by side (one column for a single
// component; east, north and up for a station):
//   - the observations (points, with 1-sigma bars when the series has
//     sigmas), the fitted model as a line, offsets as vertical dashed lines
//     labelled by kind, post-seismic transients shaded from their start,
//     the epochs dropped as outliers as open red circles, and a title with
//     station, component, trend and noise model;
//   - the residuals, with the misfit warnings of the fit printed under them;
//   - the residual periodogram on log-log axes (cycles per year) with the
//     fitted noise spectrum and its white and coloured parts.
// Time runs along calendar dates: years for long series, months and years
// for a few years, days for a few weeks.
//
// The caller fills a plain record of what to draw; nothing here knows how
// the fit was made. Every GMT step runs as its own process with its status
// checked, in a private work folder; the figure is moved into place only
// when it is complete, so that a failed drawing leaves any earlier figure of
// that name as it was. Drawing is safe from several threads at once (one
// GMT session per figure, no process-wide settings changed).
#ifndef TOOLBOX_SERIESPLOT_H
#define TOOLBOX_SERIESPLOT_H

#include <cstddef>
#include <string>
#include <vector>

namespace seriesplot {

// Why an offset is in the model.
enum class OffsetKind { equipment, earthquake, user };

struct Offset {
    double mjd = 0;
    OffsetKind kind = OffsetKind::user;
};

// A transient of the model, shaded from its start to the end of the series.
struct Transient {
    double mjd = 0;     // start (MJD)
    std::string label;  // how it is modelled, e.g. "log, 30 d"; may be empty
};

// One component as fitted.
struct Component {
    std::string name;  // "east", "north", "up", or empty for a plain series

    // Kept epochs (MJD, increasing), the observations there (mm), their
    // sigmas (mm; empty when the series has none), the fitted model (mm)
    // and the residuals, observed minus model (mm): one per kept epoch.
    std::vector<double> mjd;
    std::vector<double> value_mm;
    std::vector<double> sigma_mm;
    std::vector<double> model_mm;
    std::vector<double> residual_mm;

    // Epochs dropped as outliers and their observed values (mm).
    std::vector<double> outlier_mjd;
    std::vector<double> outlier_mm;

    std::vector<Offset> offsets;
    std::vector<Transient> transients;
    std::vector<std::string> warnings;  // misfit warnings, one sentence each

    double trend_mm_per_yr = 0;
    double trend_sigma_mm_per_yr = 0;
    std::string noise_model;  // as the title should say it, e.g. "white + flicker"

    // Residual periodogram: frequencies (cycles per year) and power
    // (mm^2/cpy); the fitted spectrum and its white and coloured parts on the
    // same frequencies (empty parts are not drawn). Frequencies and powers
    // that are not positive cannot be shown on log axes and are left out.
    std::vector<double> frequency_cpy;
    std::vector<double> power;
    std::vector<double> spectrum_total;
    std::vector<double> spectrum_white;
    std::vector<double> spectrum_coloured;
};

struct Figure {
    std::string station;                // may be empty
    std::vector<Component> components;  // 1 to 3, drawn side by side
};

struct Options {
    int dpi = 150;  // resolution of PNG and PPM figures
};

// The format of a figure file from its extension: "png", "pdf" or "ppm",
// or an empty string for any other name.
std::string format_of(const std::string& path);

// Draws the figure into `path` (PNG, PDF or PPM by its extension; the
// folder must exist). Throws textio::Error with one message: for a name of
// another extension, a record that cannot be drawn
// (no component, more than three, vectors of different lengths), GMT or
// Ghostscript missing or failing, or the file that cannot be written.
void draw(const Figure& figure, const std::string& path, const Options& options = Options());

// ------------------------------------------------------------ layout
// Choices made from the data before any drawing; exposed for the tests.

// Annotation of the time axis of a series from `first_mjd` to `last_mjd`
// on a panel `width_cm` wide: GMT -B arguments of the axis and the settings
// that format its labels, and the axis label.
struct TimeAxis {
    std::vector<std::string> frame;     // e.g. {"-Bpxa5Yf1Y"} or primary + secondary
    std::vector<std::string> settings;  // --FORMAT_DATE_MAP=... and the like
    std::string label;                  // "Year", "Date (2020)"
    double begin_mjd = 0, end_mjd = 0;  // the region, a margin around the data
    bool decimal_years = false;         // x in decimal years (long series), else calendar time
};
TimeAxis time_axis(double first_mjd, double last_mjd, double width_cm);

// "YYYY-MM-DDThh:mm:ss" of an MJD, as GMT reads absolute time.
std::string iso_time(double mjd);

// The year and the fraction of its days elapsed at an MJD (2000.0 at
// 2000-01-01T00:00).
double decimal_year(double mjd);

// The x coordinate of an MJD on a time axis as a number (decimal year or
// MJD), linear along the axis.
double axis_value(const TimeAxis& axis, double mjd);

// The x coordinate of an MJD on a time axis, as written in GMT tables and
// regions: a decimal year or an ISO time.
std::string time_x(const TimeAxis& axis, double mjd);

// A value axis range: the data's extent with a margin, never empty.
struct Range {
    double low = 0, high = 1;
};
Range value_range(const std::vector<const std::vector<double>*>& values);

// A log axis range of positive values: whole or half decades around them.
Range log_range(const std::vector<const std::vector<double>*>& values);

// Panel sizes (cm) of a figure of `components` columns.
struct PanelSize {
    double width, series, residual, spectrum;
};
PanelSize panel_size(std::size_t components);

// The axes of a component's panels: time axis and value ranges of the
// series and residual panels (residuals symmetric about zero), frequency and
// power ranges of the periodogram.
struct Regions {
    TimeAxis axis;
    Range values, residuals, frequency, power;
};
Regions regions(const Component& c, double width_cm);

// GMT's -R argument of a time panel.
std::string region_arg(const TimeAxis& axis, const Range& range);

// A sentence broken into lines of at most `width` characters (longer
// words stand alone).
std::vector<std::string> wrap(const std::string& text, std::size_t width);

}  // namespace seriesplot

#endif
