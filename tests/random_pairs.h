// Random pairs of the sampled domain for the tests and the program that
// writes tests/data/derivatives.txt. That file stores the pairs drawn here:
// any change to these functions (a distribution, the order of the draws on
// the generator, the bisection) changes it, so rewrite it on purpose then.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace random_pairs {

using Pair = std::array<double, 18>;

// A rotation matrix from a uniformly distributed unit quaternion.
inline std::array<double, 9> random_rotation(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double u1 = u(rng), u2 = 2 * M_PI * u(rng), u3 = 2 * M_PI * u(rng);
    const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
    const double w = a * std::sin(u2), x = a * std::cos(u2), y = b * std::sin(u3), z = b * std::cos(u3);
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
            2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)};
}

// A molecule with bonds of 1.07-1.26 A and a bend of 150-180 degrees,
// carbon at the origin, randomly oriented.
inline std::array<double, 9> random_molecule(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> bond(1.07, 1.26);
    std::uniform_real_distribution<double> angle(150.0, 180.0);
    const double r1 = bond(rng), r2 = bond(rng), theta = angle(rng) * M_PI / 180.0;
    const double local[9] = {0, 0, 0, r1, 0, 0, r2 * std::cos(theta), r2 * std::sin(theta), 0};
    const auto m = random_rotation(rng);
    std::array<double, 9> out{};
    for (int atom = 0; atom < 3; ++atom)
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) out[3 * atom + i] += m[3 * i + k] * local[3 * atom + k];
    return out;
}

// The shortest intermolecular distance.
inline double shortest(const Pair& p)
{
    double r = INFINITY;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b) {
            double s = 0;
            for (int i = 0; i < 3; ++i) s += (p[3 * a + i] - p[3 * b + i]) * (p[3 * a + i] - p[3 * b + i]);
            r = std::min(r, std::sqrt(s));
        }
    return r;
}

// Molecule B moved along a random direction until the shortest
// intermolecular distance is d (from both carbons at the origin, no two atoms
// are more than 2.52 A apart, so a shift of d + 3 is past it).
inline Pair random_pair(std::mt19937_64& rng, double d)
{
    const auto a = random_molecule(rng);
    const auto b = random_molecule(rng);
    std::normal_distribution<double> normal;
    double u[3] = {normal(rng), normal(rng), normal(rng)};
    const double norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    auto place = [&](double t) {
        Pair p{};
        for (int i = 0; i < 9; ++i) {
            p[i] = a[i];
            p[9 + i] = b[i] + t * u[i % 3] / norm;
        }
        return p;
    };
    double lo = 0.0, hi = d + 3.0;
    for (int k = 0; k < 80; ++k) {
        const double mid = 0.5 * (lo + hi);
        (shortest(place(mid)) < d ? lo : hi) = mid;
    }
    return place(hi);
}

} // namespace random_pairs
