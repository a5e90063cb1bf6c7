// Readers of the position-series formats: see series.h.
#include "series.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "textio.h"

namespace noisefit {

namespace {

// Epochs accepted: MJD 0 (1858-11-17) to 100000 (2132-09-01).
constexpr double MJD_MIN = 0, MJD_MAX = 100000;
// Positions relative to a reference (m), and plain values (mm).
constexpr double POSITION_MAX_M = 1e4;
constexpr double INTEGER_PART_MAX_M = 4.1e7;  // tenv3 integer parts: Earth-sized
constexpr double PLAIN_VALUE_MAX_MM = 1e7;
constexpr double SIGMA_MAX_M = 1e3;

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> tok;
    std::size_t i = 0;
    auto sep = [](char c) {
        return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\f' || c == '\v';
    };
    while (i < line.size()) {
        while (i < line.size() && sep(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !sep(line[i])) ++i;
        if (i > start) tok.push_back(line.substr(start, i - start));
    }
    return tok;
}

using textio::quoted;

// Formats a bound or a value for a message: shortest readable form.
std::string num(double v) {
    return textio::free_number(v);
}

// One line of input being read, for located messages.
struct Line {
    const std::string& file;
    long number;
    std::vector<std::string_view> tok;

    [[noreturn]] void fail(const std::string& message) const {
        throw textio::Error(file + ":" + std::to_string(number) + ": " + message);
    }

    // Column `i` (0-based) as a finite number.
    double number_at(std::size_t i, const char* label) const {
        const std::string s(tok[i]);
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // Plain decimal forms only: no hexadecimal, NaN or infinity.
        const bool plain = s.find_first_not_of("0123456789+-.eE") == std::string::npos;
        if (s.empty() || !plain || end != s.c_str() + s.size() || !std::isfinite(v))
            fail(std::string("expected a finite number (") + label + ") in column " +
                 std::to_string(i + 1) + ", found " + quoted(tok[i]));
        return v;
    }

    double ranged(std::size_t i, const char* label, double lo, double hi, const char* unit) const {
        const double v = number_at(i, label);
        if (v < lo || v > hi)
            fail(std::string(label) + " " + quoted(tok[i]) + " is out of range: expected " +
                 num(lo) + " to " + num(hi) + " " + unit);
        return v;
    }

    int integer_at(std::size_t i, const char* label, int lo, int hi) const {
        const double v = number_at(i, label);
        if (v != std::floor(v) || v < lo || v > hi)
            fail(std::string("expected an integer from ") + std::to_string(lo) + " to " +
                 std::to_string(hi) + " (" + label + ") in column " + std::to_string(i + 1) +
                 ", found " + quoted(tok[i]));
        return static_cast<int>(v);
    }

