// Geometries shared by the tests and benchmarks, the worked values of the
// three worked pairs, and the bit pattern of a double for exact comparisons.
// Coordinates in angstrom, atoms C, O, O of molecule A, then of molecule B.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace worked {

// The worked pairs: molecule A is C(0, 0, 0), O(1.16, 0, 0), O(-1.16, 0, 0)
// in each, molecule B T-shaped 4 A above it, parallel 3.5 A above it, or on
// its axis 6 A away.
constexpr double t_shape[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
                                0, 0, 4, 0, 0, 5.16, 0, 0, 2.84};
constexpr double parallel[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
                                 0, 0, 3.5, 1.16, 0, 3.5, -1.16, 0, 3.5};
constexpr double collinear[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
                                  6, 0, 0, 7.16, 0, 0, 4.84, 0, 0};

// Their reference energies (kcal/mol; the total in cm^-1), exact to the bit.
// In the T and collinear pairs B's coordinate differences come out one unit
// in the last place above A's, hence the different one-body energies.
struct Pair {
    const char* name;
    const double* xyz;
    double p1b_a, p1b_b;      // one-body energy of A (elements 0-8) and of B (9-17)
    double sapt_sr, sapt_lr;  // the baseline's short- and long-range parts
    double sapt;              // the baseline
    double p2b_4, p2b_5;      // the two-body energy of each fit
    double total;             // calcSurface
};

constexpr Pair pairs[] = {
    {"T shape", t_shape, 0.012553561248182632, 0.012553561248068945, 0.8826151419051385,
     -1.9897385683714137, -1.1071234264662753, -1.0646777601861386, -1.0558817419290656,
     -360.5134231466267},
    {"parallel", parallel, 0.012553561248182632, 0.012553561248182632, 0.14322503469045034,
     -0.06963352384010768, 0.07359151085034266, 0.028897487930513277, 0.031901368443251976,
     19.93871970613113},
    {"collinear", collinear, 0.012553561248182632, 0.012553561248068945, 0.027820212842627656,
     -0.10767135903133819, -0.07985114618871053, -0.08033633525941325, -0.07625590340820336,
     -17.889286123955134},
};

// A bent, slightly stretched pair with the two-body switch fully on (shortest
// intermolecular distance about 2.9 A), one on the cosine taper (about 6.6 A)
// and a close contact where the switch rises (about 1.8 A).
constexpr double pair_near[18] = {0.02, -0.03, 0.01, 1.17, 0.05, -0.02, -1.15, 0.04, 0.03,
                                  0.31, 0.22, 3.62, 1.12, 0.93, 3.95, -0.61, -0.43, 3.31};
constexpr double pair_far[18] = {0.02, -0.03, 0.01, 1.17, 0.05, -0.02, -1.15, 0.04, 0.03,
                                 0.5, 0.2, 8.0, 1.4, 0.9, 8.6, -0.4, -0.5, 7.4};
constexpr double pair_close[18] = {0.02, -0.03, 0.01, 1.17, 0.05, -0.02, -1.15, 0.04, 0.03,
                                   0.1, 0.3, 2.25, 1.2, 0.6, 2.6, -0.9, -0.1, 1.8};

// A distorted pair whose total energy (calcSurface, cm^-1) shows the order
// of its sum: p1b(A) + (p1b(B) + p2b_5) or (p1b(A) + p2b_5) + p1b(B) end in
// other bits than (p1b(A) + p1b(B)) + p2b_5.
constexpr double distorted[18] = {0.01, 0.09, 0, 1.22, 0.03, -0.02, -1.06, 0.08, -0.03,
                                  0.04, -0.09, 4, -0.08, 0.01, 5.08, 0.08, -0.07, 2.91};
constexpr double distorted_total = 10125.408744367565;

// A bent, unevenly stretched molecule.
constexpr double bent_molecule[9] = {0.1, 0.05, 0, 1.2, 0.1, 0, -1.1, -0.2, 0.05};

inline std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The bit pattern, every NaN as one: on x86 an operation on two NaNs returns
// the first operand's, and the compiler orders the operands of + and * as it
// likes at each place, so one formula evaluated by two routes may give NaNs
// of opposite sign. Any other difference, a zero's sign included, counts.
inline std::uint64_t bits_nan_as_one(double x)
{
    return std::isnan(x) ? 0x7ff8000000000000ull : bits(x);
}

} // namespace worked
