#include <kestrane/kit.h>

#include "engines/numbers.h"
#include "worked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(Distance, WorkedValuesInEitherOrder)
{
    struct Case {
        double a[3];
        double b[3];
        double expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {3, 4, 12}, 13.0},
        // A hypot or another association of the squares ends in ...914.
        {{1.5, 2.07, -2.89}, {1.73, -0.8, 0.47}, 4.424861579755913},
        {{0.1, 0.05, 0}, {1.2, 0.1, 0}, 1.1011357772772619},
        {{1, 2, 3}, {1, 2, 3}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::distance(c.a, c.b), c.expected);
        EXPECT_EQ(kit::distance(c.b, c.a), c.expected);
    }
}

TEST(DistanceShort, WorkedGeometries)
{
    EXPECT_EQ(kit::distance_short_t<double>(worked::t_shape), 2.84);
    EXPECT_EQ(kit::distance_short_t<double>(worked::parallel), 3.5);
    EXPECT_EQ(kit::distance_short_t<double>(worked::collinear), 3.6799999999999997);
}

// Each of the nine intermolecular pairs alone shortest: A on the x axis, and
// B's atom b 2.5 A from A's atom a, straight out from A (along z from the
// carbon, along the axis from an oxygen), the rest of B further out along
// that line or across it. Bonds of 1.25 A keep every difference exact.
TEST(DistanceShort, EachPairAloneShortest)
{
    const double a_atoms[3][3] = {{0, 0, 0}, {1.25, 0, 0}, {-1.25, 0, 0}};
    const double outward[3][3] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
    const double across[3] = {0, 1, 0};
    const char* const names[3] = {"C", "O1", "O2"};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double x[18];
            std::copy(&a_atoms[0][0], &a_atoms[0][0] + 9, x);
            double* c_b = x + 9;
            double* o1_b = x + 12;
            double* o2_b = x + 15;
            for (int k = 0; k < 3; ++k) {
                const double near = a_atoms[a][k] + 2.5 * outward[a][k];
                if (b == 0) {
                    c_b[k] = near;
                    o1_b[k] = near + 1.25 * across[k];
                    o2_b[k] = near - 1.25 * across[k];
                } else {
                    (b == 1 ? o1_b : o2_b)[k] = near;
                    c_b[k] = near + 1.25 * outward[a][k];
                    (b == 1 ? o2_b : o1_b)[k] = near + 2.5 * outward[a][k];
                }
            }
            EXPECT_EQ(kit::distance_short_t<double>(x), 2.5)
                << names[a] << "_A-" << names[b] << "_B";
        }
    }
}

TEST(DistanceShort, NaNReplacesNothingButTheFirstPair)
{
    double x[18];
    std::copy(worked::t_shape, worked::t_shape + 18, x);
    x[3] = nan_value; // O1_A
    EXPECT_EQ(kit::distance_short_t<double>(x), 2.84);
    x[3] = 1.16;
    x[0] = nan_value; // C_A: the first pair is NaN and stays the result
    EXPECT_TRUE(std::isnan(kit::distance_short_t<double>(x)));
}

TEST(DistanceShort, TiesKeepTheFirstPairsDerivatives)
{
    // Parallel pair: C_A-C_B, O1_A-O1_B and O2_A-O2_B all 3.5 apart; the
    // result carries the C_A-C_B distance's derivatives alone.
    const double* x = worked::parallel;
    for (int seeded = 0; seeded < 18; ++seeded) {
        kestrane::internal::real1 y[18];
        kestrane::internal::dual2 z[18];
        for (int i = 0; i < 18; ++i) {
            y[i] = x[i];
            z[i] = x[i];
        }
        y[seeded][1] = 1.0;
        z[seeded].grad.val = 1.0;
        const double expected = seeded == 11 ? 1.0 : seeded == 2 ? -1.0 : 0.0;
        const kestrane::internal::real1 r = kit::distance_short_t<kestrane::internal::real1>(y);
        EXPECT_EQ(r[0], 3.5);
        EXPECT_EQ(r[1], expected) << seeded;
        EXPECT_EQ(kit::distance_short_t<kestrane::internal::dual2>(z).grad.val, expected) << seeded;
    }
}

TEST(Distance, CoincidentPointsPerNumberType)
{
    // Zero derivatives in the forward numbers; NaN where the type divides
    // by the zero root.
    const double p[3] = {0.5, -1.0, 2.0};
    kestrane::internal::real1 a[3], b[3];
    kestrane::internal::dual2 c[3], d[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = b[i] = p[i];
        c[i] = d[i] = p[i];
    }
    a[0][1] = 1.0;
    c[0].grad.val = 1.0;
    const kestrane::internal::real1 r = kit::distance<kestrane::internal::real1>(a, b);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.0);
    const kestrane::internal::dual2 q = kit::distance<kestrane::internal::dual2>(c, d);
    EXPECT_EQ(q.val.val, 0.0);
    EXPECT_TRUE(std::isnan(q.grad.val));
}

TEST(DistanceShort, LikeAtomPermutationsKeepTheValue)
{
    const double* x = worked::pair_near;
    const double reference = kit::distance_short_t<double>(x);
    // Atom order under the eight like-atom permutations.
    const int perms[8][6] = {
        {0, 1, 2, 3, 4, 5}, {0, 2, 1, 3, 4, 5}, {0, 1, 2, 3, 5, 4}, {0, 2, 1, 3, 5, 4},
        {3, 4, 5, 0, 1, 2}, {3, 5, 4, 0, 1, 2}, {3, 4, 5, 0, 2, 1}, {3, 5, 4, 0, 2, 1},
    };
    for (const auto& p : perms) {
        double y[18];
        for (int atom = 0; atom < 6; ++atom) {
            for (int k = 0; k < 3; ++k) {
                y[3 * atom + k] = x[3 * p[atom] + k];
            }
        }
        EXPECT_EQ(kit::distance_short_t<double>(y), reference);
    }
}

TEST(TangToennies, WorkedValues)
{
    struct Case {
        int n;
        double x;
        double expected;
    };
    const Case cases[] = {
        {1, 1, 0.26424111765711533},
        {1, 3, 0.8008517265285442},
        {6, 2, 0.004533805526248824},
        {6, 4.1, 0.12135175304710555},
        {8, 4.1, 0.024491752288078317},
        {8, 7.3, 0.31077556506547543},
        {8, 0.5, 3.435490336656244e-09},
        {8, 10, 0.6671803212492811},
        // Cancellation below zero for small x; not clamped.
        {6, 0.01, -2.220446049250313e-16},
        {8, 0.01, -2.220446049250313e-16},
        {0, 1, 0.6321205588285577},
        {-3, 1, 0.6321205588285577},
        {-1, 0, 0.0},
        {0, 0, 0.0},
        {1, 0, 0.0},
        {6, 0, 0.0},
        {8, 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::tang_toennies_t(c.n, c.x), c.expected) << "n=" << c.n << " x=" << c.x;
    }
}

TEST(TangToennies, InfiniteArgument)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(kit::tang_toennies_t(1, inf)));
    EXPECT_TRUE(std::isnan(kit::tang_toennies_t(8, inf)));
    EXPECT_EQ(kit::tang_toennies_t(0, inf), 1.0);
}

} // namespace
