// Geometry kit shared by the models: point distance, shortest
// intermolecular distance and Tang-Toennies damping, for every number type.
#pragma once

#include <array>
#include <cmath>

#include "export.h"

namespace kit {

namespace detail {

// The six atoms of a pair in dimer coordinates, three values each:
// C_A, O1_A, O2_A, C_B, O1_B, O2_B.
template <typename T>
inline std::array<const T*, 6> pair_atoms(const T* x)
{
    return {x, x + 3, x + 6, x + 9, x + 12, x + 15};
}

} // namespace detail

// Euclidean distance of two points (x, y, z each), first minus second.
// The sum of squares is ((dx*dx + dy*dy) + dz*dz): the reference values
// depend on this association, so no hypot and no reordering.
template <typename T>
KESTRANE_API inline T distance(const T* a, const T* b)
{
    using std::sqrt;
    const T dx = a[0] - b[0];
    const T dy = a[1] - b[1];
    const T dz = a[2] - b[2];
    return sqrt((dx * dx + dy * dy) + dz * dz);
}

// Emitted wherever the header is compiled (used), so that the library
// exports it although its callers inline it.
KESTRANE_API __attribute__((used)) inline double distance(const double* a, const double* b)
{
    return distance<double>(a, b);
}

// Shortest of the nine distances between an atom of molecule A and one of
// molecule B.
// A pair replaces the running minimum only when strictly shorter, compared
// on values only, so ties keep the earliest pair and its derivatives, and a
// NaN never replaces anything.
template <typename T>
KESTRANE_API inline T distance_short_t(const T* x)
{
    const auto [c_a, o1_a, o2_a, c_b, o1_b, o2_b] = kit::detail::pair_atoms(x);

    const T* const pairs[8][2] = {
        {c_a, o1_b},  {c_a, o2_b},  {o1_a, o1_b}, {o1_a, o2_b},
        {o1_a, c_b},  {o2_a, o1_b}, {o2_a, o2_b}, {o2_a, c_b},
    };

    T r = distance<T>(c_a, c_b);
    for (const auto& pair : pairs) {
        const T d = distance<T>(pair[0], pair[1]);
        if (d < r) {
            r = d;
        }
    }
    return r;
}

// Tang-Toennies damping of order n:
//   f_n(x) = 1 - exp(-x) * (1 + x/1! + x^2/2! + ... + x^n/n!).
// Powers by repeated multiplication, factorials in plain double, every term
// a true division, summed upwards: the reference values depend on each of
// these choices.
template <typename T>
KESTRANE_API inline T tang_toennies_t(int n, const T& x)
{
    using std::exp;
    T sum = T(1.0);
    T term = x;
    double fact = 1.0;
    for (int k = 1; k <= n; ++k) {
        fact *= static_cast<double>(k);
        sum = sum + term / T(fact);
        term = term * x;
    }
    return T(1.0) - exp(-x) * sum;
}

} // namespace kit
