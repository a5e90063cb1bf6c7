// kelvor: tables and stages of the plate-rotation estimator.
//
// Vocabulary of the table names:
//   tot   all sites of the velocity file (cgeotot, veltot, covveltot, stnametot);
//         the same name without "tot" holds the fixed sites only
//   cov   a covariance (covvel, covomega, covmod)
//   calc  a value computed for all sites (velcalc, rescalc, addcalc)
//   tmp   a working copy
//
// Sites are numbered in velocity-file order. Indices in the code are 0-based:
// site k (k = 0 .. nsite-1) has its east (or longitude) value at element 2k
// and its north (or latitude) value at element 2k+1. Plate p (0-based) has
// its rotation vector at omega[3p .. 3p+2] (x, y, z: x towards longitude 0
// on the equator, z towards the north pole), in rad/yr. Velocities and their
// sigmas are in mm/yr, coordinates in degrees.
//
// The velocity covariance is block diagonal (no correlation between sites),
// so it is held as one 2x2 block per site and never as a dense matrix.
#ifndef KELVOR_ESTIMATOR_H
#define KELVOR_ESTIMATOR_H

#include <string>
#include <vector>

namespace kelvor {

// The tables have no fixed capacity: they grow with the input, linearly in
// the sites, fixed sites and list entries, and with the square of the plates
// for their joint covariance. Memory is the only limit in practice; running
// out of it stops the run before any result file is touched. Sites, list
// entries and fixed sites are counted and indexed in 32-bit integers (as the
// linear algebra's dimensions are), six values a site at most, so a count
// beyond MAXCOUNT is refused with a message instead of wrapping around.
constexpr int MAXCOUNT = 357913941;  // INT_MAX / 6

constexpr double BIGR = 6371008.0;  // earth radius (m)

constexpr int NAMELEN = 4;  // site name (characters)
constexpr int CODELEN = 2;  // plate code (characters)

// pi as the arc cosine of -1 and the degree/radian factors, computed once.
struct Angles {
    double pi, d2r, r2d;
};
Angles make_angles();

// Symmetric 2x2 covariance block of one site, (mm/yr)^2:
// ee = sigmaE^2, nn = sigmaN^2, en = rho*sigmaE*sigmaN.
struct Cov2 {
    double ee, en, nn;
};

// Contents of "kelvor.drv".
struct Driver {
    int polemode = 0;     // 0 estimate, 1 Cartesian pole file, 2 geographic pole file
    int covopt = 0;       // 1: residual sigmas include the predicted covariance
    std::string velfile;  // names: first 35 characters, trailing blanks removed
    std::string polefile;
    std::string fixfile;
};

struct Tables {
    // All sites of the velocity file.
    int nsite = 0;
    std::vector<double> cgeotot;         // 2 per site: longitude, latitude (deg)
    std::vector<double> veltot;          // 2 per site: east, north (mm/yr)
    std::vector<Cov2> covveltot;         // 1 per site
    std::vector<std::string> stnametot;  // 1 per site, 4 characters
    std::vector<long> linetot;           // 1 per site: line of the velocity
                                         // file where its record ends

    // Fixed-site list (mode 0), in list order.
    int nfixlist = 0;
    std::vector<std::string> fixlistname;   // 4 characters
    std::vector<std::string> fixlistplate;  // 2 characters

    // Fixed sites (mode 0), in velocity-file order.
    int nfix = 0;
    std::vector<double> cgeo;           // as cgeotot
    std::vector<double> vel;            // as veltot
    std::vector<Cov2> covvel;           // as covveltot
    std::vector<std::string> stname;    // 1 per fixed site
    std::vector<std::string> fixplate;  // plate code of each fixed site
    std::vector<int> iplate;            // 0-based index into plate
    std::vector<int> itot;              // 0-based index of the fixed site
                                        // in the all-site tables

    // Plates, in order of first appearance (modes 1 and 2: the single "RF").
    int nplate = 0;
    std::vector<std::string> plate;  // 2 characters

    // Rotation vectors, 3 per plate (rad/yr), and their joint covariance
    // ((rad/yr)^2), 3*nplate square, column-major with leading dimension
    // 3*nplate.
    std::vector<double> omega;
    std::vector<double> covomega;
};

// Per-site design block gsite = enrot * rcross (2x3, row-major here:
// g[0..2] east row, g[3..5] north row): gsite * omega is the east and north
// velocity (mm/yr) of a site at (lon, lat) degrees on a plate rotating with
// omega (rad/yr).
void gsite(double lon, double lat, const Angles& ang, double g[6]);

// Output stage, entered once after the inputs (and in mode 0 the estimate and
// its report): creates or overwrites "rescalc.out", "addcalc.out",
// "velcalc.out", "enupole.out" and "xyzpole.out", writes for every plate the
// site records and pole records, then the relative poles of every ordered
// pair of plates, and closes the files. The files are written beside their
// targets and moved into place only when all five are complete and standard
// output has been flushed without error; throws textio::Error when a file
// cannot be created or written, when a value about to be written is not
// finite (but the undefined axes of a zero rotation), or when standard
// output fails, the earlier result files then left as they were.
void write_results(const Driver& drv, const Tables& t, const Angles& ang);

}  // namespace kelvor

#endif
