// Readers of the position-series formats: see series.h.
#include "series.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <system_error>

#include "textio.h"
#include "timeconv.h"

namespace noisefit {

namespace {

// Epochs accepted: MJD 0 (1858-11-17) to 100000 (2132-09-01).
constexpr double MJD_MIN = 0, MJD_MAX = 100000;
// Positions relative to a reference (m), and plain values (mm).
constexpr double POSITION_MAX_M = 1e4;
constexpr double INTEGER_PART_MAX_M = 4.1e7;  // tenv3 integer parts: Earth-sized
constexpr double PLAIN_VALUE_MAX_MM = 1e7;
constexpr double SIGMA_MAX_M = 1e3;
// Heights of stations (m): from the Dead Sea shore's depth below the
// ellipsoid to above the highest summits, with room for odd datums.
constexpr double HEIGHT_MIN_M = -1e4, HEIGHT_MAX_M = 1e5;
// A decimal-year column agrees with a day of year when it lies within a
// third of a day of that day's noon; the two counts (from 000 and from 001)
// are one day apart.
constexpr double DAY_AGREEMENT_DAYS = 1.0 / 3;
// The units guard leaves out the largest tenth of the changes between
// successive epochs (offsets, outliers, gaps).
constexpr double STEP_TRIM = 0.1;

// A UTF-8 byte-order mark, which editors on some systems put at the start.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> tok;
    tok.reserve(24);  // a pos line's columns, in one allocation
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

// One line of input being read, for located messages. `file` is the file's
// name already made printable.
struct Line {
    const std::string& file;
    long number;
    std::vector<std::string_view> tok;

    [[noreturn]] void fail(const std::string& message) const {
        throw textio::Error(file + ":" + std::to_string(number) + ": " + message);
    }

