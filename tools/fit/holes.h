// The hole scan: the lowest two-body energy of a table over random
// geometries of the sampled domain. A fit that dives far below the true
// minimum (about -1.5 kcal/mol) somewhere between the data has a hole.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "fits.h"

namespace fit {

constexpr double kHoleFloor = -3.0; // kcal/mol

struct ScanResult {
    double e_min = std::numeric_limits<double>::infinity();
    double x[18] = {};
    double r_short = 0.0;
    double base_min = std::numeric_limits<double>::infinity(); // baseline alone
};

ScanResult scan(const FitKind& kind, const std::vector<double>& c, long count,
                std::uint64_t seed);

inline bool has_hole(const ScanResult& r) { return !(r.e_min > kHoleFloor); }

} // namespace fit
