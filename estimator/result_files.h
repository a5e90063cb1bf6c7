// The layouts of kelvor's result files, described once: the writer
// (output.cpp, polecalc.cpp) forms its records from them, and the readers
// (kelvor-maps) and the tests take their fields from them.
//
// Every result file is a sequence of fixed-column records, one a line:
//   velcalc.out  the velocity of every site predicted by every plate's
//                rotation, and its sigmas and correlation          SiteRecord
//   rescalc.out  observed minus predicted velocity, with the residual's
//                sigmas (the observed ones, plus the predicted ones when
//                the driver's covariance option is 1)             SiteRecord
//   addcalc.out  observed plus predicted velocity, the residual's sigmas
//                                                                  SiteRecord
//                (blocks of one record per site in velocity-file order,
//                one block per plate in plate order)
//   enupole.out  pole of each plate, then of each ordered pair of plates:
//                two records each, the pole and its antipode      PoleRecord
//   xyzpole.out  rotation vector and its covariance, the same order:
//                a ROT record and a COVAR record each    RotRecord, CovarRecord
// Numbers are right-aligned in their columns (Fortran Fw.d, a field of
// asterisks when they do not fit, "NaN" for an undefined ellipse); texts
// are right-aligned in the blanks before them.
#ifndef KELVOR_RESULT_FILES_H
#define KELVOR_RESULT_FILES_H

#include <string>
#include <vector>

namespace kelvor {

// One field of a record: columns [first, first + width), counted from 0,
// and the decimals of a number; TEXT for a text field.
struct Field {
    int first;
    int width;
    int decimals;
    static constexpr int TEXT = -1;
    constexpr int end() const { return first + width; }
    constexpr bool text() const { return decimals == TEXT; }
};

// The record's name written at its end ("POLE"), and where.
struct Tag {
    int first;
    const char* text;
};

// The field's characters in `line`; empty when the line is too short.
std::string field_text(const std::string& line, const Field& f);

// The layout string (as textio::Layout takes it) of fields written in
// order, each right after the previous one or after blanks, followed by
// the tag when it has one: {0,10,4},{10,10,4},{14,2,TEXT} gives
// "(F10.4,F10.4,2X,A2)".
std::string layout_string(const std::vector<Field>& fields, const Tag& tag = Tag{0, nullptr});

// velcalc.out, rescalc.out, addcalc.out: position (degrees), east and north
// velocity, their sigmas (mm/yr) and correlation, the 4-character site name
// and the 2-character plate code.
struct SiteRecord {
    Field lon, lat, ve, vn, se, sn, rho, name, code;
    int length;
    std::vector<Field> fields() const { return {lon, lat, ve, vn, se, sn, rho, name, code}; }
    std::string layout() const { return layout_string(fields()); }
};
constexpr SiteRecord site_record_with(int coordinate_decimals) {
    return SiteRecord{{0, 10, coordinate_decimals},
                      {10, 10, coordinate_decimals},
                      {20, 9, 2},
                      {29, 9, 2},
                      {38, 9, 2},
                      {47, 9, 2},
                      {56, 8, 2},
                      {68, 4, Field::TEXT},
                      {74, 2, Field::TEXT},
                      76};
}
// Coordinates with four decimals in velcalc.out and addcalc.out, three in
// rescalc.out.
constexpr SiteRecord VELCALC = site_record_with(4);
constexpr SiteRecord ADDCALC = site_record_with(4);
constexpr SiteRecord RESCALC = site_record_with(3);

// enupole.out: pole latitude and longitude (degrees), rate (deg/Myr), the
// semi-axes (degrees) and azimuth of the error ellipse, the rate's sigma,
// and the plate code (code1) or the pair of codes (code1 relative to code2;
// blanks in code2 for a plate's own pole).
struct PoleRecord {
    Field lat, lon, rate, smaj, smin, azimuth, rate_sigma, code1, code2;
    Tag tag;
    int length;
    std::vector<Field> fields() const {
        return {lat, lon, rate, smaj, smin, azimuth, rate_sigma, code1, code2};
    }
    std::string layout() const { return layout_string(fields(), tag); }
};
constexpr PoleRecord ENUPOLE{{0, 10, 3},           {10, 10, 3},  {20, 8, 3}, {28, 8, 1},
                             {36, 8, 1},           {44, 8, 1},   {52, 8, 3}, {62, 2, Field::TEXT},
                             {64, 2, Field::TEXT}, {68, "POLE"}, 72};

// xyzpole.out: the rotation vector (1e-9 rad/yr) ...
struct RotRecord {
    Field wx, wy, wz, code1, code2;
    Tag tag;
    int length;
    std::vector<Field> fields() const { return {wx, wy, wz, code1, code2}; }
    std::string layout() const { return layout_string(fields(), tag); }
};
constexpr RotRecord XYZ_ROT{{0, 14, 6},           {14, 14, 6}, {28, 14, 6}, {44, 2, Field::TEXT},
                            {46, 2, Field::TEXT}, {50, "ROT"}, 53};

// ... and its covariance (1e-18 (rad/yr)^2), elements xx, xy, zx, yy, yz, zz.
struct CovarRecord {
    Field c[6];
    Field code1, code2;
    Tag tag;
    int length;
    std::vector<Field> fields() const { return {c[0], c[1], c[2], c[3], c[4], c[5], code1, code2}; }
    std::string layout() const { return layout_string(fields(), tag); }
};
constexpr CovarRecord XYZ_COVAR{
    {{0, 14, 6}, {14, 14, 6}, {28, 14, 6}, {42, 14, 6}, {56, 14, 6}, {70, 14, 6}},
    {86, 2, Field::TEXT},
    {88, 2, Field::TEXT},
    {92, "COVAR"},
    97};

}  // namespace kelvor

#endif
