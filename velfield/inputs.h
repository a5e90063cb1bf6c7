// velfield's side inputs: the published step list, the user's offsets with
// their post-seismic transients, and site positions for series whose files
// carry none.
//
// Every file: one entry a line, fields separated by blanks; blank lines and
// lines whose first non-blank character is '#' are skipped, and so is a
// UTF-8 byte-order mark at the start. Site names are compared and returned
// in uppercase. A line that cannot be used throws textio::Error with the
// message "file:line: expected ..., found \"...\"" (the program adds its
// name); a file that cannot be opened or read throws textio::Error too.
#pragma once

#include <string>
#include <vector>

#include "fit.h"

namespace velfield {

enum class OffsetKind { equipment, earthquake, user };

// An offset in all three components of one site, with an optional transient
// after it (the transient's epoch is the offset's).
struct OffsetEvent {
    std::string site;
    double mjd = 0;  // 00:00 of the day given
    OffsetKind kind = OffsetKind::user;
    bool has_transient = false;
    noisefit::TransientModel transient;
};

// The step list in the published daily-solution form:
//   SITE YYMMMDD 1 TEXT...                              an equipment change
//   SITE YYMMMDD 2 THRESH_KM DIST_KM MAG EVENT...       an earthquake
// YYMMMDD is like 11MAR11 (month names in any case); years 80 to 99 are
// 1980 to 1999, 00 to 79 are 2000 to 2079. Lines of one site with the same
// date give one event: an earthquake when any of them is one (a transient
// may follow it), else an equipment change. Events come in the order of
// their first line.
std::vector<OffsetEvent> read_steps(const std::string& path);
std::vector<OffsetEvent> parse_steps(const std::string& text, const std::string& name);

// Extra offsets: "SITE DATE [log|exp TAU_DAYS]", DATE as YYYY-MM-DD (or a
// decimal year or an MJD, as noisefit's --offset takes them), TAU_DAYS a
// positive number of days. Kind user. Lines of one site with the same date
// give one event, whose transient is the one given (two different
// transients at one date are refused).
std::vector<OffsetEvent> read_offsets(const std::string& path);
std::vector<OffsetEvent> parse_offsets(const std::string& text, const std::string& name);

// Site positions: "SITE lon lat [height]", degrees and metres; longitudes
// are returned in (-180, 180]. A site given twice with different positions
// is refused.
struct SitePosition {
    std::string site;
    double lon_deg = 0, lat_deg = 0, height_m = 0;
};
std::vector<SitePosition> read_sites(const std::string& path);
std::vector<SitePosition> parse_sites(const std::string& text, const std::string& name);

// The MJD of 00:00 of a compact date such as 11MAR11; false when `text` is
// not one (a month name unknown, a day outside its month).
bool parse_compact_date(const std::string& text, double& mjd);

}  // namespace velfield
