// Reading GNSS position series: one station's three components (or the one
// component of a plain series), its name and its position.
//
// Formats (one line per epoch; blank lines and lines starting with '#' are
// skipped everywhere; a UTF-8 byte-order mark at the start is skipped):
//   tenv3  NGL: a "site YYMMMDD ..." header line, then station, date, decimal
//          year, MJD, GPS week, day, reference longitude, east integer and
//          fraction (m), north integer and fraction, up integer and fraction,
//          antenna height, east, north and up sigmas (m), ... (at least 17
//          columns). The epoch is the day's MJD + 0.5 (noon); positions are
//          taken relative to the integer part of the first row.
//   pos    PBO 1.1.0: header down to the "*YYYYMMDD" column line, then date,
//          time, MJD, X Y Z, sigmas, correlations, latitude, longitude,
//          height, dN dE dU (m), Sn Se Su (m), ... (at least 21 columns).
//   neu    decimal year, year, day of year, north, east, up, their sigmas,
//          in metres, or in millimetres when a '#' header line says "(mm)"
//          (the SOPAC/MEaSUREs combination form). The epoch is noon of the
//          day of year. The day of year counts from 001 on 1 January, or from
//          000 in the combination form: the first line whose decimal year
//          agrees with one count (to a third of a day) decides for the file;
//          when none does, a day 000 anywhere means the count from 000.
//   plain  epoch value [sigma]: value and sigma in mm; the epoch in decimal
//          years or MJD (decimal years below 3000, MJD from 10000 on, or as
//          the option says). A decimal year is read as the year plus the
//          fraction of its 365 or 366 days, or as 365.25-day years from
//          J2000.0 when only that reading puts the epochs on whole days.
// Values are returned in mm, epochs as MJD (days), sorted, one per epoch.
//
// The station's name comes from the file where it has one (tenv3: the first
// column; pos and neu: the "4-character ID:" header line), else from the
// first four characters of the file's name, uppercase. Its position comes
// from the tenv3 latitude, longitude and height columns of the first row,
// the pos/neu "NEU Reference position :" header line (decimal degrees; else
// a pos file's first row), or the combination header's
// "Reference position: N40  1 27.991115 W123 54 22.017883 488.99" (degrees,
// minutes, seconds, height in metres). Longitudes are returned in
// (-180, 180].
#pragma once

#include <string>
#include <vector>

#include "fit.h"

namespace noisefit {

enum class Format { automatic, tenv3, pos, neu, plain };
enum class Component { east, north, up };
enum class EpochUnit { automatic, year, mjd };

const char* format_name(Format f);
const char* component_name(Component c);

struct ReadOptions {
    Format format = Format::automatic;
    Component component = Component::east;
    EpochUnit epochs = EpochUnit::automatic;  // plain files only
};

// Values whose size does not fit their declared unit.
enum class UnitDoubt {
    none,
    looks_metres,       // declared mm, but they change by less than LOOKS_METRES_MM
    looks_millimetres,  // declared m, but they change by more than LOOKS_MILLIMETRES_MM
};

// Daily positions change between successive epochs by a few millimetres.
// Metres read as millimetres change by a few thousandths, millimetres read
// as metres by thousands; these bounds (mm) leave two decades of margin.
constexpr double LOOKS_METRES_MM = 0.05;
constexpr double LOOKS_MILLIMETRES_MM = 100;

// What the reader found and did, for the notes and the report.
struct ReadReport {
    Format format = Format::automatic;  // the format read
    EpochUnit epochs = EpochUnit::mjd;  // plain files: the epoch unit used
    bool julian_years = false;          // decimal years read as 365.25-day years from J2000.0
    long rows = 0;                      // data lines read
    long out_of_order = 0;              // rows earlier than a row above them
    long first_out_of_order_line = 0;
    long duplicates = 0;  // rows merged into an earlier epoch
    long first_duplicate_line = 0;
    bool has_origin = false;      // tenv3: positions are relative to
    double origin_m = 0;          // this integer part (m) of the component asked for,
    double origins_m[3] = {};     // and these of east, north and up
    bool values_in_mm = false;    // neu: the header declares millimetres
    bool day_from_zero = false;   // neu: days of year counted from 000 on 1 January
    bool name_from_file = false;  // the station's name was taken from the file's name
    // The units guard: the typical change between successive epochs of each
    // component (mm; east, north, up), and whether it looks like a unit
    // other than the one the format declares.
    double step_scatter_mm[3] = {};
    UnitDoubt unit_doubt[3] = {UnitDoubt::none, UnitDoubt::none, UnitDoubt::none};
};

// Epochs closer than this are one epoch; their rows are averaged (value:
// mean; sigma: root mean square over the square root of the count).
constexpr double DUPLICATE_EPOCH_DAYS = 1e-3;

// One station's series: its three components on common epochs, or the one
// component of a plain series.
struct Station {
    std::string name;  // "LHAS"
    bool has_position = false;
    double lon_deg = 0, lat_deg = 0, height_m = 0;  // longitude in (-180, 180]
    int n_components = 3;  // 1 for a plain series (then only `east` is filled)
    Series east, north, up;
};

// Reads `path`. Throws textio::Error ("file:line: ...", the file's name made
// printable) for a line it cannot use, a file that cannot be opened or read,
// or a file with no data line. options.component only chooses the origin
// reported for tenv3.
Station read_station(const std::string& path, const ReadOptions& options, ReadReport& report);
Station parse_station(const std::string& text, const std::string& name, const ReadOptions& options,
                      ReadReport& report);

// The one component options.component of the station (the plain series for
// a plain file).
Series read_series(const std::string& path, const ReadOptions& options, ReadReport& report);

// The same on text already in memory; `name` stands for the file in messages.
Series parse_series(const std::string& text, const std::string& name, const ReadOptions& options,
                    ReadReport& report);

// Notes for standard error when values look like another unit than their
// format's (see UnitDoubt), "note: FILE: ..." without the program's name;
// empty when none.
std::vector<std::string> unit_notes(const ReadReport& read, const std::string& file);

// A file's name for a message: printable ASCII as it is, a backslash
// doubled, every other byte as \xNN (textio::printable, but never cut), so
// that a line feed or an escape in the name cannot split or colour the line.
std::string printable_name(const std::string& name);

// The whole of a file; `what` names it in the messages ("cannot open the
// series file \"...\": ..."). Throws textio::Error.
std::string read_text(const std::string& path, const std::string& what);

// A longitude brought into (-180, 180] degrees.
double normal_longitude(double lon_deg);

// Offset epochs, one a line (first column; '#' comments and text after the
// epoch allowed), each read by parse_epoch. Throws textio::Error.
std::vector<double> read_offsets_file(const std::string& path);
std::vector<double> parse_offsets(const std::string& text, const std::string& name);

// An epoch given by the user: YYYY-MM-DD, a decimal year (below 3000) or an
// MJD (from 10000 to 100000). Returns false when `text` is none of these.
bool parse_epoch(const std::string& text, double& mjd);

// Calendar helpers on the proleptic Gregorian calendar (the toolbox's time
// library, timeconv).
double mjd_from_date(int year, int month, int day);
double mjd_from_decimal_year(double year);  // year + fraction of its days
double mjd_from_julian_year(double year);   // 365.25-day years from J2000.0 (MJD 51544.5)
double decimal_year_from_mjd(double mjd);
// date_from_mjd ("YYYY-MM-DD" of the day holding an MJD) is in fit.h.

}  // namespace noisefit