    void need_columns(std::size_t n, const char* what) const {
        if (tok.size() < n)
            fail("expected at least " + std::to_string(n) + " columns (" + what + "), found " +
                 std::to_string(tok.size()));
    }
};

bool is_comment_or_blank(std::string_view line) {
    for (char c : line) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// NGL's compact date, for example 95MAY19.
bool is_compact_date(std::string_view s) {
    return s.size() == 7 && all_digits(s.substr(0, 2)) && all_digits(s.substr(5, 2)) &&
           std::all_of(s.begin() + 2, s.begin() + 5,
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

std::vector<std::string_view> split_lines(const std::string& text) {
    std::vector<std::string_view> lines;
    std::string_view all(text);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Guesses the format from the first lines that are not comments.
Format detect(const std::vector<std::string_view>& lines, const std::string& name) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (is_comment_or_blank(lines[k])) continue;
        const auto tok = split(lines[k]);
        if (tok.empty()) continue;
        if (tok[0].rfind("*YYYYMMDD", 0) == 0) return Format::pos;  // the pos column line
        if (lines[k].rfind("PBO Station Position Time Series", 0) == 0) return Format::pos;
        if (tok.size() >= 2 && tok[0] == "site" && tok[1] == "YYMMMDD") return Format::tenv3;
        if (tok.size() >= 17 && is_compact_date(tok[1])) return Format::tenv3;
        if (tok.size() >= 21 && tok[0].size() == 8 && all_digits(tok[0]) && all_digits(tok[1]))
            return Format::pos;
        if (tok.size() == 9 && all_digits(tok[1]) && all_digits(tok[2])) return Format::neu;
        if (tok.size() == 2 || tok.size() == 3) return Format::plain;
        throw textio::Error(name + ":" + std::to_string(k + 1) +
                            ": cannot tell the format (tenv3, pos, neu or plain epoch value "
                            "[sigma]) from this line of " +
                            std::to_string(tok.size()) +
                            (tok.size() == 1 ? " column" : " columns") + "; name it with --format");
    }
    throw textio::Error(name + ": no data lines");
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

struct Row {
    double mjd, value, sigma;
    long line;
};

// Marks the rows of a longest non-decreasing subsequence of epochs
// (patience sorting with back links, O(n log n)).
std::vector<bool> longest_ordered(const std::vector<Row>& rows) {
    const std::size_t n = rows.size();
    std::vector<std::size_t> tails;              // row ending the best run of each length
    std::vector<std::size_t> back(n, SIZE_MAX);  // row before each row in its run
    for (std::size_t i = 0; i < n; ++i) {
        const auto at =
            std::upper_bound(tails.begin(), tails.end(), rows[i].mjd,
                             [&rows](double t, std::size_t k) { return t < rows[k].mjd; });
        if (at != tails.begin()) back[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> keep(n, false);
    for (std::size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = back[k])
        keep[k] = true;
    return keep;
}

// The largest distance (days) of an epoch from a whole number of days after
// the first epoch.
double off_grid_days(const std::vector<double>& mjd) {
    double worst = 0;
    for (double t : mjd) {
        const double d = t - mjd.front();
        worst = std::max(worst, std::fabs(d - std::round(d)));
    }
    return worst;
}

}  // namespace

double mjd_from_julian_year(double year) {
    return 51544.5 + (year - 2000) * 365.25;
}

const char* format_name(Format f) {
    switch (f) {
        case Format::tenv3:
            return "tenv3";
        case Format::pos:
            return "pos";
        case Format::neu:
            return "neu";
        case Format::plain:
            return "plain";
        case Format::automatic:
            break;
    }
    return "automatic";
}

const char* component_name(Component c) {
    switch (c) {
        case Component::east:
            return "east";
        case Component::north:
            return "north";
        case Component::up:
            return "up";
    }
    return "?";
}

double mjd_from_date(int year, int month, int day) {
    // Days from civil (proleptic Gregorian), shifted to MJD (1970-01-01 is 40587).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<double>(era) * 146097.0 + doe - 719468 + 40587;
}

double mjd_from_decimal_year(double year) {
    const double y0 = std::floor(year);
    const int y = static_cast<int>(y0);
    return mjd_from_date(y, 1, 1) + (year - y0) * (is_leap(y) ? 366 : 365);
}

double decimal_year_from_mjd(double mjd) {
    // Start from a guess and settle on the year whose January 1 precedes mjd.
    int y = static_cast<int>(std::floor(1858.87 + mjd / 365.2425));
    while (mjd_from_date(y, 1, 1) > mjd) --y;
    while (mjd_from_date(y + 1, 1, 1) <= mjd) ++y;
    return y + (mjd - mjd_from_date(y, 1, 1)) / (is_leap(y) ? 366 : 365);
}

std::string date_from_mjd(double mjd) {
    const long z = static_cast<long>(std::floor(mjd)) - 40587 + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
    return buf;
}

bool parse_epoch(const std::string& text, double& mjd) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m < 1 || m > 12 || d < 1 || d > mdays[m - 1] + (m == 2 && is_leap(y) ? 1 : 0))
            return false;
        mjd = mjd_from_date(y, m, d);
    } else {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(v)) return false;
        if (v >= 1859 && v < 3000)
            mjd = mjd_from_decimal_year(v);
        else if (v >= 10000)
            mjd = v;
        else
            return false;
    }
    return mjd >= MJD_MIN && mjd <= MJD_MAX;
}

Series parse_series(const std::string& text, const std::string& name, const ReadOptions& options,
                    ReadReport& report) {
    report = ReadReport{};
    const auto lines = split_lines(text);
    Format format = options.format == Format::automatic ? detect(lines, name) : options.format;
    report.format = format;

    const int comp = static_cast<int>(options.component);  // 0 east, 1 north, 2 up
    static const char* const VALUE_LABEL[] = {"east (m)", "north (m)", "up (m)"};
    static const char* const SIGMA_LABEL[] = {"east sigma (m)", "north sigma (m)", "up sigma (m)"};

    // pos files: the header ends at the "*YYYYMMDD" column line, or else at
    // "End Field Description", when there is one.
    std::size_t first = 0;
    if (format == Format::pos) {
        for (std::size_t k = 0; k < lines.size() && first == 0; ++k)
            if (!lines[k].empty() && lines[k][0] == '*') first = k + 1;
        for (std::size_t k = 0; k < lines.size() && first == 0; ++k)
            if (lines[k].rfind("End Field Description", 0) == 0) first = k + 1;
    }

    std::vector<Row> rows;
    std::vector<std::string_view> plain_epochs;  // decided once all are read
    double origin = 0;
    bool have_origin = false;
    for (std::size_t k = first; k < lines.size(); ++k) {
        if (is_comment_or_blank(lines[k])) continue;
        Line line{name, static_cast<long>(k + 1), split(lines[k])};
        if (line.tok.empty()) continue;  // separators only
        Row r{0, 0, 0, line.number};
        switch (format) {
            case Format::tenv3: {
                if (line.tok[0] == "site") continue;  // header line
                line.need_columns(17, "tenv3: station, date, decimal year, MJD, ..., up sigma");
                r.mjd = line.ranged(3, "MJD", MJD_MIN, MJD_MAX, "days") + 0.5;
                const double whole = line.ranged(7 + 2 * comp, VALUE_LABEL[comp],
                                                 -INTEGER_PART_MAX_M, INTEGER_PART_MAX_M, "m");
                const double part = line.ranged(8 + 2 * comp, VALUE_LABEL[comp], -POSITION_MAX_M,
                                                POSITION_MAX_M, "m");
                if (!have_origin) {
                    origin = whole;
                    have_origin = true;
                }
                r.value = ((whole - origin) + part) * 1000;
                if (std::fabs(whole - origin) > POSITION_MAX_M)
                    line.fail(std::string(VALUE_LABEL[comp]) + " integer part " +
                              quoted(line.tok[7 + 2 * comp]) + " is more than " +
                              num(POSITION_MAX_M) + " m from the first row's " + num(origin));
                r.sigma = line.ranged(14 + comp, SIGMA_LABEL[comp], 0, SIGMA_MAX_M, "m") * 1000;
                break;
            }
            case Format::pos: {
                line.need_columns(21, "pos: date, time, MJD, X, Y, Z, ..., dN, dE, dU, Sn, Se, Su");
                r.mjd = line.ranged(2, "MJD", MJD_MIN, MJD_MAX, "days");
                static const int VCOL[] = {16, 15, 17}, SCOL[] = {19, 18, 20};
                r.value = line.ranged(VCOL[comp], VALUE_LABEL[comp], -POSITION_MAX_M,
                                      POSITION_MAX_M, "m") *
                          1000;
                r.sigma = line.ranged(SCOL[comp], SIGMA_LABEL[comp], 0, SIGMA_MAX_M, "m") * 1000;
                break;
            }
            case Format::neu: {
                line.need_columns(
                    9, "neu: decimal year, year, day of year, north, east, up, 3 sigmas");
                const int year = line.integer_at(1, "year", 1859, 2132);
                const int doy = line.integer_at(2, "day of year", 1, is_leap(year) ? 366 : 365);
                r.mjd = mjd_from_date(year, 1, 1) + (doy - 1) + 0.5;
                static const int VCOL[] = {4, 3, 5}, SCOL[] = {7, 6, 8};
                r.value = line.ranged(VCOL[comp], VALUE_LABEL[comp], -POSITION_MAX_M,
                                      POSITION_MAX_M, "m") *
                          1000;
                r.sigma = line.ranged(SCOL[comp], SIGMA_LABEL[comp], 0, SIGMA_MAX_M, "m") * 1000;
                break;
            }
            case Format::plain: {
                if (line.tok.size() < 2 || line.tok.size() > 3)
                    line.fail(
                        "expected 2 or 3 columns (epoch, value in mm, optional sigma in mm), "
                        "found " +
                        std::to_string(line.tok.size()));
                r.mjd = line.number_at(0, "epoch");
                plain_epochs.push_back(line.tok[0]);
                r.value =
                    line.ranged(1, "value (mm)", -PLAIN_VALUE_MAX_MM, PLAIN_VALUE_MAX_MM, "mm");
                r.sigma = line.tok.size() == 3
                              ? line.ranged(2, "sigma (mm)", 0, SIGMA_MAX_M * 1000, "mm")
                              : -1;
                break;
            }
            case Format::automatic:
                break;
        }
        rows.push_back(r);
    }
    if (rows.empty()) throw textio::Error(name + ": no data lines");
    report.rows = static_cast<long>(rows.size());
    report.has_origin = have_origin;
    report.origin_m = origin;

    if (format == Format::plain) {
        // Decimal years or MJD: by option, else by the size of the epochs.
        EpochUnit unit = options.epochs;
        if (unit == EpochUnit::automatic) {
            const bool years = std::all_of(rows.begin(), rows.end(), [](const Row& r) {
                return r.mjd >= 1859 && r.mjd < 3000;
            });
            const bool mjds =
                std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.mjd >= 10000; });
            if (!years && !mjds)
                throw textio::Error(
                    name +
                    ": cannot tell whether the epochs are decimal years (1859 to 3000) or MJD "
                    "(10000 on); name the unit with --epochs year|mjd");
            unit = years ? EpochUnit::year : EpochUnit::mjd;
        }
        report.epochs = unit;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& r = rows[i];
            Line line{name, r.line, {plain_epochs[i]}};
            if (unit == EpochUnit::year) {
                if (r.mjd < 1859 || r.mjd > 2132)
                    line.fail("epoch " + quoted(plain_epochs[i]) +
                              " is out of range: expected a decimal year from 1859 to 2132");
            } else if (r.mjd < MJD_MIN || r.mjd > MJD_MAX) {
                line.fail("epoch " + quoted(plain_epochs[i]) +
                          " is out of range: expected an MJD from 0 to 100000");
            }
        }
        if (unit == EpochUnit::year) {
            // Two readings of a decimal year are in use: the calendar one
            // (year + fraction of its 365 or 366 days) and 365.25-day years
            // from J2000.0 (NGL's). Daily positions fall on whole days in the
            // reading they were written with and drift by up to half a day in
            // the other, so take the 365.25-day reading only when it alone
            // keeps every epoch within 6 hours of whole days from the first.
            std::vector<double> calendar(rows.size()), julian(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                calendar[i] = mjd_from_decimal_year(rows[i].mjd);
                julian[i] = mjd_from_julian_year(rows[i].mjd);
            }
            const bool use_julian = off_grid_days(calendar) > 0.25 && off_grid_days(julian) <= 0.25;
            report.julian_years = use_julian;
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i].mjd = use_julian ? julian[i] : calendar[i];
        }
        // A plain file gives sigmas on every line or on none.
        const bool some = rows.front().sigma >= 0;
        const auto odd = std::find_if(rows.begin(), rows.end(),
                                      [some](const Row& r) { return (r.sigma >= 0) != some; });
        if (odd != rows.end())
            throw textio::Error(
                name + ":" + std::to_string(odd->line) + ": expected " + (some ? "3" : "2") +
                " columns like the first line (a sigma on every line or on none), found " +
                (some ? "2" : "3"));
    }

    // Time order. The lines out of order are those outside a longest run of
    // lines already in order (not necessarily adjacent): one early line
    // placed first counts once, not once for every line after it.
    const std::vector<bool> in_order = longest_ordered(rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!in_order[i] && report.out_of_order++ == 0)
            report.first_out_of_order_line = rows[i].line;
    // A stable sort keeps file order among equal epochs.
    if (report.out_of_order)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.mjd < b.mjd; });

    // Equal epochs are averaged into one.
    Series s;
    const bool with_sigma = rows.front().sigma >= 0;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j].mjd - rows[i].mjd < DUPLICATE_EPOCH_DAYS) ++j;
        double sum = 0, sum_s2 = 0;
        for (std::size_t k = i; k < j; ++k) {
            sum += rows[k].value;
            sum_s2 += rows[k].sigma * rows[k].sigma;
        }
        const double count = static_cast<double>(j - i);
        if (j - i > 1) {
            if (report.duplicates == 0) report.first_duplicate_line = rows[i + 1].line;
            report.duplicates += static_cast<long>(j - i - 1);
        }
        s.mjd.push_back(rows[i].mjd);
        s.value.push_back(sum / count);
        if (with_sigma) s.sigma.push_back(std::sqrt(sum_s2 / count) / std::sqrt(count));
        i = j;
    }
    return s;
}

