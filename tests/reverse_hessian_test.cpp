// The reverse-mode Hessian exports against the public reverse-mode variable
// and its Hessian on the same exported model templates: bit for bit, NaN
// and infinity included. And the drivers' own recorded number against that
// variable, operation by operation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "families.h"
#include "kestrane.h"
#include "engines/drivers.h"
#include "engines/numbers.h"
#include "engines/reverse/recorded-hessian.h"
#include "engines/reverse/recorded.h"
#include "sampling.h"
#include "worked.h"
#include <kestrane/sapt-s.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

namespace {

using kestrane::internal::var;
using Pair = std::array<double, 18>;
using worked::bits;
using worked::bits_nan_as_one;

// The reverse-mode Hessian in the public number types, as a C++ host computes
// it: the variable's graph of one evaluation (the model sees shared copies of
// the leaves), the public Hessian, M copied out, or its lower triangle
// mirrored.
template <int N>
std::vector<double> variable_hessian(var (*model)(const var*), const double* xyz, bool mirror)
{
    Eigen::Matrix<var, -1, 1> x(N);
    for (int i = 0; i < N; ++i) x[i] = xyz[i];
    var energy;
    {
        var y[N];
        for (int i = 0; i < N; ++i) y[i] = x[i];
        energy = model(y);
    }
    Eigen::VectorXd g;
    const Eigen::MatrixXd m = autodiff::reverse::detail::hessian(energy, x, g);
    std::vector<double> out(N * N);
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) {
            out[N * j + k] = m(j, k);
            if (mirror) out[N * k + j] = m(j, k);
        }
    return out;
}

struct Family {
    const char* name;
    int n;
    void (*exported)(const double*, double*);
    var (*model)(const var*);
    bool mirror;
};

using kestrane::internal::Mirror;
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#family, n, hessian_rev, model<var>, Mirror::mirror == Mirror::lower},
const Family families[] = {KESTRANE_FAMILIES(X)};
#undef X

// Random pairs across the switching factor's ranges (rising 1.5-2,
// switched on, the cosine taper 6-8, beyond 8), then coincident atoms: an
// oxygen on its own carbon, in each molecule, and atoms of the two
// molecules on one another.
std::vector<Pair> geometries()
{
    fit::Random rng(42);
    const auto random_pair = [&rng](double d) {
        Pair p;
        fit::random_pair(rng, d, p.data());
        return p;
    };
    std::vector<Pair> all;
    for (const double d : {1.55, 1.8, 1.99, 2.6, 3.4, 4.5, 6.2, 7.0, 7.9, 8.5})
        all.push_back(random_pair(d));
    Pair base = random_pair(3.0);
    Pair p = base;
    for (int i = 0; i < 3; ++i) p[3 + i] = p[i]; // O1_A on C_A
    all.push_back(p);
    p = base;
    for (int i = 0; i < 3; ++i) p[15 + i] = p[9 + i]; // O2_B on C_B
    all.push_back(p);
    p = base;
    for (int i = 0; i < 3; ++i) p[9 + i] = p[i]; // C_B on C_A: the whole of B moved
    for (int i = 3; i < 9; ++i) p[9 + i] = base[9 + i] - base[9 + i % 3] + base[i % 3];
    all.push_back(p);
    p = base;
    for (int i = 0; i < 3; ++i) p[12 + i] = p[6 + i]; // O1_B on O2_A
    all.push_back(p);
    return all;
}

TEST(ReverseHessian, ExportsMatchThePublicVariableBitForBit)
{
    const auto pairs = geometries();
    int non_finite = 0;
    for (const Family& f : families) {
        for (std::size_t g = 0; g < pairs.size(); ++g) {
            for (int offset = 0; offset + f.n <= 18; offset += 9) {
                const double* x = pairs[g].data() + offset;
                const std::vector<double> expected =
                    f.n == 9 ? variable_hessian<9>(f.model, x, f.mirror)
                             : variable_hessian<18>(f.model, x, f.mirror);
                std::vector<double> actual(f.n * f.n, 0.5);
                f.exported(x, actual.data());
                for (int i = 0; i < f.n * f.n; ++i) {
                    ASSERT_EQ(bits_nan_as_one(actual[i]), bits_nan_as_one(expected[i]))
                        << f.name << " geometry " << g << " offset " << offset << " element " << i
                        << ": " << actual[i] << " against " << expected[i];
                    non_finite += !std::isfinite(expected[i]);
                }
                if (f.n == 18) break;
            }
        }
    }
    // The coincident atoms did reach the infinite and NaN paths.
    EXPECT_GT(non_finite, 0);
}

