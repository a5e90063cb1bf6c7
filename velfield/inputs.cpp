// Readers of velfield's step list, offsets and site positions: see inputs.h.
#include "inputs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string_view>

#include "series.h"
#include "textio.h"

namespace velfield {

namespace {

// Transient time constants accepted (days): above zero, at most a century.
constexpr double TAU_MAX_DAYS = 36525;
// Station heights (m), as the series readers take them.
constexpr double HEIGHT_MIN_M = -1e4, HEIGHT_MAX_M = 1e5;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Newline is absent because lines are split at '\n' first; '\r' counts as blank so the trailing CR
// of a CRLF line never becomes part of a field.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// One line of an input file, split at blanks, for located messages.
struct Line {
    // A reference and views into the caller's text, so a Line must not outlive the name string and
    // text held by for_each_line.
    const std::string& file;  // already printable
    long number;
    std::string_view text;
    std::vector<std::string_view> tok;

    // Every message starts with "file:line: " so the user can find the faulty field; the found
    // text is quoted by textio.
    [[noreturn]] void fail(const std::string& expected, std::string_view found) const {
        throw textio::Error(file + ":" + std::to_string(number) + ": " +
                            textio::expected_found(expected, textio::quoted(found)));
    }
    [[noreturn]] void fail_missing(const std::string& expected) const {
        throw textio::Error(file + ":" + std::to_string(number) + ": " +
                            textio::expected_found(expected, "the end of the line"));
    }

    // Column i as a finite number from lo to hi.
    double value(std::size_t i, const std::string& what, double lo, double hi) const {
        // strtod alone would accept hex, "inf", "nan" and leading blanks; the character filter
        // rejects those, the end check rejects partial parses such as "1-2" or "1e" (strtod stops
        // after "1"), and isfinite rejects overflow such as "1e999". Both bounds are inclusive.
        if (i >= tok.size()) fail_missing(what);
        const std::string s(tok[i]);
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        const bool plain = s.find_first_not_of("0123456789+-.eE") == std::string::npos;
        if (s.empty() || !plain || end != s.c_str() + s.size() || !std::isfinite(v) || v < lo ||
            v > hi)
            fail(what, tok[i]);
        return v;
    }

