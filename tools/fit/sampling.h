// Random geometries of the sampled domain: bonds 1.07-1.26 A, bends of
// 150-180 degrees, uniformly random orientations, molecule B moved along a
// random direction to a given shortest intermolecular distance.
#pragma once

#include <cstdint>
#include <random>

namespace fit {

// Deterministic uniform and normal numbers from a fully specified engine, so
// that a seed gives the same geometries everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    double normal();

private:
    std::mt19937_64 engine_;
};

// A uniformly distributed unit vector of n components.
void random_unit(Random& rng, double* v, int n);

// A pair of the sampled domain whose shortest intermolecular distance is r.
void random_pair(Random& rng, double r, double* x);

} // namespace fit