// Every operation of the recorded number, in the same code as the variable,
// on operands that depend on overlapping sets of inputs (so that the lanes
// of the sweeps sum several non-zero terms): shared operands, an operand used twice,
// passive constants and passive subexpressions, an unused active branch,
// and operations with doubles on either side. Only number types run it:
// their functions are found by argument-dependent lookup.
template <typename T>
T every_operation(const T* x)
{
    const T c = T(1.5);
    const T passive = exp(c) * c - T(0.25);
    const T s = x[0] * x[0] + x[1] / x[2] - x[3];
    const T p = x[4] * x[5] + x[6] * x[0];
    const T q = x[7] - x[8] * x[4] + x[1];
    const T unused = sin(p) * s;
    (void)unused;
    T acc = -s + passive * p;
    acc = acc + exp(q) * log(p) - sqrt(s) / cos(q);
    acc = acc + pow(p, q) + pow(s, 2.5) + pow(2.0, q) + pow(p, T(3.0));
    acc = acc + (s + 2.0) * (2.0 + p) + (q - 0.5) * (0.5 - s);
    acc = acc + (p * 3.0) / (4.0 * q) + (s / 7.0) * (9.0 / p) + p / q;
    acc += q;
    acc -= p * s;
    acc *= q;
    acc /= s;
    if (acc > 1e300) acc = acc * 2.0; // a branch on the value only
    return acc * s + sin(p * q);
}

// A point where every operation stays finite.
std::array<double, 9> finite_point(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(0.3, 1.5), small(0.0, 0.2);
    std::array<double, 9> x;
    for (double& v : x) v = u(rng);
    x[3] = small(rng);
    return x;
}

// every_operation of the variables x, which it sees as shared copies, as a
// model does.
var every_operation_of(const Eigen::Matrix<var, -1, 1>& x)
{
    var y[9];
    for (int i = 0; i < 9; ++i) y[i] = x[i];
    return every_operation(y);
}

std::vector<double> recorded_hessian_of(const double* xyz, bool any_x86_64)
{
    kestrane::internal::recording::Arena arena;
    kestrane::internal::recorded x[9];
    for (int i = 0; i < 9; ++i) x[i] = arena.leaf(xyz[i], i + 1);
    const kestrane::internal::recorded y = every_operation(x);
    std::vector<double> m(81);
    kestrane::internal::recorded_hessian<9>(y, m.data(), any_x86_64);
    return m;
}