    // Upper-cased so "abcd" and "ABCD" are the same site in the duplicate checks and event index.
    std::string site() const {
        std::string s(tok[0]);
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
};

// Calls `use` on every line that holds something, with its fields.
template <class Use>
void for_each_line(const std::string& text, const std::string& name, Use use) {
    // Made printable once per file; every Line of this file refers to it.
    const std::string shown = noisefit::printable_name(name);
    std::string_view all(text);
    if (all.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        all.remove_prefix(BYTE_ORDER_MARK.size());
    long number = 0;
    std::size_t start = 0;
    // Every line, blank or comment, advances the number, so messages give the line an editor
    // shows; text without a final newline still yields its last line, and a final newline adds no
    // empty one.
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view text_line = all.substr(start, end - start);
        start = end + 1;
        ++number;
        Line line{shown, number, text_line, {}};
        for (std::size_t i = 0; i < text_line.size();) {
            while (i < text_line.size() && blank(text_line[i])) ++i;
            const std::size_t first = i;
            while (i < text_line.size() && !blank(text_line[i])) ++i;
            if (i > first) line.tok.push_back(text_line.substr(first, i - first));
        }
        // Tokens are never empty, so tok[0][0] is safe; a line whose first field starts with '#'
        // is a comment.
        if (line.tok.empty() || line.tok[0][0] == '#') continue;
        use(line);
    }
}

// Refuses fields after the last one a line may hold, unless they are a
// comment.
void no_more(const Line& line, std::size_t used, const char* form) {
    // Extra fields are allowed only when the first of them starts with '#', e.g. "ABCD 2011-03-11
    // # moved" passes but "ABCD 2011-03-11 x" fails.
    if (line.tok.size() > used && line.tok[used][0] != '#')
        line.fail(std::string("the end of the line (") + form + ")", line.tok[used]);
}

// Events of one site on one day are one: the index of each in its list.
using EventIndex = std::map<std::pair<std::string, double>, std::size_t>;

// The event already listed for e's site and day, or null after adding e.
OffsetEvent* same_event(std::vector<OffsetEvent>& events, EventIndex& index, const OffsetEvent& e) {
    // Keys compare site and MJD exactly. The returned pointer is into `events` and is used before
    // anything else is pushed, since a later push_back may move the elements.
    const auto [at, added] = index.emplace(std::make_pair(e.site, e.mjd), events.size());
    if (!added) return &events[at->second];
    events.push_back(e);
    return nullptr;
}

}  // namespace

// Example "11MAR11": yy = 11 gives 2011, MAR is index 2 so month 3, day 11, parsed as
// "2011-03-11". Years 80 to 99 map to the 1900s and 00 to 79 to the 2000s; the month is
// case-insensitive.
bool parse_compact_date(const std::string& text, double& mjd) {
    static const char* const MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (text.size() != 7) return false;
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (!digit(0) || !digit(1) || !digit(5) || !digit(6)) return false;
    std::string month = text.substr(2, 3);
    for (char& c : month) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int m = 0;
    while (m < 12 && month != MONTHS[m]) ++m;
    if (m == 12) return false;
    const int yy = (text[0] - '0') * 10 + (text[1] - '0');
    const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    const int day = (text[5] - '0') * 10 + (text[6] - '0');
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, m + 1, day);
    return noisefit::parse_epoch(iso, mjd);  // checks the day against its month
}

std::vector<OffsetEvent> parse_steps(const std::string& text, const std::string& name) {
    std::vector<OffsetEvent> events;
    EventIndex index;
    for_each_line(text, name, [&](const Line& line) {
        OffsetEvent e;
        e.site = line.site();
        // No no_more check here, so fields after the ones read are allowed on step lines.
        if (line.tok.size() < 2) line.fail_missing("a date like 11MAR11 in column 2");
        if (!parse_compact_date(std::string(line.tok[1]), e.mjd))
            line.fail("a date like 11MAR11 in column 2", line.tok[1]);
        if (line.tok.size() < 3) line.fail_missing("a step type (1 or 2) in column 3");
        if (line.tok[2] == "1") {
            e.kind = OffsetKind::equipment;
        } else if (line.tok[2] == "2") {
            e.kind = OffsetKind::earthquake;
            // The earthquake columns 4 to 6 are only validated and discarded; column 7 must merely
            // exist.
            line.value(3, "a threshold distance (km) in column 4", 0, 1e5);
            line.value(4, "a distance (km) in column 5", 0, 1e5);
            line.value(5, "a magnitude in column 6", -2, 12);
            if (line.tok.size() < 7) line.fail_missing("an event name in column 7");
        } else {
            line.fail("a step type in column 3 (1: equipment, 2: earthquake)", line.tok[2]);
        }
        // A repeated site and day keeps one event, and an earthquake on any of its lines makes it
        // an earthquake, whatever the order.
        if (OffsetEvent* old = same_event(events, index, e))
            if (e.kind == OffsetKind::earthquake) old->kind = OffsetKind::earthquake;
    });
    return events;
}

std::vector<OffsetEvent> parse_offsets(const std::string& text, const std::string& name) {
    std::vector<OffsetEvent> events;
    EventIndex index;
    for_each_line(text, name, [&](const Line& line) {
        OffsetEvent e;
        e.site = line.site();
        const char* const form = "SITE YYYY-MM-DD [log|exp TAU_DAYS]";
        if (line.tok.size() < 2) line.fail_missing(std::string("a date (") + form + ")");
        if (!noisefit::parse_epoch(std::string(line.tok[1]), e.mjd))
            line.fail("a date YYYY-MM-DD (or a decimal year or an MJD) in column 2", line.tok[1]);
        std::size_t used = 2;
        // A third field starting with '#' is a trailing comment, so the line is a plain offset.
        if (line.tok.size() > 2 && line.tok[2][0] != '#') {
            const std::string_view kind = line.tok[2];
            if (kind == "log")
                e.transient.kind = noisefit::TransientKind::log;
            else if (kind == "exp")
                e.transient.kind = noisefit::TransientKind::exp;
            else
                line.fail("a transient \"log\" or \"exp\" in column 3", kind);
            e.has_transient = true;
            e.transient.epoch_mjd = e.mjd;
            e.transient.tau_days =
                line.value(3, "a time constant in days (above 0) in column 4", 0, TAU_MAX_DAYS);
            // value() accepts 0 as its lower bound, so this rejects a time constant of exactly 0.
            if (e.transient.tau_days <= 0) line.fail("a time constant above 0 days", line.tok[3]);
            used = 4;
        }
        no_more(line, used, form);
        OffsetEvent* old = same_event(events, index, e);
        // A repeated line without a transient changes nothing; one with a transient adds it to an
        // event that had none and must otherwise match its kind and time constant exactly.
        if (old && e.has_transient) {
            const auto& a = old->transient;
            const auto& b = e.transient;
            if (old->has_transient && (a.kind != b.kind || a.tau_days != b.tau_days))
                line.fail("one transient for " + noisefit::printable_name(e.site) + " at " +
                              noisefit::printable_name(std::string(line.tok[1])) +
                              " (an earlier line gives another)",
                          line.text);
            old->has_transient = true;
            old->transient = b;
        }
    });
    return events;
}

std::vector<SitePosition> parse_sites(const std::string& text, const std::string& name) {
    std::vector<SitePosition> sites;
    for_each_line(text, name, [&](const Line& line) {
        SitePosition s;
        s.site = line.site();
        // The duplicate check below compares the longitude as returned by normal_longitude, so the
        // comparison is on those values rather than on the text of the line.
        s.lon_deg = noisefit::normal_longitude(
            line.value(1, "a longitude (degrees, -360 to 360) in column 2", -360, 360));
        s.lat_deg = line.value(2, "a latitude (degrees, -90 to 90) in column 3", -90, 90);
        std::size_t used = 3;
        if (line.tok.size() > 3 && line.tok[3][0] != '#') {
            s.height_m = line.value(3, "a height (m) in column 4", HEIGHT_MIN_M, HEIGHT_MAX_M);
            used = 4;
        }
        no_more(line, used, "SITE lon lat [height]");
        // Linear search over the sites read so far: an identical repeat is skipped, a differing
        // one fails.
        for (const SitePosition& x : sites)
            if (x.site == s.site) {
                if (x.lon_deg != s.lon_deg || x.lat_deg != s.lat_deg || x.height_m != s.height_m)
                    line.fail("one position for " + noisefit::printable_name(s.site) +
                                  " (an earlier line gives another)",
                              line.text);
                return;
            }
        sites.push_back(s);
    });
    return sites;
}

// The path names the file in every message from the parser.
std::vector<OffsetEvent> read_steps(const std::string& path) {
    return parse_steps(noisefit::read_text(path, "step list"), path);
}

std::vector<OffsetEvent> read_offsets(const std::string& path) {
    return parse_offsets(noisefit::read_text(path, "offset file"), path);
}

std::vector<SitePosition> read_sites(const std::string& path) {
    return parse_sites(noisefit::read_text(path, "site file"), path);
}

}  // namespace velfield
