// The gradient and forward-Hessian exports against a second oracle: the
// library's own driver algorithms of one seeded evaluation per direction
// (Real<1,double>) and per pair of directions (the nested dual), run on the
// exported model templates. Bit for bit, on random pairs across the switching
// ranges, on the range ends, and where atoms coincide (infinities and NaN).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "by_direction.h"
#include "families.h"
#include "kestrane.h"
#include "sampling.h"
#include "worked.h"
#include <kestrane/sapt-s.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

namespace {

using Pair = std::array<double, 18>;
using Derivative = void (*)(const double*, double*);
using worked::bits_nan_as_one;

// The oracles' results in the layout of the exports' outputs.
template <int N, kestrane::internal::real1 (*Model)(const kestrane::internal::real1*)>
std::vector<double> gradient_oracle(const double* xyz)
{
    const Eigen::VectorXd g = by_direction::gradient<N, Model>(xyz);
    return std::vector<double>(g.data(), g.data() + N);
}

template <int N, kestrane::internal::dual2 (*Model)(const kestrane::internal::dual2*)>
std::vector<double> hessian_oracle(const double* xyz)
{
    const Eigen::MatrixXd m = by_direction::hessian<N, Model>(xyz);
    std::vector<double> out(N * N);
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) out[N * j + k] = m(j, k);
    return out;
}

struct Checked {
    const char* name;
    int n;
    int outputs;
    Derivative exported;
    std::vector<double> (*oracle)(const double*);
};

// Every forward export of every family, and x1b::gradient.
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#gradient, n, n, gradient, gradient_oracle<n, model>},             \
        {#hessian_fwd, n, n * n, hessian_fwd, hessian_oracle<n, model>},
const Checked checked[] = {
    KESTRANE_FAMILIES(X){"x1b::gradient", 9, 9, x1b::gradient, gradient_oracle<9, x1b::value_t>},
};
#undef X

// Collinear molecules with unit bonds, the nearest oxygens exactly d apart.
Pair on_axis(double d)
{
    return {0, 0, 0, 1, 0, 0, -1, 0, 0, d + 2, 0, 0, d + 1, 0, 0, d + 3, 0, 0};
}

std::vector<std::pair<std::string, Pair>> geometries()
{
    std::vector<std::pair<std::string, Pair>> all;
    fit::Random rng(4711);
    const struct {
        const char* what;
        double from, to;
        int count;
    } ranges[] = {{"rising switch", 1.5, 2.0, 3}, {"switched on", 2.0, 6.0, 2},
                  {"cosine taper", 6.0, 8.0, 3}, {"switched off", 8.0, 9.0, 1}};
    for (const auto& r : ranges) {
        for (int k = 0; k < r.count; ++k) {
            Pair p;
            fit::random_pair(rng, rng.uniform(r.from, r.to), p.data());
            all.emplace_back(r.what, p);
        }
    }
    for (const double d : {1.5, 2.0, 6.0, 8.0}) {
        all.emplace_back("range end " + std::to_string(d), on_axis(d));
    }
    const Pair t = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0, 0, 0, 4, 0, 0, 5.16, 0, 0, 2.84};
    Pair c = t; // C_A on O1_A: a zero distance within a molecule
    for (int i = 0; i < 3; ++i) c[i] = c[3 + i];
    all.emplace_back("C_A on O1_A", c);
    Pair cc = t; // C_B on C_A: between the molecules
    for (int i = 9; i < 12; ++i) cc[i] = 0.0;
    all.emplace_back("C_B on C_A", cc);
    Pair oo = t; // O1_B on O1_A
    for (int i = 0; i < 3; ++i) oo[12 + i] = t[3 + i];
    all.emplace_back("O1_B on O1_A", oo);
    all.emplace_back("all atoms at one point", Pair{});
    return all;
}

TEST(ForwardDrivers, EqualTheOneDirectionAtATimeAlgorithmBitForBit)
{
    for (const auto& [what, pair] : geometries()) {
        for (const Checked& c : checked) {
            for (int offset = 0; offset + c.n <= 18; offset += c.n) {
                const double* x = pair.data() + offset;
                const std::vector<double> expected = c.oracle(x);
                std::vector<double> actual(c.outputs);
                c.exported(x, actual.data());
                for (int k = 0; k < c.outputs; ++k) {
                    ASSERT_EQ(bits_nan_as_one(expected[k]), bits_nan_as_one(actual[k]))
                        << c.name << " element " << k << " on " << what << " (offset " << offset
                        << "): " << expected[k] << " vs " << actual[k];
                }
            }
        }
    }
}

} // namespace