    // Column `i` (0-based) as a finite number.
    double number_at(std::size_t i, const char* label) const {
        const std::string_view s = tok[i];
        // Plain decimal forms only: no hexadecimal, NaN or infinity.
        const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                   c == 'E';
        });
        // from_chars reads the decimal forms correctly rounded, as strtod
        // does, without the locale and at a fraction of its cost; it takes
        // no leading '+'. A value beyond the range of a double is left to
        // strtod (infinity, refused below; or a number that underflows).
        const char* first =
            s.data() + (!s.empty() && s[0] == '+' && s.size() > 1 && s[1] != '-' ? 1 : 0);
        double v = 0;
        const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
        bool whole = ec == std::errc() && end == s.data() + s.size();
        if (ec == std::errc::result_out_of_range) {
            const std::string copy(s);
            char* stop = nullptr;
            v = std::strtod(copy.c_str(), &stop);
            whole = stop == copy.c_str() + copy.size();
        }
        if (s.empty() || !plain || !whole || !std::isfinite(v))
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

// The lines of a text, without a byte-order mark at its start.
std::vector<std::string_view> split_lines(std::string_view all) {
    if (all.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        all.remove_prefix(BYTE_ORDER_MARK.size());
    std::vector<std::string_view> lines;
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

int days_in_year(int year) {
    return static_cast<int>(mjd_from_date(year + 1, 1, 1) - mjd_from_date(year, 1, 1));
}

int days_in_month(int year, int month) {
    const double next =
        month == 12 ? mjd_from_date(year + 1, 1, 1) : mjd_from_date(year, month + 1, 1);
    return static_cast<int>(next - mjd_from_date(year, month, 1));
}

// One epoch of a file: up to three components (east, north, up); sigma -1
// where the file gives none.
struct Row {
    double mjd;
    double value[3], sigma[3];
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

// The text after the first ':' of a header line, or an empty view.
std::string_view after_colon(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

// What the header lines tell about the station.
struct Header {
    std::string id;  // "4-character ID:"
    bool has_position = false;
    double lat = 0, lon = 0, height = 0;
    bool millimetres = false;  // a "(mm)" unit
};

// Reads a "Reference position" in decimal degrees: latitude, longitude,
// height (m).
void read_decimal_position(const Line& line, Header& h) {
    if (line.tok.size() < 3)
        line.fail(textio::expected_found("latitude, longitude (degrees) and height (m)",
                                         "only " + std::to_string(line.tok.size()) + " values"));
    h.lat = line.ranged(0, "latitude", -90, 90, "degrees");
    h.lon = line.ranged(1, "longitude", -360, 360, "degrees");
    h.height = line.ranged(2, "height", HEIGHT_MIN_M, HEIGHT_MAX_M, "m");
    h.has_position = true;
}

// Reads "N40  1 27.991115 W123 54 22.017883 488.99": hemisphere letter with
// degrees, minutes, seconds, for latitude then longitude, then the height.
void read_dms_position(const std::string& file, long number, std::string_view text, Header& h) {
    // The hemisphere letters become tokens of their own.
    std::string spaced;
    for (char c : text) {
        if (c == 'N' || c == 'S' || c == 'E' || c == 'W') {
            spaced += ' ';
            spaced += c;
            spaced += ' ';
        } else {
            spaced += c;
        }
    }
    const Line line{file, number, split(spaced)};
    const auto fail = [&] {
        line.fail(textio::expected_found(
            "a position like \"N40 1 27.99 W123 54 22.01 488.99\" (degrees, minutes, seconds, "
            "height in m)",
            quoted(text.substr(std::min(text.find_first_not_of(" \t"), text.size())))));
    };
    if (line.tok.size() < 9) fail();
    const auto& t = line.tok;
    if ((t[0] != "N" && t[0] != "S") || (t[4] != "E" && t[4] != "W")) fail();
    const auto angle = [&](std::size_t i, const char* what, double max_deg) {
        const double deg = line.ranged(i, what, 0, max_deg, "degrees");
        const double min = line.ranged(i + 1, "minutes", 0, 60, "minutes");
        const double sec = line.ranged(i + 2, "seconds", 0, 60, "seconds");
        if (min == 60 || sec == 60) fail();
        return deg + min / 60 + sec / 3600;
    };
    const double lat = angle(1, "latitude", 90);
    const double lon = angle(5, "longitude", 360);
    if (lat > 90) fail();
    h.lat = t[0] == "S" ? -lat : lat;
    h.lon = t[4] == "W" ? -lon : lon;
    h.height = line.ranged(8, "height", HEIGHT_MIN_M, HEIGHT_MAX_M, "m");
    h.has_position = true;
}

// Takes what a header line says about the station.
void read_header_line(const std::string& file, long number, std::string_view text, Header& h) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == '#' || text[i] == ' ' || text[i] == '\t')) ++i;
    const std::string_view body = text.substr(i);
    if (body.find("(mm)") != std::string_view::npos) h.millimetres = true;
    if (body.rfind("4-character ID", 0) == 0) {
        const auto tok = split(after_colon(body));
        if (!tok.empty()) h.id = std::string(tok[0]);
    } else if (body.rfind("NEU Reference position", 0) == 0) {
        read_decimal_position(Line{file, number, split(after_colon(body))}, h);
    } else if (body.rfind("Reference position", 0) == 0) {
        read_dms_position(file, number, after_colon(body), h);
    }
}

// Whether a neu file counts days of year from 000: the first data line whose
// decimal year agrees with one count decides; when none does, a day 000
// anywhere does.
bool neu_day_from_zero(const std::vector<std::string_view>& lines) {
    bool zero_seen = false;
    for (std::string_view text : lines) {
        if (is_comment_or_blank(text)) continue;
        const auto tok = split(text);
        if (tok.size() < 3) continue;
        const std::string dy(tok[0]), y(tok[1]), d(tok[2]);
        char *e0 = nullptr, *e1 = nullptr, *e2 = nullptr;
        const double decimal = std::strtod(dy.c_str(), &e0);
        const long year = std::strtol(y.c_str(), &e1, 10);
        const long day = std::strtol(d.c_str(), &e2, 10);
        if (*e1 || *e2 || year < 1859 || year > 2132 || day < 0 || day > 366) continue;
        if (day == 0) zero_seen = true;
        if (*e0 || !std::isfinite(decimal)) continue;
        const double n = days_in_year(static_cast<int>(year));
        const double from_zero = (year + (day + 0.5) / n - decimal) * n;
        const double from_one = (year + (day - 0.5) / n - decimal) * n;
        if (std::fabs(from_zero) <= DAY_AGREEMENT_DAYS) return true;
        if (std::fabs(from_one) <= DAY_AGREEMENT_DAYS) return false;
    }
    return zero_seen;
}

// The typical change between successive values: the mean absolute
// difference after leaving out the largest tenth.
double step_scatter(const std::vector<double>& v) {
    if (v.size() < 2) return NAN;
    std::vector<double> d(v.size() - 1);
    for (std::size_t i = 1; i < v.size(); ++i) d[i - 1] = std::fabs(v[i] - v[i - 1]);
    const std::size_t keep = std::max<std::size_t>(
        1, d.size() - static_cast<std::size_t>(std::floor(STEP_TRIM * d.size())));
    std::nth_element(d.begin(), d.begin() + (keep - 1), d.end());
    return std::accumulate(d.begin(), d.begin() + keep, 0.0) / keep;
}

// The first four characters of the file's own name, uppercase.
std::string name_from_path(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    base = base.substr(0, 4);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return base;
}

}  // namespace

double mjd_from_julian_year(double year) {
    return 51544.5 + (year - 2000) * 365.25;
}

std::string printable_name(const std::string& name) {
    std::string out;
    for (const char& c : name) out += textio::printable(std::string_view(&c, 1));
    return out;
}

double normal_longitude(double lon_deg) {
    double lon = std::fmod(lon_deg, 360.0);
    if (lon > 180) lon -= 360;
    if (lon <= -180) lon += 360;
    return lon;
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
    return gregorian_to_mjd(year, month, day, 0, 0, 0.0);
}

double mjd_from_decimal_year(double year) {
    const double y0 = std::floor(year);
    const int y = static_cast<int>(y0);
    return mjd_from_date(y, 1, 1) + (year - y0) * days_in_year(y);
}

double decimal_year_from_mjd(double mjd) {
    // Start from a guess and settle on the year whose January 1 precedes mjd.
    int y = static_cast<int>(std::floor(1858.87 + mjd / 365.2425));
    while (mjd_from_date(y, 1, 1) > mjd) --y;
    while (mjd_from_date(y + 1, 1, 1) <= mjd) ++y;
    return y + (mjd - mjd_from_date(y, 1, 1)) / days_in_year(y);
}

bool parse_epoch(const std::string& text, double& mjd) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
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

Station parse_station(const std::string& text, const std::string& name, const ReadOptions& options,
                      ReadReport& report) {
    report = ReadReport{};
    const std::string shown = printable_name(name);
    const auto lines = split_lines(text);
    Format format = options.format == Format::automatic ? detect(lines, shown) : options.format;
    report.format = format;
    const int n_comp = format == Format::plain ? 1 : 3;

    static const char* const VALUE_M[] = {"east (m)", "north (m)", "up (m)"};
    static const char* const SIGMA_M[] = {"east sigma (m)", "north sigma (m)", "up sigma (m)"};
    static const char* const VALUE_MM[] = {"east (mm)", "north (mm)", "up (mm)"};
    static const char* const SIGMA_MM[] = {"east sigma (mm)", "north sigma (mm)", "up sigma (mm)"};
    // Components in the order of their columns: tenv3 east first, pos and
    // neu north first (so that a message names the first bad column).
    static const int EAST_FIRST[] = {0, 1, 2}, NORTH_FIRST[] = {1, 0, 2};

    // pos files: the header ends at the "*YYYYMMDD" column line, or else at
    // "End Field Description", when there is one.
    std::size_t first = 0;
    if (format == Format::pos) {
        for (std::size_t k = 0; k < lines.size() && first == 0; ++k)
            if (!lines[k].empty() && lines[k][0] == '*') first = k + 1;
        for (std::size_t k = 0; k < lines.size() && first == 0; ++k)
            if (lines[k].rfind("End Field Description", 0) == 0) first = k + 1;
    }
    const bool from_zero = format == Format::neu && neu_day_from_zero(lines);
    report.day_from_zero = from_zero;

    Header header;
    Station station;
    std::vector<Row> rows;
    std::vector<std::string_view> plain_epochs;  // decided once all are read
    double origin[3] = {0, 0, 0};
    bool have_origin = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const long number = static_cast<long>(k + 1);
        if (k < first || is_comment_or_blank(lines[k])) {
            if (rows.empty()) read_header_line(shown, number, lines[k], header);
            continue;
        }
        Line line{shown, number, split(lines[k])};
        if (line.tok.empty()) continue;  // separators only
        Row r{0, {0, 0, 0}, {-1, -1, -1}, line.number};
        switch (format) {
            case Format::tenv3: {
                if (line.tok[0] == "site") continue;  // header line
                line.need_columns(17, "tenv3: station, date, decimal year, MJD, ..., up sigma");
                r.mjd = line.ranged(3, "MJD", MJD_MIN, MJD_MAX, "days") + 0.5;
                for (int c : EAST_FIRST) {
                    const double whole = line.ranged(7 + 2 * c, VALUE_M[c], -INTEGER_PART_MAX_M,
                                                     INTEGER_PART_MAX_M, "m");
                    const double part =
                        line.ranged(8 + 2 * c, VALUE_M[c], -POSITION_MAX_M, POSITION_MAX_M, "m");
                    if (!have_origin) origin[c] = whole;
                    if (std::fabs(whole - origin[c]) > POSITION_MAX_M)
                        line.fail(std::string(VALUE_M[c]) + " integer part " +
                                  quoted(line.tok[7 + 2 * c]) + " is more than " +
                                  num(POSITION_MAX_M) + " m from the first row's " +
                                  num(origin[c]));
                    r.value[c] = ((whole - origin[c]) + part) * 1000;
                }
                have_origin = true;
                for (int c : EAST_FIRST)
                    r.sigma[c] = line.ranged(14 + c, SIGMA_M[c], 0, SIGMA_MAX_M, "m") * 1000;
                if (rows.empty()) {
                    station.name = std::string(line.tok[0]);
                    if (line.tok.size() >= 23) {
                        Line place{shown, number,
                                   std::vector<std::string_view>(line.tok.begin() + 20,
                                                                 line.tok.begin() + 23)};
                        read_decimal_position(place, header);
                    }
                }
                break;
            }
            case Format::pos: {
                line.need_columns(21, "pos: date, time, MJD, X, Y, Z, ..., dN, dE, dU, Sn, Se, Su");
                r.mjd = line.ranged(2, "MJD", MJD_MIN, MJD_MAX, "days");
                static const int VCOL[] = {16, 15, 17}, SCOL[] = {19, 18, 20};
                for (int c : NORTH_FIRST)
                    r.value[c] =
                        line.ranged(VCOL[c], VALUE_M[c], -POSITION_MAX_M, POSITION_MAX_M, "m") *
                        1000;
                for (int c : NORTH_FIRST)
                    r.sigma[c] = line.ranged(SCOL[c], SIGMA_M[c], 0, SIGMA_MAX_M, "m") * 1000;
                if (rows.empty() && !header.has_position) {
                    Line place{shown, number,
                               std::vector<std::string_view>(line.tok.begin() + 12,
                                                             line.tok.begin() + 15)};
                    read_decimal_position(place, header);
                }
                break;
            }
            case Format::neu: {
                line.need_columns(
                    9, "neu: decimal year, year, day of year, north, east, up, 3 sigmas");
                const int year = line.integer_at(1, "year", 1859, 2132);
                const int n_days = days_in_year(year);
                const int doy = from_zero
                                    ? line.integer_at(2, "day of year, from 000", 0, n_days - 1)
                                    : line.integer_at(2, "day of year", 1, n_days);
                r.mjd = mjd_from_date(year, 1, 1) + (from_zero ? doy : doy - 1) + 0.5;
                const bool mm = header.millimetres;
                const double scale = mm ? 1 : 1000;
                static const int VCOL[] = {4, 3, 5}, SCOL[] = {7, 6, 8};
                for (int c : NORTH_FIRST)
                    r.value[c] = line.ranged(VCOL[c], mm ? VALUE_MM[c] : VALUE_M[c],
                                             -POSITION_MAX_M * 1000 / scale,
                                             POSITION_MAX_M * 1000 / scale, mm ? "mm" : "m") *
                                 scale;
                for (int c : NORTH_FIRST)
                    r.sigma[c] = line.ranged(SCOL[c], mm ? SIGMA_MM[c] : SIGMA_M[c], 0,
                                             SIGMA_MAX_M * 1000 / scale, mm ? "mm" : "m") *
                                 scale;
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
                r.value[0] =
                    line.ranged(1, "value (mm)", -PLAIN_VALUE_MAX_MM, PLAIN_VALUE_MAX_MM, "mm");
                r.sigma[0] = line.tok.size() == 3
                                 ? line.ranged(2, "sigma (mm)", 0, SIGMA_MAX_M * 1000, "mm")
                                 : -1;
                break;
            }
            case Format::automatic:
                break;
        }
        rows.push_back(r);
    }
    if (rows.empty()) throw textio::Error(shown + ": no data lines");
    report.rows = static_cast<long>(rows.size());
    report.has_origin = have_origin;
    std::copy(origin, origin + 3, report.origins_m);
    report.origin_m = origin[static_cast<int>(options.component)];
    report.values_in_mm = format == Format::plain || (format == Format::neu && header.millimetres);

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
                    shown +
                    ": cannot tell whether the epochs are decimal years (1859 to 3000) or MJD "
                    "(10000 on); name the unit with --epochs year|mjd");
            unit = years ? EpochUnit::year : EpochUnit::mjd;
        }
        report.epochs = unit;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& r = rows[i];
            Line line{shown, r.line, {plain_epochs[i]}};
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
        const bool some = rows.front().sigma[0] >= 0;
        const auto odd = std::find_if(rows.begin(), rows.end(),
                                      [some](const Row& r) { return (r.sigma[0] >= 0) != some; });
        if (odd != rows.end())
            throw textio::Error(
                shown + ":" + std::to_string(odd->line) + ": expected " + (some ? "3" : "2") +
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
    Series* const comp[3] = {&station.east, &station.north, &station.up};
    const bool with_sigma = rows.front().sigma[0] >= 0;
    for (int c = 0; c < n_comp; ++c) {
        comp[c]->mjd.reserve(rows.size());
        comp[c]->value.reserve(rows.size());
        if (with_sigma) comp[c]->sigma.reserve(rows.size());
    }
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j].mjd - rows[i].mjd < DUPLICATE_EPOCH_DAYS) ++j;
        const double count = static_cast<double>(j - i);
        if (j - i > 1) {
            if (report.duplicates == 0) report.first_duplicate_line = rows[i + 1].line;
            report.duplicates += static_cast<long>(j - i - 1);
        }
        for (int c = 0; c < n_comp; ++c) {
            double sum = 0, sum_s2 = 0;
            for (std::size_t k = i; k < j; ++k) {
                sum += rows[k].value[c];
                sum_s2 += rows[k].sigma[c] * rows[k].sigma[c];
            }
            comp[c]->mjd.push_back(rows[i].mjd);
            comp[c]->value.push_back(sum / count);
            if (with_sigma) comp[c]->sigma.push_back(std::sqrt(sum_s2 / count) / std::sqrt(count));
        }
        i = j;
    }

    // The units guard.
    for (int c = 0; c < n_comp; ++c) {
        const double scatter = step_scatter(comp[c]->value);
        report.step_scatter_mm[c] = scatter;
        if (report.values_in_mm && scatter < LOOKS_METRES_MM)
            report.unit_doubt[c] = UnitDoubt::looks_metres;
        else if (!report.values_in_mm && scatter > LOOKS_MILLIMETRES_MM)
            report.unit_doubt[c] = UnitDoubt::looks_millimetres;
    }

    station.n_components = n_comp;
    if (!header.id.empty()) station.name = header.id;
    if (station.name.empty()) {
        station.name = name_from_path(name);
        report.name_from_file = true;
    }
    if (header.has_position) {
        station.has_position = true;
        station.lat_deg = header.lat;
        station.lon_deg = normal_longitude(header.lon);
        station.height_m = header.height;
    }
    return station;
}

