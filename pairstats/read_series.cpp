// read_series: the (epoch, residual) pairs of one residual file.
#include "pairstats.h"

#include "textio.h"

namespace pairstats {

ResidualSeries read_series(textio::Reader& in) {
    ResidualSeries s;
    float t = 0.0f, y = 0.0f;
    while (in.record({textio::number(t, "epoch"), textio::number(y, "residual")})) {
        s.t.push_back(t);
        s.y.push_back(y);
    }
    return s;
}

}  // namespace pairstats
