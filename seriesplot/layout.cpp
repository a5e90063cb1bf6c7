// Choices made from the data before drawing: the time axis, value ranges
// and the wrapping of warnings.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "seriesplot.h"

namespace seriesplot {

namespace {

// Days since MJD 0 (1858-11-17) to the civil date, by the proleptic
// Gregorian calendar (the days-from-civil inversion on 400-year eras).
void civil_from_mjd_day(long long mjd_day, int& year, int& month, int& day) {
    long long z = mjd_day + 678881;  // days since 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// MJD of 1 January of `year` (days from civil, the inverse of the above).
double mjd_of_new_year(int year) {
    const long long y = static_cast<long long>(year) - 1;  // January counts in the year before
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = 306;  // 1 January, counted from 1 March
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<double>(era * 146097 + doe - 678881);
}

int year_of(double mjd) {
    int y, m, d;
    civil_from_mjd_day(static_cast<long long>(std::floor(mjd)), y, m, d);
    return y;
}

// "2020" or "2019-2020": the years a span touches, for an axis label.
std::string years_of(double first_mjd, double last_mjd) {
    const int y0 = year_of(first_mjd), y1 = year_of(last_mjd);
    return std::to_string(y0) + (y1 != y0 ? "-" + std::to_string(y1) : "");
}

// The smallest step of `steps` that gives at most `most` annotations over
// `extent`; the largest step when none does.
double step_for(double extent, double most, std::initializer_list<double> steps) {
    for (double s : steps)
        if (extent / s <= most) return s;
    return *(steps.end() - 1);
}

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string iso_time(double mjd) {
    if (!std::isfinite(mjd)) mjd = 0;
    const long long seconds = std::llround(mjd * 86400.0);
    long long day = seconds / 86400;
    long long rest = seconds - day * 86400;
    if (rest < 0) {
        rest += 86400;
        day -= 1;
    }
    int y, m, d;
    civil_from_mjd_day(day, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return buf;
}

double decimal_year(double mjd) {
    int y, m, d;
    civil_from_mjd_day(static_cast<long long>(std::floor(mjd)), y, m, d);
    const double start = mjd_of_new_year(y), next = mjd_of_new_year(y + 1);
    return y + (mjd - start) / (next - start);
}

double axis_value(const TimeAxis& axis, double mjd) {
    return axis.decimal_years ? decimal_year(mjd) : mjd;
}

std::string time_x(const TimeAxis& axis, double mjd) {
    if (!axis.decimal_years) return iso_time(mjd);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.8f", decimal_year(mjd));
    return buf;
}

TimeAxis time_axis(double first_mjd, double last_mjd, double width_cm) {
    if (last_mjd < first_mjd) std::swap(first_mjd, last_mjd);
    const double span = last_mjd - first_mjd;
    // A margin of 2 % each side, at least half a day.
    const double margin = std::max(0.5, 0.02 * span);
    TimeAxis a;
    a.begin_mjd = first_mjd - margin;
    a.end_mjd = last_mjd + margin;
    const double days = a.end_mjd - a.begin_mjd;
    const double years = days / 365.25;

    if (years > 3.0) {
        // Years alone, on a decimal-year axis so that each year's label
        // stands at its 1 January ("2005" is about 1.0 cm wide in 9-point
        // type). GMT's calendar axis would centre it in the year instead.
        const double step = step_for(years, width_cm / 1.5, {1, 2, 5, 10, 20, 50, 100});
        const double minor = step >= 10 ? step / 5 : 1;
        a.decimal_years = true;
        a.frame = {"-Bpxa" + fmt(step) + "f" + fmt(minor)};
        a.settings = {"--FORMAT_FLOAT_MAP=%.0f"};
        a.label = "Year";
    } else if (days > 75) {
        // Months ("Jan", "Apr") with the years under them.
        const double months = days / 30.44;
        const double step = step_for(months, width_cm / 1.1, {1, 2, 3, 6});
        a.frame = {"-Bpxa" + fmt(step) + "Of1O", "-Bsxa1Y"};
        a.settings = {"--FORMAT_DATE_MAP=o", "--FORMAT_TIME_PRIMARY_MAP=abbreviated"};
        a.label = "Date (" + years_of(first_mjd, last_mjd) + ")";
    } else {
        // Days ("Mar 08"), the year in the axis label.
        const double step = step_for(days, width_cm / 1.6, {1, 2, 7, 14});
        a.frame = {"-Bpxa" + fmt(step) + "Df1D"};
        a.settings = {"--FORMAT_DATE_MAP=o dd", "--FORMAT_TIME_PRIMARY_MAP=abbreviated"};
        a.label = "Date (" + years_of(first_mjd, last_mjd) + ")";
    }
    return a;
}

Range value_range(const std::vector<const std::vector<double>*>& values) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const std::vector<double>* v : values)
        for (double x : *v)
            if (std::isfinite(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    if (!(lo <= hi)) return Range{-1, 1};
    double pad = 0.06 * (hi - lo);
    if (!(pad > 0)) pad = std::max(1.0, 0.05 * std::fabs(lo));
    return Range{lo - pad, hi + pad};
}

Range log_range(const std::vector<const std::vector<double>*>& values) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const std::vector<double>* v : values)
        for (double x : *v)
            if (std::isfinite(x) && x > 0) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    if (!(lo <= hi)) return Range{0.1, 10};
    double a = std::floor(std::log10(lo) * 2) / 2, b = std::ceil(std::log10(hi) * 2) / 2;
    if (b - a < 1) {
        a -= 0.5;
        b += 0.5;
    }
    return Range{std::pow(10.0, a), std::pow(10.0, b)};
}

std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string word, line;
    while (in >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string format_of(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    const std::string ext = path.substr(dot + 1);
    if (ext == "png" || ext == "pdf" || ext == "ppm") return ext;
    return "";
}

}  // namespace seriesplot
