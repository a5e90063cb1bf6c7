// Relative rotations of every ordered pair of plates, reported like the
// plates' own rotations.
#include "relpole.h"
#include "textio.h"

namespace kelvor {

void relpole(const Tables& t, const Angles& ang, PoleText& out) {
    relpole(t, ang, out, [](PoleText&) {});
}

void relpole(const Tables& t, const Angles& ang, PoleText& out,
             const std::function<void(PoleText&)>& after_pair) {
    const int np = t.nplate;
    if (np <= 1) return;
    out.console += textio::free_line({"scrive poli rotazione relativi"});
    out.console += '\n';

    // covomega is column-major with leading dimension 3*nplate. The
    // difference operator only selects two 3x3 blocks, so the products
    // D*omega and D*covomega*D^T reduce to block sums.
    const std::size_t ld = 3 * static_cast<std::size_t>(np);
    const auto cov = [&](int r, int c) {
        return t.covomega[static_cast<std::size_t>(r) + ld * static_cast<std::size_t>(c)];
    };
    for (int i = 0; i < np; ++i) {
        for (int j = 0; j < np; ++j) {
            if (j == i) continue;
            double omegap[3], covomegap[9];
            for (int r = 0; r < 3; ++r) omegap[r] = t.omega[3 * i + r] - t.omega[3 * j + r];
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r) {
                    const int ri = 3 * i + r, rj = 3 * j + r;
                    const int ci = 3 * i + c, cj = 3 * j + c;
                    covomegap[r + 3 * c] = cov(ri, ci) - cov(ri, cj) - cov(rj, ci) + cov(rj, cj);
                }
            polecalc(omegap, covomegap, t.plate[i], t.plate[j], ang, out);
            after_pair(out);
        }
    }
}

}  // namespace kelvor