TEST(RecordedNumber, EveryOperationMatchesThePublicVariable)
{
    // Zero divisors, the logarithm and square root of zero and of a
    // negative number, zero bases of powers; then random points where
    // everything stays finite.
    std::vector<std::array<double, 9>> inputs = {
        {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {1.0, -1.0, 2.0, 3.0, 1.0, 1.0, 1.0, -1.0, -4.0},
    };
    const std::size_t first_finite = inputs.size();
    std::mt19937_64 rng(7);
    for (int c = 0; c < 30; ++c) inputs.push_back(finite_point(rng));
    for (std::size_t c = 0; c < inputs.size(); ++c) {
        Eigen::Matrix<var, -1, 1> x(9);
        for (int i = 0; i < 9; ++i) x[i] = inputs[c][i];
        const var energy = every_operation_of(x);
        Eigen::VectorXd g;
        const Eigen::MatrixXd expected = autodiff::reverse::detail::hessian(energy, x, g);
        const std::vector<double> actual = recorded_hessian_of(inputs[c].data(), false);
        // The build for any x86-64 gives the same bits.
        const std::vector<double> portable = recorded_hessian_of(inputs[c].data(), true);
        for (int i = 0; i < 81; ++i)
            EXPECT_EQ(bits_nan_as_one(portable[i]), bits_nan_as_one(actual[i])) << "case " << c;
        if (c >= first_finite) {
            EXPECT_TRUE(expected.allFinite()) << "case " << c;
        }
        for (int i = 0; i < 9; ++i)
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(bits_nan_as_one(actual[9 * i + k]), bits_nan_as_one(expected(i, k)))
                    << "case " << c << " (" << i << ", " << k << "): " << actual[9 * i + k] << " against "
                    << expected(i, k);
    }
}

// The public Hessian takes its variables in any order, any number of times,
// and ones the result does not depend on, in more than one pass of lanes:
// each element has the bits of the recorded Hessian's for the same pair.
// Finite points only: an infinite partial makes NaN of the zero tangent of
// a variable outside the graph, as IEEE arithmetic has it.
TEST(ReverseHessian, PublicHessianTakesVariablesInAnyOrderRepeatedOrUnused)
{
    // Indices of the nine inputs; -1 is a leaf outside the graph.
    const std::vector<int> order = {8, 3, 3, -1, 0, 5, 1, 2, 7, 4, 6, 0, 8, -1, 2, 5, 1, 3, 6, 7, 4};
    std::mt19937_64 rng(5);
    for (int c = 0; c < 4; ++c) {
        const std::array<double, 9> input = finite_point(rng);
        const std::vector<double> expected = recorded_hessian_of(input.data(), false);
        Eigen::Matrix<var, -1, 1> x(9);
        for (int i = 0; i < 9; ++i) x[i] = input[i];
        const var energy = every_operation_of(x);
        Eigen::VectorXd expected_g;
        autodiff::reverse::detail::hessian(energy, x, expected_g);

        const var outside(0.5);
        Eigen::Matrix<var, -1, 1> chosen(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) chosen[i] = order[i] < 0 ? outside : x[order[i]];
        Eigen::VectorXd g;
        const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(energy, chosen, g);
        ASSERT_EQ(g.size(), chosen.size());
        ASSERT_EQ(h.rows(), chosen.size());
        ASSERT_EQ(h.cols(), chosen.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const double gi = order[i] < 0 ? 0.0 : expected_g[order[i]];
            EXPECT_EQ(bits(g[i]), bits(gi)) << "case " << c << ", " << i;
            for (std::size_t k = 0; k < order.size(); ++k) {
                const double hik = order[i] < 0 || order[k] < 0 ? 0.0 : expected[9 * order[i] + order[k]];
                EXPECT_EQ(bits(h(i, k)), bits(hik)) << "case " << c << " (" << i << ", " << k << ")";
            }
        }
    }
}

// Two hundred intermediate values, each used by two sums: the second sum's
// sweep touches them all before any is swept, so that hundreds of adjoints
// are alive at once.
template <typename T>
T many_live(const T* x)
{
    std::vector<T> v;
    for (int j = 0; j < 200; ++j) v.push_back(x[j % 18] * x[(7 * j + 3) % 18] + x[(j + 5) % 18]);
    T first = T(0.0);
    for (int j = 0; j < 200; ++j) first = first + v[j];
    T second = T(0.0);
    for (int j = 199; j >= 0; --j) second = second + v[j] * x[j % 18];
    return first * second;
}

TEST(RecordedNumber, HundredsOfLiveAdjointsMatchThePublicVariable)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double xyz[18];
    for (double& v : xyz) v = u(rng);

    Eigen::Matrix<var, -1, 1> x(18);
    for (int i = 0; i < 18; ++i) x[i] = xyz[i];
    var y[18];
    for (int i = 0; i < 18; ++i) y[i] = x[i];
    const var energy = many_live(y);
    Eigen::VectorXd g;
    const Eigen::MatrixXd expected = autodiff::reverse::detail::hessian(energy, x, g);

    for (const bool any_x86_64 : {false, true}) {
        kestrane::internal::recording::Arena arena;
        kestrane::internal::recorded r[18];
        for (int i = 0; i < 18; ++i) r[i] = arena.leaf(xyz[i], i + 1);
        std::vector<double> actual(324);
        kestrane::internal::recorded_hessian<18>(many_live(r), actual.data(), any_x86_64);
        for (int i = 0; i < 18; ++i)
            for (int k = 0; k < 18; ++k)
                EXPECT_EQ(bits(actual[18 * i + k]), bits(expected(i, k))) << i << ", " << k;
    }
}

// A value that depends on no input records nothing and differentiates to
// zero; so does a model that returns an input as it is.
TEST(RecordedNumber, PassiveAndLeafResultsGiveZeroHessians)
{
    kestrane::internal::recording::Arena arena;
    kestrane::internal::recorded x[9];
    for (int i = 0; i < 9; ++i) x[i] = arena.leaf(1.0 + i, i + 1);
    const std::size_t leaves = arena.size();
    const kestrane::internal::recorded passive = exp(kestrane::internal::recorded(2.0)) * 3.0;
    EXPECT_EQ(passive.node(), nullptr);
    EXPECT_EQ(bits(passive.value()), bits(std::exp(2.0) * 3.0));
    EXPECT_EQ(arena.size(), leaves);
    for (const kestrane::internal::recorded& y : {passive, x[4]}) {
        std::vector<double> m(81, 0.5);
        kestrane::internal::recorded_hessian<9>(y, m.data());
        for (double v : m) EXPECT_EQ(bits(v), bits(0.0));
    }
}

} // namespace
