// Reading one position component of a GNSS series for noisefit.
//
// Formats (one line per epoch; blank lines and lines starting with '#' are
// skipped everywhere):
//   tenv3  NGL: a "site YYMMMDD ..." header line, then station, date, decimal
//          year, MJD, GPS week, day, reference longitude, east integer and
//          fraction (m), north integer and fraction, up integer and fraction,
//          antenna height, east, north and up sigmas (m), ... (at least 17
//          columns). The epoch is the day's MJD + 0.5 (noon); positions are
//          taken relative to the integer part of the first row.
//   pos    PBO 1.1.0: header down to the "*YYYYMMDD" column line, then date,
//          time, MJD, X Y Z, sigmas, correlations, latitude, longitude,
//          height, dN dE dU (m), Sn Se Su (m), ... (at least 21 columns).
//   neu    decimal year, year, day of year, north, east, up (m), their
//          sigmas (m). The epoch is noon of the day of year.
//   plain  epoch value [sigma]: value and sigma in mm; the epoch in decimal
//          years or MJD (decimal years below 3000, MJD from 10000 on, or as
//          the option says). A decimal year is read as the year plus the
//          fraction of its 365 or 366 days, or as 365.25-day years from
//          J2000.0 when only that reading puts the epochs on whole days.
// Values are returned in mm, epochs as MJD (days), sorted, one per epoch.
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
    bool has_origin = false;  // tenv3: positions are relative to
    double origin_m = 0;      // this integer part (m)
};

// Epochs closer than this are one epoch; their rows are averaged (value:
// mean; sigma: root mean square over the square root of the count).
constexpr double DUPLICATE_EPOCH_DAYS = 1e-3;

// Reads `path`. Throws textio::Error ("file:line: ...") for a line it cannot
// use, a file that cannot be opened or read, or a file with no data line.
Series read_series(const std::string& path, const ReadOptions& options, ReadReport& report);

// The same on text already in memory; `name` stands for the file in messages.
Series parse_series(const std::string& text, const std::string& name, const ReadOptions& options,
                    ReadReport& report);

// Offset epochs, one a line (first column; '#' comments and text after the
// epoch allowed), each read by parse_epoch. Throws textio::Error.
std::vector<double> read_offsets_file(const std::string& path);
std::vector<double> parse_offsets(const std::string& text, const std::string& name);

// An epoch given by the user: YYYY-MM-DD, a decimal year (below 3000) or an
// MJD (from 10000 to 100000). Returns false when `text` is none of these.
bool parse_epoch(const std::string& text, double& mjd);

// Calendar helpers on the proleptic Gregorian calendar.
double mjd_from_date(int year, int month, int day);
double mjd_from_decimal_year(double year);  // year + fraction of its days
double mjd_from_julian_year(double year);   // 365.25-day years from J2000.0 (MJD 51544.5)
double decimal_year_from_mjd(double mjd);
std::string date_from_mjd(double mjd);  // "YYYY-MM-DD" of the day holding mjd

}  // namespace noisefit
