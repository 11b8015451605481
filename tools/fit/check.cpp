/*
 * Compares the library's committed-table energy with the energy from table c, first at every
 * reference geometry and then at count random pairs. It keeps the single largest difference, both
 * energies and a label for where it occurred.
 */
#include "check.h"

#include <cmath>
#include <cstdio>

#include "sampling.h"

namespace fit {

CheckResult check(const FitKind& kind, const std::vector<double>& c,
                  const std::vector<Geometry>& data, long count, std::uint64_t seed)
{
    CheckResult res;
    const auto visit = [&](const double* x, const std::string& where) {
        const double library = kind.library(x);
        const double fresh = kind.energy(x, c.data());
        const double diff = std::fabs(library - fresh);
        // The test is written negated so that a NaN difference replaces the record. Once worst is
        // NaN the isnan guard stops any later replacement, so a NaN is reported rather than
        // hidden.
        if (!(diff <= res.worst) && !std::isnan(res.worst)) {
            res.worst = diff;
            res.library = library;
            res.fresh = fresh;
            res.where = where;
        }
    };
    for (const Geometry& g : data) {
        visit(g.x, "reference id " + std::to_string(g.id));
    }
    Random rng(seed);
    double x[18];
    for (long k = 0; k < count; ++k) {
        // The same seed gives the same sequence of shortest distances and geometries.
        const double r = rng.uniform(1.6, 8.5);
        random_pair(rng, r, x);
        char where[64];
        std::snprintf(where, sizeof where, "random geometry %ld, shortest distance %.3f A", k, r);
        visit(x, where);
    }
    return res;
}

} // namespace fit
