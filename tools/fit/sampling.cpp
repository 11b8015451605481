#include "sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fit {

double Random::normal()
{
    const double u1 = 1.0 - uniform(); // (0, 1]
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// A normalised Gaussian draw.
void random_unit(Random& rng, double* v, int n)
{
    double norm = 0.0;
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

namespace {

// Uniform random rotation from a normalised Gaussian quaternion.
void random_rotation(Random& rng, double r[3][3])
{
    double q[4];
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

// A molecule of the sampled domain, carbon at the origin.
void random_molecule(Random& rng, double* x)
{
    const double r1 = rng.uniform(1.07, 1.26);
    const double r2 = rng.uniform(1.07, 1.26);
    const double bend = rng.uniform(150.0, 180.0) * 3.141592653589793 / 180.0;
    const double local[3][3] = {
        {0.0, 0.0, 0.0}, {r1, 0.0, 0.0}, {r2 * std::cos(bend), r2 * std::sin(bend), 0.0}};
    double rot[3][3];
    random_rotation(rng, rot);
    for (int a = 0; a < 3; ++a) {
        for (int k = 0; k < 3; ++k) {
            x[3 * a + k] = rot[k][0] * local[a][0] + rot[k][1] * local[a][1] + rot[k][2] * local[a][2];
        }
    }
}

} // namespace

// Molecule B moved from A's carbon along a random direction until the
// shortest intermolecular distance is r: per atom pair the larger root t of
// |d + t u| = r; beyond the largest of them every pair is at least r apart.
void random_pair(Random& rng, double r, double* x)
{
    random_molecule(rng, x);
    random_molecule(rng, x + 9);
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

} // namespace fit
