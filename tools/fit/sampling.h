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

// How the monomers of a random pair are drawn: over the whole sampled domain
// (bonds uniform in 1.07-1.26 A, bends uniform in 150-180 degrees), as the
// reference data's flexible monomers (bonds 1.16 A + N(0, 0.035 A) clipped
// to 1.07-1.26 A, bend 180 - |N(0, 7)| degrees, at least 150), or rigid and
// linear with bonds of 1.16 A.
enum class Monomers { domain, flex, rigid };

// A pair whose shortest intermolecular distance is r.
void random_pair(Random& rng, double r, double* x, Monomers m = Monomers::domain);

// A pair whose centres of mass are r apart.
void random_pair_com(Random& rng, double r, double* x, Monomers m);

// Distance between the centres of mass of the two molecules.
double com_distance(const double* x);

} // namespace fit
