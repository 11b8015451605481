// The multi-direction numbers of the forward drivers, operation by operation:
// each lane of MultiReal<N> equals Real<1,double> seeded along that
// direction, and each lane of MultiDual<N> equals the nested dual seeded
// along that pair, bit for bit, on ordinary and special operands (zeros of
// both signs, infinities, NaN, negatives, tiny values).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engines/numbers.h"
#include "operations.h"
#include "worked.h"

namespace {

using R1 = autodiff::detail::Real<1, double>;
using D1 = autodiff::detail::Dual<double, double>;
using D2 = kestrane::internal::dual2;

constexpr int N = 18;
using Grad = kestrane::internal::MultiReal<N>;
using Hess = kestrane::internal::MultiDual<N>;

using operations::all_ops;
using operations::apply;
using operations::Op;
using worked::bits_nan_as_one;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Values of the operands: ordinary, negative, both zeros, tiny, huge and
// non-finite.
const double special[] = {1.3, -0.7, 2.0, 0.0, -0.0, 1e-300, -4e5, inf, -inf, nan};

// Derivative parts: mostly ordinary, with every special value among them.
std::vector<double> parts(std::mt19937_64& rng, int n)
{
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(special)));
    std::vector<double> p(n);
    for (double& x : p) {
        const int k = pick(rng);
        x = k < static_cast<int>(std::size(special)) ? special[k] : u(rng);
    }
    return p;
}

std::string name(Op op, double va, double vb)
{
    return "operation " + std::to_string(static_cast<int>(op)) + " on values " +
           std::to_string(va) + ", " + std::to_string(vb);
}

TEST(MultiReal, EveryLaneIsTheFirstOrderNumberOfItsDirection)
{
    std::mt19937_64 rng(7);
    for (const Op op : all_ops) {
        for (const double va : special) {
            for (const double vb : special) {
                Grad a(va), b(vb);
                const auto da = parts(rng, N), db = parts(rng, N);
                for (int k = 0; k < N; ++k) {
                    a.d[k] = da[k];
                    // Exponents: lanes with and without a derivative part,
                    // so that each lane picks its own rule.
                    b.d[k] = op == Op::Pow && k % 3 == 0 ? 0.0 : db[k];
                }
                const Grad r = apply(op, a, b);
                for (int k = 0; k < N; ++k) {
                    const R1 s = apply(op, R1(va, a.d[k]), R1(vb, b.d[k]));
                    ASSERT_EQ(bits_nan_as_one(s[0]), bits_nan_as_one(r.v)) << name(op, va, vb);
                    ASSERT_EQ(bits_nan_as_one(s[1]), bits_nan_as_one(r.d[k]))
                        << name(op, va, vb) << " lane " << k;
                }
            }
        }
    }
}

// In the nested dual every operation computes the inner first-order part
// (val.grad) and the outer one (grad.val) by one formula from the value and
// the operands' parts of the same role: exchanging the roles of the operands'
// first-order parts exchanges them in the result, bit for bit. This is what
// lets one first-order lane per direction serve both roles. (pow with an
// exponent that carries derivatives is the exception: it picks its rule by
// both parts at once; the models raise to constant exponents only.)
TEST(NestedDual, OuterAndInnerFirstOrderPartsComeFromOneFormula)
{
    std::mt19937_64 rng(11);
    for (const Op op : all_ops) {
        for (const double va : special) {
            for (const double vb : special) {
                for (int trial = 0; trial < 4; ++trial) {
                    const auto p = parts(rng, 6);
                    const bool constant_exponent = op == Op::Pow;
                    const D2 a{D1{va, p[0]}, D1{p[1], p[2]}};
                    const D2 b = constant_exponent ? D2(vb) : D2{D1{vb, p[3]}, D1{p[4], p[5]}};
                    const D2 a_swapped{D1{va, p[1]}, D1{p[0], p[2]}};
                    const D2 b_swapped = constant_exponent ? D2(vb) : D2{D1{vb, p[4]}, D1{p[3], p[5]}};
                    const D2 r = apply(op, a, b);
                    const D2 s = apply(op, a_swapped, b_swapped);
                    ASSERT_EQ(bits_nan_as_one(r.val.val), bits_nan_as_one(s.val.val))
                        << name(op, va, vb);
                    ASSERT_EQ(bits_nan_as_one(r.val.grad), bits_nan_as_one(s.grad.val))
                        << name(op, va, vb);
                    ASSERT_EQ(bits_nan_as_one(r.grad.val), bits_nan_as_one(s.val.grad))
                        << name(op, va, vb);
                }
            }
        }
    }
}

