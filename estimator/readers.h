// kelvor input stage: driver file, fixed-site list, a priori pole files,
// velocity file, fixed-site selection and plate list.
#ifndef KELVOR_READERS_H
#define KELVOR_READERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "estimator.h"
#include "textio.h"

namespace kelvor {

// Where the driver gave a file name: its line and the length of that line
// (trailing blanks removed), so that a name cut at 35 characters can be
// told apart in messages.
struct NameSource {
    long line = 0;
    std::size_t length = 0;
};
struct DriverLines {
    std::string path;  // the driver file
    NameSource vel, pole, fix;
};

constexpr std::size_t NAMEWIDTH = 35;  // file names: characters kept

// Value limits of the input files, beyond the plain domains (latitudes from
// -90 to 90 degrees, sigmas not negative, correlations from -1 to 1).
// Velocities and sigmas (mm/yr) larger than a kilometre a year are no
// velocities of the ground; the limit also keeps every later product of
// them (weights, squares) far from overflow.
constexpr double VELOCITY_MAX = 1e6;
// A fixed site's sigmas (mm/yr) from 1 nm/yr: its weight 1/sigma^2 and its
// covariance's determinant stay normal numbers.
constexpr double FIXED_SIGMA_MIN = 1e-6;
// A rotation covariance read from a Cartesian pole file must be positive
// semi-definite up to this much ((1e-9 rad/yr)^2) below zero in its
// smallest eigenvalue: the largest error that rounding each of the six
// elements to the six decimals of a COVAR record can make (3 * 5e-7), so
// that a covariance written by kelvor reads back.
constexpr double COVAR_TOLERANCE = 1.5e-6;

// Reads the driver: pole mode and covariance option, then the velocity,
// pole and fixed-site file names (first 35 characters of their lines,
// trailing blanks removed). Refuses a pole mode other than 0, 1 or 2 and an
// early end of file. `where` (may be null) receives the lines of the names.
void read_driver(const std::string& path, Driver& drv, DriverLines* where);

// What the reading of a fixed-site list noticed, for the notes of a run.
struct FixListReport {
    std::vector<long> line;  // the line of each entry's site name
    struct Cut {
        int entry;         // entry number, from 0
        std::string code;  // the plate code as written, longer than CODELEN
    };
    std::vector<Cut> cut_codes;
};

// Reads the fixed-site list into fixlistname/fixlistplate (nfixlist
// entries); an entry cut short by the end of the file is dropped, and a
// comment line (first non-blank character '#') is skipped. A plate code
// longer than CODELEN characters on a later line than its name (a list of
// names without plate codes) is refused; elsewhere it is cut to CODELEN
// characters and listed in `report` (may be null).
void read_fixlist(textio::Reader& in, Tables& t, FixListReport* report = nullptr);

// The notes on a fixed-site list against the velocity file just read, one
// text per kind (without the program name), naming the entries: entries that
// name no site (ignored), names that select several sites (each a fixed
// site), plate codes cut to CODELEN characters. Empty when there is nothing
// to say. `list` names the file in the notes.
std::vector<std::string> fixlist_notes(const Tables& t, const FixListReport& report,
                                       const std::string& list);

// Geographic pole file (mode 2): latitude, longitude (degrees), rate
// (degrees per million years). Sets the single plate "RF" with its
// rotation and a zero covariance. Refuses a latitude outside [-90, 90].
void read_geo_pole(textio::Reader& in, const Angles& ang, Tables& t);
// Cartesian pole file (mode 1): rotation (1e-9 rad/yr) and the six
// covariance elements xx xy xz yy yz zz ((1e-9 rad/yr)^2). Sets the single
// plate "RF". Refuses a negative variance and a covariance that is not
// positive semi-definite (see COVAR_TOLERANCE).
void read_cart_pole(textio::Reader& in, Tables& t);

// Reads the velocity file into the all-site tables and, when `select` is
// set, copies every site named by a fixed-list entry into the fixed-site
// tables (one fixed site per matching entry, in list order). A record cut
// short by the end of the file is dropped, and a comment line (first
// non-blank character '#') is skipped. Each site costs one hash lookup of
// its name in the list. Refuses, naming the line and the value, a latitude
// outside [-90, 90], a velocity or sigma beyond VELOCITY_MAX, a negative
// sigma, a correlation outside [-1, 1]; and for a fixed site a sigma below
// FIXED_SIGMA_MIN or a correlation of -1 or 1.
void read_velocities(textio::Reader& in, bool select, Tables& t);

// Builds the plate list from the fixed sites, in order of first
// appearance, and sets iplate; one hash lookup per fixed site.
void build_plates(Tables& t);

// The whole input stage of a run: reads the driver `drvpath` and the files
// it names, prints the count lines, and leaves the tables ready for the
// estimate (mode 0) or the output stage (modes 1 and 2). Throws
// textio::Error for unusable input.
void read_inputs(const std::string& drvpath, const Angles& ang, Driver& drv, Tables& t);

}  // namespace kelvor

#endif
