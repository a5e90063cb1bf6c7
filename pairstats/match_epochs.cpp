// match_epochs: pairs the residuals of two series at equal epochs.
//
// The second series' epochs are grouped by value (a hash of the epoch's bit
// pattern), and each group lists its positions in file order. Walking the
// first series in file order and, for each epoch, its group in order gives
// the common points in the order of comparing every epoch of the first file
// with every epoch of the second, at a cost linear in the input plus the
// number of points.
#include "pairstats.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace pairstats {

namespace {

// The hash key of an epoch: its bit pattern, with -0 folded onto +0 so that
// keys are equal exactly when the values compare equal. NaNs get no key.
std::uint32_t epoch_key(float t) {
    if (t == 0.0f) t = 0.0f;
    std::uint32_t k;
    std::memcpy(&k, &t, sizeof k);
    return k;
}

constexpr std::size_t NO_GROUP = static_cast<std::size_t>(-1);

}  // namespace

CommonPoints match_epochs(const ResidualSeries& a, const ResidualSeries& b) {
    const std::size_t n1 = a.t.size();
    const std::size_t n2 = b.t.size();

    // Group the second series' epochs: group number per position, and the
    // size of each group.
    std::unordered_map<std::uint32_t, std::size_t> group_of_key;
    group_of_key.reserve(n2);
    std::vector<std::size_t> group(n2, NO_GROUP);
    std::vector<std::size_t> start;  // group sizes, then group starts
    for (std::size_t j = 0; j < n2; ++j) {
        if (std::isnan(b.t[j])) continue;
        auto ins = group_of_key.emplace(epoch_key(b.t[j]), start.size());
        if (ins.second) start.push_back(0);
        group[j] = ins.first->second;
        ++start[group[j]];
    }

    // Positions of each group, in file order (counting sort by group).
    const std::size_t ngroups = start.size();
    std::size_t at = 0;
    for (std::size_t g = 0; g < ngroups; ++g) {
        const std::size_t size = start[g];
        start[g] = at;
        at += size;
    }
    start.push_back(at);
    std::vector<std::size_t> pos(at);
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t j = 0; j < n2; ++j)
            if (group[j] != NO_GROUP) pos[fill[group[j]]++] = j;
    }
    group.clear();
    group.shrink_to_fit();

    // The group matching each epoch of the first series; count the points
    // first so that the result is allocated once.
    std::vector<std::size_t> match(n1, NO_GROUP);
    std::size_t npoints = 0;
    for (std::size_t i = 0; i < n1; ++i) {
        if (std::isnan(a.t[i])) continue;
        auto it = group_of_key.find(epoch_key(a.t[i]));
        if (it == group_of_key.end()) continue;
        match[i] = it->second;
        npoints += start[it->second + 1] - start[it->second];
    }

    CommonPoints p;
    p.s1.reserve(npoints);
    p.s2.reserve(npoints);
    for (std::size_t i = 0; i < n1; ++i) {
        const std::size_t g = match[i];
        if (g == NO_GROUP) continue;
        for (std::size_t k = start[g]; k < start[g + 1]; ++k) {
            p.s1.push_back(a.y[i]);
            p.s2.push_back(b.y[pos[k]]);
        }
    }
    return p;
}

}  // namespace pairstats