// A MultiDual with the given value and lanes (first-order lanes g, pair lanes
// h row by row), or a number without lanes of its own.
Hess make(kestrane::internal::LanePool<N>& pool, double v, const std::vector<double>& lanes, bool own_lanes)
{
    if (!own_lanes) {
        return Hess(v);
    }
    Hess x = Hess::result(v, &pool);
    double* l = x.lanes_for_write();
    for (std::size_t k = 0; k < lanes.size(); ++k) l[k] = lanes[k];
    return x;
}

// The nested dual of the pair (i, j): x_i's outer and x_j's inner seed.
D2 pair_of(const Hess& x, int i, int j)
{
    return D2{D1{x.value(), x.first(j)}, D1{x.first(i), x.second(i, j)}};
}

void expect_lanes(Op op, const Hess& a, const Hess& b, const Hess& r, const std::string& what)
{
    for (int i = 0; i < N; ++i) {
        for (int j = i; j < N; ++j) {
            const D2 s = apply(op, pair_of(a, i, j), pair_of(b, i, j));
            const std::string at = what + " pair " + std::to_string(i) + "," + std::to_string(j);
            ASSERT_EQ(bits_nan_as_one(s.val.val), bits_nan_as_one(r.value())) << at;
            ASSERT_EQ(bits_nan_as_one(s.val.grad), bits_nan_as_one(r.first(j))) << at << " inner";
            ASSERT_EQ(bits_nan_as_one(s.grad.val), bits_nan_as_one(r.first(i))) << at << " outer";
            ASSERT_EQ(bits_nan_as_one(s.grad.grad), bits_nan_as_one(r.second(i, j))) << at << " second";
        }
    }
}

TEST(MultiDual, EveryLaneIsTheNestedDualOfItsPair)
{
    std::mt19937_64 rng(13);
    kestrane::internal::LanePool<N> pool;
    for (const Op op : all_ops) {
        if (op == Op::Pow) {
            continue;
        }
        for (const double va : special) {
            for (const double vb : special) {
                const auto la = parts(rng, Hess::Lanes::size);
                const auto lb = parts(rng, Hess::Lanes::size);
                const Hess a = make(pool, va, la, true);
                const Hess b = make(pool, vb, lb, true);
                expect_lanes(op, a, b, apply(op, a, b), name(op, va, vb));
                // Constants (no lanes of their own) with numbers, and alone.
                const Hess c = make(pool, vb, lb, false);
                expect_lanes(op, a, c, apply(op, a, c), name(op, va, vb) + " constant b");
                const Hess d = make(pool, va, la, false);
                expect_lanes(op, d, b, apply(op, d, b), name(op, va, vb) + " constant a");
                expect_lanes(op, d, c, apply(op, d, c), name(op, va, vb) + " constants");
            }
        }
    }
}

// The exponent of a power of the multi-direction dual is a plain constant: an
// exponent with lanes would need a rule per pair from both of its
// first-order parts, which no shared first-order lane gives.
static_assert(!operations::varying_exponent<Hess>);
static_assert(operations::varying_exponent<Grad> && operations::varying_exponent<D2>);

// The lanes of a number computed from constants only stand for all lanes,
// whatever they hold: here -0 and NaN.
TEST(MultiDual, ConstantsKeepTheirLanesAlike)
{
    const Hess q = Hess(1.0) / Hess(-2.0);
    EXPECT_EQ(q.lanes(), nullptr);
    EXPECT_EQ(worked::bits(q.first(3)), worked::bits(-0.0));
    EXPECT_EQ(worked::bits(q.second(2, 7)), worked::bits(-0.0));
    const Hess n = Hess(inf) * Hess(2.0);
    EXPECT_TRUE(std::isnan(n.first(0)));

    // With a number that has lanes they enter as they are: -0 + -0 is -0,
    // where the +0 lanes of a plain constant would give +0.
    kestrane::internal::LanePool<N> pool;
    const Hess x = make(pool, 1.5, std::vector<double>(Hess::Lanes::size, -0.0), true);
    expect_lanes(Op::Add, x, q, x + q, "lanes -0 plus uniform -0");
}

} // namespace
