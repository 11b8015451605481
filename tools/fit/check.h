// The refit check: the library's two-body energies (its committed tables)
// against those of freshly fitted tables, at the reference geometries and at
// random geometries of the sampled domain. The coefficients of this
// underdetermined problem move with the processor and the math library's code
// paths; the energies do not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fits.h"
#include "reference.h"

namespace fit {

constexpr long kCheckCount = 10000; // random geometries
constexpr double kCheckTolerance = 1e-6; // kcal/mol: refits elsewhere moved energies <= 5.2e-10; fit errors >= 1e-2

struct CheckResult {
    double worst = 0.0;                // largest difference, kcal/mol (NaN sticks)
    double library = 0.0, fresh = 0.0; // the two energies where it is largest
    std::string where;
};

CheckResult check(const FitKind& kind, const std::vector<double>& c,
                  const std::vector<Geometry>& data, long count, std::uint64_t seed);

inline bool passes(const CheckResult& r) { return r.worst <= kCheckTolerance; }

} // namespace fit
