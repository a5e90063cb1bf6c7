// The shared look of every figure: palette, GMT settings, texts and legend
// lines.
#include <cstdio>
#include <string>
#include <vector>

#include "gmtplot.h"

namespace gmtplot {

namespace look {

const char* palette(int i) {
    static const char* const COLOURS[PALETTE_SIZE] = {
        "31/119/180",  "255/127/14",  "44/160/44",  "214/39/40",  "148/103/189", "140/86/75",
        "227/119/194", "127/127/127", "188/189/34", "23/190/207", "0/0/128",     "128/0/0",
        "0/128/128",   "128/128/0",   "255/0/255",  "0/0/0"};
    // In C++, % keeps the sign of i, so a negative remainder is moved into range. For example, i =
    // 17 gives colour 1, and i = -1 gives k = -1 and so colour 15.
    const int k = i % PALETTE_SIZE;
    return COLOURS[k < 0 ? k + PALETTE_SIZE : k];
}

// step() appends these after a module's own arguments, so they apply to that one GMT call only.
std::vector<std::string> settings() {
    return {"--MAP_FRAME_TYPE=plain",
            std::string("--MAP_FRAME_PEN=") + FRAME_PEN,
            std::string("--MAP_GRID_PEN_PRIMARY=") + GRID_PEN,
            std::string("--FONT_TITLE=") + FONT_TITLE,
            std::string("--FONT_ANNOT_PRIMARY=") + FONT_ANNOT,
            std::string("--FONT_LABEL=") + FONT_LABEL,
            "--MAP_TITLE_OFFSET=8p",
            "--PS_CHAR_ENCODING=ISOLatin1+"};
}

}  // namespace look

// Only "@" is changed, and everything else passes through as it is; for example, "a@b" becomes
// "a@@b".
std::string text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '@')
            out += "@@";
        else
            out += c;
    }
    return out;
}

// The result is always fixed-point, never exponent form; for example, num(0.1234, 2) gives "0.12"
// and num(3.0, 0) gives "3".
std::string num(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string legend_arrow(double length_cm, const std::string& colour, const std::string& label,
                         double head_cm, const char* pen) {
    // The symbol is centred half the arrow's length plus 0.25 cm in, so the arrow starts 0.25 cm
    // from the left. The label sits at length + 0.6 cm, 0.35 cm past the tip. For a 1 cm arrow
    // this gives 0.750c and 1.600c.
    const double dx1 = 0.25 + length_cm / 2;
    return "S " + num(dx1, 3) + "c v" + num(head_cm, 3) + "c+e+a40+h0.5+jc+g" + colour + "+p- " +
           num(length_cm, 3) + "c " + colour + " " + pen + "," + colour + " " +
           num(length_cm + 0.6, 3) + "c " + label + "\n";
}

std::string legend_ellipse(const std::string& colour, const std::string& label) {
    // The fill "-" leaves the ellipse open, so only its 0.6p outline is drawn in `colour`.
    return "S 0.5c e 0.55c - 0.6p," + colour + " 1.1c " + label + "\n";
}

std::string legend_symbol(const std::string& symbol, const std::string& fill,
                          const std::string& pen, const std::string& label) {
    return "S 0.3c " + symbol + " " + fill + " " + pen + " 0.8c " + label + "\n";
}

std::string legend_text(const std::string& label) {
    // The annotation font is written on each text line, so legend text matches the axis
    // annotations.
    return std::string("L ") + look::FONT_ANNOT + " L " + label + "\n";
}

}  // namespace gmtplot
