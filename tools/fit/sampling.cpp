/*
 * Draws the random geometries: numbers from a seeded 64-bit Mersenne Twister, unit vectors and
 * rotations from normalised Gaussian draws, monomers with atom 0 at the origin, and pairs placed
 * at a given shortest intermolecular or centre-of-mass distance. Coordinates are 18 doubles, atoms
 * 0-2 of molecule A then 3-5 of B, three per atom. A given seed and call sequence repeat the same
 * draws.
 */
#include "sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fit {

double Random::normal()
{
    // 1 - uniform() lies in (0, 1], so the logarithm never sees zero.
    const double u1 = 1.0 - uniform(); // (0, 1]
    const double u2 = uniform();
    // Box-Muller with only the cosine branch: each normal costs two uniforms.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

namespace {

// A uniformly distributed unit vector of n components: a normalised
// Gaussian draw.
void random_unit(Random& rng, double* v, int n)
{
    double norm = 0.0;
    // The draw is repeated in the rare case that it is too close to zero to normalise.
    do {
        norm = 0.0;
        for (int i = 0; i < n; ++i) {
            v[i] = rng.normal();
            norm += v[i] * v[i];
        }
    } while (norm < 1e-12);
    norm = std::sqrt(norm);
    for (int i = 0; i < n; ++i) {
        v[i] /= norm;
    }
}

// Uniform random rotation from a normalised Gaussian quaternion.
void random_rotation(Random& rng, double r[3][3])
{
    double q[4];
    // A normalised 4-component Gaussian is uniform on the sphere of unit quaternions, which makes
    // the rotation below uniform.
    random_unit(rng, q, 4);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y - w * z);
    r[0][2] = 2 * (x * z + w * y);
    r[1][0] = 2 * (x * y + w * z);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z - w * x);
    r[2][0] = 2 * (x * z - w * y);
    r[2][1] = 2 * (y * z + w * x);
    r[2][2] = 1 - 2 * (x * x + y * y);
}

// A molecule with its carbon at the origin, randomly oriented.
void random_molecule(Random& rng, double* x, Monomers m)
{
    double r1 = 1.16, r2 = 1.16, degrees = 180.0;
    if (m == Monomers::domain) {
        r1 = rng.uniform(1.07, 1.26);
        r2 = rng.uniform(1.07, 1.26);
        degrees = rng.uniform(150.0, 180.0);
    } else if (m == Monomers::flex) {
        r1 = std::clamp(1.16 + 0.035 * rng.normal(), 1.07, 1.26);
        r2 = std::clamp(1.16 + 0.035 * rng.normal(), 1.07, 1.26);
        degrees = 180.0 - std::min(std::fabs(7.0 * rng.normal()), 30.0);
    }
    const double bend = degrees * 3.141592653589793 / 180.0;
    // Atom 0 sits at the origin, atom 1 along x at r1, and atom 2 at r2 and angle bend from x; at
    // 180 degrees atom 2 sits at (-r2, 0, 0), a linear molecule.
    const double local[3][3] = {
        {0.0, 0.0, 0.0}, {r1, 0.0, 0.0}, {r2 * std::cos(bend), r2 * std::sin(bend), 0.0}};
    double rot[3][3];
    random_rotation(rng, rot);
    for (int a = 0; a < 3; ++a) {
        for (int k = 0; k < 3; ++k) {
            // Row k of rot times the local position gives coordinate k of atom a.
            x[3 * a + k] = rot[k][0] * local[a][0] + rot[k][1] * local[a][1] + rot[k][2] * local[a][2];
        }
    }
}

void centre_of_mass(const double* x, double* c)
{
    constexpr double kC = 12.011, kO = 15.999;
    for (int k = 0; k < 3; ++k) {
        c[k] = (kC * x[k] + kO * x[3 + k] + kO * x[6 + k]) / (kC + 2.0 * kO);
    }
}

} // namespace

// Molecule B moved from A's carbon along a random direction until the
// shortest intermolecular distance is r: per atom pair the larger root t of
// |d + t u| = r; beyond the largest of them every pair is at least r apart.
void random_pair(Random& rng, double r, double* x, Monomers m)
{
    random_molecule(rng, x, m);
    random_molecule(rng, x + 9, m);
    double u[3];
    random_unit(rng, u, 3);
    double t = -std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        for (int b = 3; b < 6; ++b) {
            double d[3], du = 0.0, dd = 0.0;
            for (int k = 0; k < 3; ++k) {
                d[k] = x[3 * b + k] - x[3 * a + k];
                du += d[k] * u[k];
                dd += d[k] * d[k];
            }
            // From |d + t u|^2 = r^2, t^2 + 2 t du + dd - r^2 = 0 has roots -du +- sqrt(disc).
            // Both molecules start with atom 0 at the origin, so that pair has d = 0, disc = r^2
            // and t >= r; r = 3, for example, moves B at least 3.
            const double disc = du * du - dd + r * r;
            if (disc >= 0.0) {
                t = std::max(t, -du + std::sqrt(disc));
            }
        }
    }
    for (int b = 3; b < 6; ++b) {
        for (int k = 0; k < 3; ++k) {
            x[3 * b + k] += t * u[k];
        }
    }
}

void random_pair_com(Random& rng, double r, double* x, Monomers m)
{
    random_molecule(rng, x, m);
    random_molecule(rng, x + 9, m);
    double u[3], ca[3], cb[3];
    random_unit(rng, u, 3);
    centre_of_mass(x, ca);
    centre_of_mass(x + 9, cb);
    for (int b = 3; b < 6; ++b) {
        for (int k = 0; k < 3; ++k) {
            // B is shifted so its centre of mass lands at A's plus r along u, whatever the
            // resulting atom distances.
            x[3 * b + k] += ca[k] - cb[k] + r * u[k];
        }
    }
}

double com_distance(const double* x)
{
    double ca[3], cb[3];
    centre_of_mass(x, ca);
    centre_of_mass(x + 9, cb);
    return std::sqrt((ca[0] - cb[0]) * (ca[0] - cb[0]) + (ca[1] - cb[1]) * (ca[1] - cb[1]) +
                     (ca[2] - cb[2]) * (ca[2] - cb[2]));
}

} // namespace fit