Series parse_series(const std::string& text, const std::string& name, const ReadOptions& options,
                    ReadReport& report) {
    Station s = parse_station(text, name, options, report);
    if (s.n_components == 1) return std::move(s.east);
    switch (options.component) {
        case Component::north:
            return std::move(s.north);
        case Component::up:
            return std::move(s.up);
        case Component::east:
            break;
    }
    return std::move(s.east);
}

std::vector<std::string> unit_notes(const ReadReport& read, const std::string& file) {
    static const char* const NAMES[] = {"east", "north", "up"};
    const int n_comp = read.format == Format::plain ? 1 : 3;
    std::vector<std::string> out;
    for (UnitDoubt doubt : {UnitDoubt::looks_metres, UnitDoubt::looks_millimetres}) {
        std::vector<int> which;
        double bound = doubt == UnitDoubt::looks_metres ? 0 : INFINITY;
        for (int c = 0; c < n_comp; ++c)
            if (read.unit_doubt[c] == doubt) {
                which.push_back(c);
                bound = doubt == UnitDoubt::looks_metres ? std::max(bound, read.step_scatter_mm[c])
                                                         : std::min(bound, read.step_scatter_mm[c]);
            }
        if (which.empty()) continue;
        std::string comps;
        if (n_comp == 1) {
            comps = "the values";
        } else {
            comps = "the ";
            for (std::size_t i = 0; i < which.size(); ++i)
                comps += std::string(i == 0                  ? ""
                                     : i + 1 == which.size() ? " and "
                                                             : ", ") +
                         NAMES[which[i]];
            comps += " values";
        }
        char buf[96];
        std::string line = "note: " + printable_name(file) + ": " + comps;
        if (doubt == UnitDoubt::looks_metres) {
            std::snprintf(buf, sizeof buf, "%.2g", bound);
            line += std::string(" change by ") + (bound > 0 ? "less than " : "") +
                    (bound > 0 ? buf : "nothing") +
                    " mm from one epoch to the next: they look like metres, not the millimetres " +
                    (read.format == Format::plain ? "a plain series holds" : "the header declares");
        } else {
            std::snprintf(buf, sizeof buf, "%.0f", bound);
            line += std::string(" change by more than ") + buf +
                    " mm from one epoch to the next: they look like millimetres, not the metres "
                    "a " +
                    format_name(read.format) + " file holds";
        }
        out.push_back(line);
    }
    return out;
}

std::string read_text(const std::string& path, const std::string& what) {
    std::FILE* fp = std::fopen(path.c_str(), "r");
    if (!fp)
        throw textio::Error("cannot open " + what + " \"" + printable_name(path) +
                            "\": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, got);
    const bool failed = std::ferror(fp);
    const int e = errno;
    std::fclose(fp);
    if (failed)
        throw textio::Error("cannot read " + what + " \"" + printable_name(path) +
                            "\": " + std::strerror(e ? e : EIO));
    return text;
}

Station read_station(const std::string& path, const ReadOptions& options, ReadReport& report) {
    return parse_station(read_text(path, "series file"), path, options, report);
}

Series read_series(const std::string& path, const ReadOptions& options, ReadReport& report) {
    return parse_series(read_text(path, "series file"), path, options, report);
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
            throw textio::Error(printable_name(name) + ":" + std::to_string(k + 1) +
                                ": expected an offset epoch (YYYY-MM-DD, decimal year or MJD, 1859 "
                                "to 2132), found " +
                                quoted(tok[0]));
        out.push_back(mjd);
    }
    return out;
}

std::vector<double> read_offsets_file(const std::string& path) {
    return parse_offsets(read_text(path, "offset file"), path);
}

}  // namespace noisefit
