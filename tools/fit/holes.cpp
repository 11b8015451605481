/*
 * Finds the lowest energy table c gives over count random pairs, and keeps that geometry and its
 * shortest distance. Alongside it, records the lowest baseline energy for comparison.
 */
#include "holes.h"

#include <algorithm>

#include <kestrane/sapt-s.h>

#include "sampling.h"

namespace fit {

ScanResult scan(const FitKind& kind, const std::vector<double>& c, long count,
                std::uint64_t seed)
{
    Random rng(seed);
    ScanResult res;
    double x[18];
    for (long k = 0; k < count; ++k) {
        const double r = rng.uniform(1.6, 8.0);
        random_pair(rng, r, x);
        const double base = x2b::sapt_s(x);
        const double e = kind.energy(x, c.data());
        res.base_min = std::min(res.base_min, base);
        // e_min starts at +infinity, so the first sample always sets the minimum and its geometry.
        if (!(e >= res.e_min)) {
            res.e_min = e;
            std::copy(x, x + 18, res.x);
            res.r_short = r;
        }
    }
    return res;
}

} // namespace fit
