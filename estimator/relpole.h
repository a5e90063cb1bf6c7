// kelvor relative poles: the rotation of every plate relative to every
// other, reported with the pole report of polecalc.h.
#ifndef KELVOR_RELPOLE_H
#define KELVOR_RELPOLE_H

#include <functional>

#include "estimator.h"
#include "polecalc.h"

namespace kelvor {

// Relative rotations of every ordered pair of plates (i, j), i != j, in
// the order (1,2), (1,3), ..., (n,n-1): omega_i - omega_j with covariance
// Cii - Cij - Cji + Cjj. With a single plate it appends nothing; otherwise
// it starts with the console line "scrive poli rotazione relativi".
void relpole(const Tables& t, const Angles& ang, PoleText& out);
// The same, calling `after_pair` with the text gathered so far after each
// pair, so that the records of many plates (n(n-1) pairs) can be written as
// they are formed instead of held whole.
void relpole(const Tables& t, const Angles& ang, PoleText& out,
             const std::function<void(PoleText&)>& after_pair);

}  // namespace kelvor

#endif