namespace {

std::string slurp(const std::string& path, const std::string& what) {
    std::FILE* fp = std::fopen(path.c_str(), "r");
    if (!fp)
        throw textio::Error("cannot open " + what + " \"" + path + "\": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, got);
    const bool failed = std::ferror(fp);
    const int e = errno;
    std::fclose(fp);
    if (failed)
        throw textio::Error("cannot read " + what + " \"" + path +
                            "\": " + std::strerror(e ? e : EIO));
    return text;
}

}  // namespace

Series read_series(const std::string& path, const ReadOptions& options, ReadReport& report) {
    return parse_series(slurp(path, "series file"), path, options, report);
}

std::vector<double> parse_offsets(const std::string& text, const std::string& name) {
    std::vector<double> out;
    const auto lines = split_lines(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (is_comment_or_blank(lines[k])) continue;
        const auto tok = split(lines[k]);
        if (tok.empty()) continue;
        double mjd = 0;
        if (!parse_epoch(std::string(tok[0]), mjd))
            throw textio::Error(name + ":" + std::to_string(k + 1) +
                                ": expected an offset epoch (YYYY-MM-DD, decimal year or MJD, 1859 "
                                "to 2132), found " +
                                quoted(tok[0]));
        out.push_back(mjd);
    }
    return out;
}

std::vector<double> read_offsets_file(const std::string& path) {
    return parse_offsets(slurp(path, "offset file"), path);
}

}  // namespace noisefit
